#pragma once

#include <QtGlobal>

// Every wait the program makes on a hub, in one place: reply time-outs per command, the pause
// after a write, the discovery windows, the delay before a rediscovery, the
// status refresh period and the mini hub's timing-mode pulse. The program runs with the hubs'
// own figures; tests may scale them all by one factor, so every ratio (a late reply stays later
// than its time-out, a refresh tick shorter than a read) holds as it does in the field.
//
// Read from any thread; the scale is set before hubs are talked to (a test's initTestCase or
// init) and put back with Reset().
namespace TimingPolicy {

// Status reads in a row without an answer before a hub counts as not responding.
constexpr int kMissesBeforeSilent = 2;

// Reply time-out of a request by command code; 0 for a command that waits for nothing.
int TimeoutMs(quint8 command);
// One reply time-out for every command that waits (0: each command's own figure), for a tool
// whose operator knows the network better: a slow link or a hub far away. Not scaled.
void SetReplyTimeoutMs(int ms);
int ReplyTimeoutMs();
int AfterWriteMs();          // pause after a configuration, timing, firmware begin or reboot write
int DiscoveryWindowMs();     // how long discovery listens for answers
int BroadcastWindowMs();     // how long a broadcast listens when its caller names no window
int RediscoverDelayMs();     // a rediscovery asked for after an address change waits this long
// The figure a view's refresh timer starts with (RefreshTimer::Start): its period is whole
// ticks, one more than the figure holds, 3.2 s in the field.
int RefreshPeriodMs();
int RefreshTickMs();         // the refresh timer's unit: its period is a whole number of ticks
int PulseGapMs();            // the mini hub's timing mode stays moved away this long

// The figures above, multiplied by scale (0 < scale <= 1), each at least 1 ms.
void SetScale(double scale);
double Scale();
// Takes the scale from the environment variable ZOQ_TIMING_SCALE when it holds a number in
// (0, 1], for test suites that run the programs as processes of their own; anything else
// leaves the hubs' own figures.
void ScaleFromEnvironment();
// A refresh period of its own for views opened from now on (0: the scaled figure), for a test
// that wants refreshes only when it asks for them.
void SetRefreshPeriodMs(int ms);
void Reset();  // back to the hubs' own figures, refresh period and reply time-out included

}  // namespace TimingPolicy
