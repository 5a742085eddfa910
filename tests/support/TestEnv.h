#pragma once

#include "hub/protocol/HubInfo.h"

#include <QString>

class QHubApplication;

namespace TestEnv {
// The timing policy's scale for suites that wait on hubs: a fifth of every time-out, pause and
// window. Late replies stay late against it, and on a busy two-core machine a hub still
// answers well inside the shortest time-out (200 ms).
constexpr double kTimingScale = 0.2;

// Removes every stored setting of the program (each suite has a home folder of its own).
void clearSettings();
// Path of a program built beside the tests, e.g. "sim/zoq-hub-sim".
QString builtProgram(const QString &relativePath);
// The record a discovery would give for an emulated hub at address (127.x.y.z, mask 255.0.0.0)
// found from the loopback adapter 127.0.0.1.
HubInfo emulatedHub(quint32 kind, const char *address, quint32 serial, const char *name);
HubInfo emulatedHub(quint32 kind, quint32 address, quint32 serial, const char *name);
}
