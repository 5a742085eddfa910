/*
 * Converts between frequency and period, steps exposures and frequencies up and down, and turns
 * times into phase angles and module codes into names. No call affects a later one: the only
 * static data is a constant table, which both frequency step functions search. ShownFrequency
 * builds on PeriodToFreq and refines only what that rounds to 0.
 */
#include "hub/model/HubMath.h"

#include <QCoreApplication>

#include <algorithm>

int FreqToPeriod(int freqHz)
{
    if (freqHz == 0)
        return 10000000;
    return int(1e9 / freqHz + 0.5);
}

int PeriodToFreq(qint64 periodNs)
{
    if (periodNs == 0)
        return 100;
    // Adding 0.5 before the cast rounds to nearest: 2,000,000,000 ns gives 0.5 + 0.5 = 1 Hz, any
    // longer period 0.
    return int(1e9 / double(periodNs) + 0.5);
}

double ShownFrequency(qint64 periodNs)
{
    const int whole = PeriodToFreq(periodNs);
    if (whole != 0 || periodNs <= 0)
        return whole;
    return QString::number(1e9 / double(periodNs), 'g', 3).toDouble();
}

// The factors 1.4142 and 0.7071 in whole ten-thousandths: in binary floating point
// 10000 x 0.7071 comes out a hair under 7071 and would truncate to 7070.
qint64 StepUp(qint64 valueNs)
{
    // This rounds to nearest while StepDown truncates, so up and back can lose a nanosecond: 10000
    // becomes 14142, then 9999.
    if (valueNs >= 7000)
        return (valueNs * 14142 + 5000) / 10000;
    return valueNs + 1000;
}

qint64 StepDown(qint64 valueNs)
{
    if (valueNs >= 5000)
        return valueNs * 7071 / 10000;
    return valueNs - 1000;
}

int PhaseDegrees(qint64 valueNs, qint64 periodNs)
{
    const qint64 periodUs = periodNs / 1000;
    if (periodUs == 0)
        return 0;
    // Multiplying before dividing keeps the precision: 2,500,000 of 10,000,000 ns is 2500 * 360 /
    // 10000 = 90. A value beyond the period gives more than 360.
    return int((valueNs / 1000 * 360) / periodUs);
}

QString ModuleTypeName(int code)
{
    const char *name = nullptr;
    switch (code) {
    case 0: name = QT_TRANSLATE_NOOP("ModuleTypeName", "None"); break;
    case 1: name = QT_TRANSLATE_NOOP("ModuleTypeName", "Lumo Camera Hub"); break;
    case 2: name = QT_TRANSLATE_NOOP("ModuleTypeName", "Vira Camera Hub"); break;
    case 3: name = QT_TRANSLATE_NOOP("ModuleTypeName", "Light Controller"); break;
    case 4: name = QT_TRANSLATE_NOOP("ModuleTypeName", "Mini Server"); break;
    case 6:
    case 31: name = QT_TRANSLATE_NOOP("ModuleTypeName", "Battery"); break;
    case 20:
    case 30: name = QT_TRANSLATE_NOOP("ModuleTypeName", "Camera Controller"); break;
    case 21: name = QT_TRANSLATE_NOOP("ModuleTypeName", "Aux/Light Controller"); break;
    case 22: name = QT_TRANSLATE_NOOP("ModuleTypeName", "Top Battery"); break;
    case 23: name = QT_TRANSLATE_NOOP("ModuleTypeName", "Bottom Battery"); break;
    default: return QString(); // 5, 32 to 34 and unknown codes carry no name
    }
    // The context must match the one in the marks above, or no translation is found.
    return QCoreApplication::translate("ModuleTypeName", name);
}

const FrequencyStepTable &FrequencySteps()
{
    // Must stay ascending, since both step functions binary-search it.
    static const FrequencyStepTable steps = {
        2,    5,    10,   20,   30,   40,   50,    60,    70,    80,    90,    100,   150,   200,
        250,  300,  350,  400,  450,  500,  600,   700,   800,   900,   1000,  1500,  2000,  2500,
        3000, 3500, 4000, 4500, 5000, 6000, 7000,  8000,  9000,  10000, 15000, 20000, 25000, 50000};
    return steps;
}

int FrequencyStepDown(int freqHz)
{
    const FrequencyStepTable &steps = FrequencySteps();
    // first entry not below freqHz; the one before it is the largest entry below
    auto it = std::lower_bound(steps.begin(), steps.end(), freqHz);
    if (it == steps.begin())
        return freqHz;
    return *(it - 1);
}

int FrequencyStepUp(int freqHz)
{
    const FrequencyStepTable &steps = FrequencySteps();
    // upper_bound passes over an equal entry, so 60 goes to 70, while 55 goes to 60.
    auto it = std::upper_bound(steps.begin(), steps.end(), freqHz);
    if (it == steps.end())
        return freqHz;
    return *it;
}
