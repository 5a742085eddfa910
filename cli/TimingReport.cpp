/*
 * Turns one timing record into a JSON object or into lines of text. Both forms walk the channels
 * and take the nanosecond values as the record gives them; frequency and angles are derived on the
 * spot from the period, so a channel with period 0 gets none. They share Owner for the record's
 * name but differ in the light levels: the JSON carries them whatever the module, the text for two
 * module types. Nothing is kept between calls.
 */
#include "TimingReport.h"

#include "hub/model/HubMath.h"

#include <QJsonArray>

// Index 0 is the base, so the slots count from 1: index 1 gives 'A' + 1 - 1 = 'A', index 4 gives
// 'D'.
QString TimingReport::Owner(int index)
{
    return index == 0 ? tr("base") : tr("slot %1").arg(QLatin1Char('A' + index - 1));
}

QJsonObject TimingReport::ToJson(int index, const TimingRecord &record, int moduleType)
{
    QJsonArray channels, levels, presets;
    for (int c = 0; c < TimingRecord::CHANNEL_COUNT; ++c) {
        const qint64 p = record.period(c), e = record.exposure(c), f = record.phase(c);
        // without a period there is no frequency and no angle
        QJsonObject ch{{QStringLiteral("channel"), c},
                       {QStringLiteral("periodNs"), double(p)},
                       {QStringLiteral("exposureNs"), double(e)},
                       {QStringLiteral("phaseNs"), double(f)},
                       {QStringLiteral("frequencyHz"), QJsonValue()},
                       {QStringLiteral("exposureDegrees"), QJsonValue()},
                       {QStringLiteral("phaseDegrees"), QJsonValue()}};
        // insert replaces the nulls set above, so a channel has the same seven keys with or
        // without a period.
        if (p != 0) {
            ch.insert(QStringLiteral("frequencyHz"), ShownFrequency(p));
            ch.insert(QStringLiteral("exposureDegrees"), PhaseDegrees(e, p));
            ch.insert(QStringLiteral("phaseDegrees"), PhaseDegrees(f, p));
        }
        channels.append(ch);
        levels.append(record.level(c));
    }
    for (int k = 0; k < TimingRecord::PRESET_COUNT; ++k) {
        QJsonArray preset;
        for (int c = 0; c < TimingRecord::CHANNEL_COUNT; ++c)
            preset.append(record.preset(k, c));
        presets.append(preset);
    }
    // The base's record belongs to no slot: it has no module.
    const bool module = index > 0 && moduleType != MODULE_NONE;
    // An empty slot keeps its moduleType number beside a null module name; for the base both are
    // null, whatever moduleType was passed.
    return QJsonObject{{QStringLiteral("index"), index},
                       {QStringLiteral("owner"), Owner(index)},
                       {QStringLiteral("moduleType"), index > 0 ? QJsonValue(moduleType) : QJsonValue()},
                       {QStringLiteral("module"), module ? QJsonValue(ModuleTypeName(moduleType)) : QJsonValue()},
                       {QStringLiteral("channels"), channels},
                       {QStringLiteral("levels"), levels},
                       {QStringLiteral("presets"), presets}};
}

QString TimingReport::ToText(int index, const TimingRecord &record, int moduleType)
{
    QString head = tr("Record %1, %2").arg(index).arg(Owner(index));
    if (index > 0)
        head += moduleType == MODULE_NONE ? tr(" (empty)") : QStringLiteral(" (%1)").arg(ModuleTypeName(moduleType));
    QStringList lines{head};
    for (int c = 0; c < TimingRecord::CHANNEL_COUNT; ++c) {
        const qint64 p = record.period(c), e = record.exposure(c), f = record.phase(c);
        if (p == 0) {
            lines << tr("  channel %1: no period, exposure %2 ns, phase %3 ns").arg(c).arg(e).arg(f);
            continue;
        }
        // Each arg() fills the lowest marker left, so the values must follow in the order %1 to
        // %7.
        lines << tr("  channel %1: period %2 ns (%3 Hz), exposure %4 ns (%5°), phase %6 ns (%7°)")
                     .arg(c)
                     .arg(p)
                     .arg(ShownFrequency(p))
                     .arg(e)
                     .arg(PhaseDegrees(e, p))
                     .arg(f)
                     .arg(PhaseDegrees(f, p));
    }
    // Other modules get no such line, though ToJson still gives their numbers. Channels are parted
    // by spaces, presets by bars.
    if (moduleType == MODULE_LIGHT_CONTROLLER || moduleType == MODULE_MINI_AUX_LIGHT) {
        QStringList levels, presets;
        for (int c = 0; c < TimingRecord::CHANNEL_COUNT; ++c)
            levels << QString::number(record.level(c));
        for (int k = 0; k < TimingRecord::PRESET_COUNT; ++k) {
            QStringList one;
            for (int c = 0; c < TimingRecord::CHANNEL_COUNT; ++c)
                one << QString::number(record.preset(k, c));
            presets << one.join(QLatin1Char(' '));
        }
        lines << tr("  levels %1; presets %2").arg(levels.join(QLatin1Char(' ')), presets.join(QStringLiteral(" | ")));
    }
    return lines.join(QLatin1Char('\n'));
}
