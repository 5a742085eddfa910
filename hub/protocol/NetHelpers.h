#pragma once

#include <QString>
#include <QtGlobal>

// Small helpers shared by the whole program: the time of day in ms, a plain wait, and the
// text forms of IPv4 addresses and hub serial numbers.
int GetMsOfDay();                        // ms since local midnight (through Clock)
void WaitMs(int ms);                     // blocks at least ms, processes no events
quint32 ParseIPv4(const QString &text);  // 0xFFFFFFFF when not a valid dotted quad
QString FormatIPv4(quint32 address);
void FormatIPv4(quint32 address, char *buffer, int size);  // same characters, terminated
QString FormatSerial(quint32 serial);    // "H1-%04d-%04d"
