#pragma once

#include <QString>
#include <QtGlobal>

#include <array>

// Conversions the timing dialogs share: frequency in Hz <-> period in ns, the exposure arrow
// steps, phase angles and module names. Times are 64-bit: a hub keeps them up to 429 s.

// Period in ns for a frequency in Hz, rounded; 0 Hz gives 10,000,000 ns.
int FreqToPeriod(int freqHz);
// Frequency in Hz for a period in ns, rounded; a period of 0 gives 100 Hz. Takes every
// period a timing record holds (up to 429,496,729,500 ns).
int PeriodToFreq(qint64 periodNs);
// The frequency a period shows as, in hertz: whole hertz as PeriodToFreq rounds them, and a
// period over 2 s, which that rounds to 0, in three significant digits (5 s: 0.2).
double ShownFrequency(qint64 periodNs);
// Exposure plus arrow: +1000 ns below 7000 ns, then by sqrt(2). Callers cap it at the period.
qint64 StepUp(qint64 valueNs);
// Exposure minus arrow: -1000 ns below 5000 ns (may go negative; callers clamp), then by 1/sqrt(2).
qint64 StepDown(qint64 valueNs);
// value as whole degrees of period, computed in whole microseconds; 0 for periods below 1 us.
// Takes every time a timing record holds.
int PhaseDegrees(qint64 valueNs, qint64 periodNs);
// Display name of a module type code of the status block; empty text for codes without one.
QString ModuleTypeName(int code);

// The frequencies the frequency minus and plus buttons of the base, camera hub and light
// controller dialogs step through, ascending.
using FrequencyStepTable = std::array<int, 42>;
const FrequencyStepTable &FrequencySteps();
// Minus button: the largest step below freqHz; at 2 Hz or less the frequency stays.
int FrequencyStepDown(int freqHz);
// Plus button: the smallest step above freqHz (2 below 2 Hz); at 50000 Hz or more it stays.
int FrequencyStepUp(int freqHz);
