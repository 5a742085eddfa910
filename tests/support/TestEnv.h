#pragma once

#include <QString>

class QHubApplication;

namespace TestEnv {
// Removes every stored setting of the program (each suite has a home folder of its own).
void clearSettings();
// Path of a program built beside the tests, e.g. "sim/zoq-hub-sim".
QString builtProgram(const QString &relativePath);
}
