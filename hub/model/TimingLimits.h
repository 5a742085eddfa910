#pragma once

#include <QtGlobal>

// The limits every timing edit keeps, in the dialogs and in zoq-hub alike: frequencies from
// 2 Hz to 250 kHz, exposure and phase at least 1 us under the period, and the base's external
// sync input at most 250 us of each. Times travel in 100-ns steps.
namespace TimingLimits {

constexpr int kMinFrequencyHz = 2;
constexpr int kMaxFrequencyHz = 250000;
constexpr qint64 kMinPeriodNs = 1000000000LL / kMaxFrequencyHz;  // 4 us
constexpr qint64 kMaxPeriodNs = 1000000000LL / kMinFrequencyHz;  // 0.5 s
constexpr qint64 kPeriodMarginNs = 1000;     // exposure and phase stay this far under the period
constexpr qint64 kExternalSyncMaxNs = 250000;
constexpr qint64 kWireStepNs = 100;

}  // namespace TimingLimits
