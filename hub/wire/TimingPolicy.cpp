/*
 * Works out each wait from a fixed figure and the process-wide scale at the moment it is asked
 * for, so a changed setting applies from the next call. Two overrides, for the reply time-out and
 * the refresh period, replace the scaled figure when above 0.
 */
#include "hub/wire/TimingPolicy.h"

#include "hub/protocol/HubBlocks.h"

#include <QString>

#include <atomic>
#include <cmath>

namespace TimingPolicy {

namespace {

// Figures of the program's own, beside the hubs' in HubBlocks.h.
constexpr int kBroadcastWindowMs = 2000;

std::atomic<double> scale{1.0};
std::atomic<int> refreshOverride{0};
std::atomic<int> replyTimeout{0};

int scaled(int ms)
{
    if (ms <= 0)
        return 0;
    // At least 1, because a time-out of 0 means no waiting at all: 2000 ms at scale 0.25 gives
    // 500, at 0.0001 it rounds to 0 and becomes 1.
    return qMax(1, int(std::lround(ms * scale.load())));
}

// The hub's own reply time-out of a command, scaled.
int ownTimeoutMs(quint8 command)
{
    switch (command) {
    case CMD_SET_CONFIG: return scaled(TIMEOUT_SET_CONFIG);
    case CMD_GET_CONFIG: return scaled(TIMEOUT_GET_CONFIG);
    case CMD_GET_STATUS: return scaled(TIMEOUT_GET_STATUS);
    case CMD_SET_TIMING: return scaled(TIMEOUT_SET_TIMING);
    case CMD_GET_TIMING: return scaled(TIMEOUT_GET_TIMING);
    case CMD_SET_NAME: return scaled(TIMEOUT_SET_NAME);
    case CMD_GET_BASE_INFO: return scaled(TIMEOUT_GET_BASE_INFO);
    case CMD_FW_BEGIN: return scaled(TIMEOUT_FW_BEGIN);
    case CMD_FW_DATA: return scaled(TIMEOUT_FW_DATA);
    case CMD_REBOOT: return scaled(TIMEOUT_REBOOT);
    default: return 0;  // release and anything unknown wait for nothing
    }
}

}  // namespace

int TimeoutMs(quint8 command)
{
    const int own = ownTimeoutMs(command);
    const int fixed = replyTimeout.load();
    // The override never makes a command wait that has no time-out of its own: with 5000 set, a
    // figure of 300 becomes 5000 but 0 stays 0.
    return own > 0 && fixed > 0 ? fixed : own;
}

void SetReplyTimeoutMs(int ms) { replyTimeout.store(qMax(0, ms)); }
int ReplyTimeoutMs() { return replyTimeout.load(); }

int AfterWriteMs() { return scaled(WAIT_AFTER_WRITE_MS); }
int DiscoveryWindowMs() { return scaled(DISCOVERY_WINDOW_MS); }
int BroadcastWindowMs() { return scaled(kBroadcastWindowMs); }
int RediscoverDelayMs() { return scaled(REDISCOVER_DELAY_MS); }
int RefreshPeriodMs()
{
    const int own = refreshOverride.load();
    return own > 0 ? own : scaled(REFRESH_START_MS);
}
int RefreshTickMs() { return scaled(REFRESH_TICK_MS); }
int PulseGapMs() { return scaled(PULSE_GAP_MS); }

void SetScale(double s)
{
    // A value out of range, NaN included, leaves the current scale as it was.
    if (s > 0.0 && s <= 1.0)
        scale.store(s);
}

double Scale() { return scale.load(); }

void ScaleFromEnvironment()
{
    bool ok = false;
    const double s = qEnvironmentVariable("ZOQ_TIMING_SCALE").toDouble(&ok);
    if (ok)
        SetScale(s);
}

void SetRefreshPeriodMs(int ms) { refreshOverride.store(qMax(0, ms)); }

void Reset()
{
    scale.store(1.0);
    refreshOverride.store(0);
    replyTimeout.store(0);
}

}  // namespace TimingPolicy
