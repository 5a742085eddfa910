/*
 * Translates a configuration block into named fields with a number and, where there is one, a
 * readable text. Decode reads the settings through a ConfigReader, puts the base settings in one
 * list and then adds one section per slot, whose fields depend on the module type in that slot.
 * The name functions turn the reader's numbers into words, and ToJson writes the decoded result
 * out without going back to the block. The module types and the hub kind must belong to the block,
 * since they decide which bytes are read and how.
 */
#include "hub/model/ConfigFields.h"

#include "hub/model/HubDevice.h"
#include "hub/model/HubMath.h"
#include "hub/model/ModuleStatus.h"

#include <QJsonArray>

namespace {

// Bounds-checked lookup shared by the name functions. A number outside the table stays visible
// instead of failing: 12 in a table of nine gives "unknown (12)". The count is passed by hand and
// must follow the table when entries are added.
QString named(int value, const char *const *names, int count, const char *context)
{
    if (value < 0 || value >= count)
        return QCoreApplication::translate(context, "unknown (%1)").arg(value);
    return QCoreApplication::translate(context, names[value]);
}

QString onOff(int v)
{
    return v ? ConfigFields::tr("on") : ConfigFields::tr("off");
}

// Two digits per byte with a space between them, so the bytes 10 and 255 become "0a ff".
QString hexBytes(const quint8 *p, int n)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(p), n).toHex(' '));
}

} // namespace

// The index is the timing mode byte as stored, so the order here is fixed by the device.
// ConfigEditor::SetTimingMode relies on the same numbers when it treats 5 and above as external
// sync.
QString ConfigFields::TimingModeName(int mode)
{
    static const char *const names[] = {
        QT_TRANSLATE_NOOP("ConfigFields", "Internal Clock"),
        QT_TRANSLATE_NOOP("ConfigFields", "GPS"),
        QT_TRANSLATE_NOOP("ConfigFields", "IRIG"),
        QT_TRANSLATE_NOOP("ConfigFields", "IEEE-1588 Slave"),
        QT_TRANSLATE_NOOP("ConfigFields", "External 1 PPS"),
        QT_TRANSLATE_NOOP("ConfigFields", "External sync, Edge High"),
        QT_TRANSLATE_NOOP("ConfigFields", "External sync, Edge Low"),
        QT_TRANSLATE_NOOP("ConfigFields", "External sync, Pulse High"),
        QT_TRANSLATE_NOOP("ConfigFields", "External sync, Pulse Low"),
    };
    return named(mode, names, 9, "ConfigFields");
}

QString ConfigFields::SyncInputName(int input)
{
    static const char *const names[] = {
        QT_TRANSLATE_NOOP("ConfigFields", "Main Sync In"),
        QT_TRANSLATE_NOOP("ConfigFields", "Slot A Sync Out"),
        QT_TRANSLATE_NOOP("ConfigFields", "Slot B Sync Out"),
        QT_TRANSLATE_NOOP("ConfigFields", "Slot C Sync Out"),
    };
    return named(input, names, 4, "ConfigFields");
}

QString ConfigFields::LightModeName(int mode)
{
    // the order of the device's light mode numbers (GetLedSyncMode)
    static const char *const names[] = {
        QT_TRANSLATE_NOOP("ConfigFields", "Continuous"),
        QT_TRANSLATE_NOOP("ConfigFields", "Dimming"),
        QT_TRANSLATE_NOOP("ConfigFields", "Sync"),
        QT_TRANSLATE_NOOP("ConfigFields", "Sync Max"),
        QT_TRANSLATE_NOOP("ConfigFields", "Timing"),
    };
    return named(mode, names, 5, "ConfigFields");
}

// GetLedGateMode already folds the bit pattern 11 into 2, so a value from there always finds a
// name.
QString ConfigFields::LedGateModeName(int mode)
{
    static const char *const names[] = {
        QT_TRANSLATE_NOOP("ConfigFields", "OFF"),
        QT_TRANSLATE_NOOP("ConfigFields", "On From Level change"),
        QT_TRANSLATE_NOOP("ConfigFields", "ON when Level is low"),
    };
    return named(mode, names, 3, "ConfigFields");
}

// GetGateMode keeps two bits and can return 3, which has no entry here and shows as "unknown (3)".
QString ConfigFields::GateModeName(int mode)
{
    static const char *const names[] = {
        QT_TRANSLATE_NOOP("ConfigFields", "OFF"),
        QT_TRANSLATE_NOOP("ConfigFields", "ON From Trigger"),
        QT_TRANSLATE_NOOP("ConfigFields", "ON While Trigger"),
    };
    return named(mode, names, 3, "ConfigFields");
}

// Indexed by the number GetBatteryMode returns, not by the bits in the block: the bits 3 arrive
// here as 2.
QString ConfigFields::BackupModeName(int mode)
{
    static const char *const names[] = {
        QT_TRANSLATE_NOOP("ConfigFields", "OFF"),
        QT_TRANSLATE_NOOP("ConfigFields", "14 V Backup"),
        QT_TRANSLATE_NOOP("ConfigFields", "14V and 48V Backup"),
    };
    return named(mode, names, 3, "ConfigFields");
}

ConfigFields ConfigFields::Decode(const HubDevice &hub)
{
    return Decode(hub.GetConfigBlock(), ModuleTypesOf(hub.GetStatusBlock()), hub.Identity().kind);
}

ConfigFields ConfigFields::Decode(const ConfigBlock &config, const ModuleTypes &modules, quint32 kind)
{
    ConfigFields f;
    // The reader needs the modules and the kind as well as the block, because they decide which
    // slot sections hold the motion trigger.
    const ConfigReader settings(config, modules, kind);
    const bool twelvePort = ModuleStatus::KindOf(kind) == ModuleStatus::HubKind::TwelvePort;
    // A field added without a text is a plain number, and ToJson then leaves out its "text" entry.
    auto add = [&f](const char *key, const QString &label, int value, const QString &text = QString()) {
        f.base.append({QLatin1String(key), label, value, text});
    };

    const int mode = settings.GetTimingMode();
    add("timingMode", tr("Timing mode"), mode, TimingModeName(mode));
    const int input = settings.GetSyncInput();
    add("syncInput", tr("External sync input"), input, SyncInputName(input));
    const int syncOut = settings.GetSyncOutMode();
    add("syncOutMode", tr("Main sync-out mode"), syncOut, syncOut ? tr("Configurable") : tr("Fixed"));
    const int ptp = settings.GetPtpTimeSource();
    add("ptpTimeSource", tr("PTP time source"), ptp, ptp ? tr("IRIG") : tr("GPS"));
    int threshold = 0, duration = 0;
    settings.GetShockTrigger(threshold, duration);
    // GetShockTrigger returns only the two numbers, so the on state is read from its own bit.
    // Threshold and duration are listed even while the trigger is off.
    const int shock = (config.bytes[ConfigBlock::SOURCE] & ConfigBlock::SHOCK_ON) ? 1 : 0;
    add("shockTrigger", tr("Shock trigger"), shock, onOff(shock));
    add("shockThreshold", tr("Shock threshold"), threshold);
    add("shockDuration", tr("Shock maximum duration"), duration);
    const int boot = settings.GetBootOption();
    add("bootOption", tr("Boot option"), boot, boot ? tr("Read from Flash") : tr("Reset"));
    const int clone = settings.GetCloneMode();
    add("cloneMode", tr("Clone mode"), clone, onOff(clone));
    // Not a base byte: the reader collects it from the slot sections and reports 1 as soon as one
    // slot that holds the trigger has it set.
    const int motion = settings.GetMotionTrigger();
    add("motionTrigger", tr("Motion trigger"), motion, onOff(motion));
    if (twelvePort) {
        const int gate = settings.GetGateMode();
        add("gateMode", tr("Gate mode"), gate, GateModeName(gate));
        add("gateTime", tr("Gate time"), settings.GetGateTime(), tr("%1 s").arg(settings.GetGateTime()));
    }

    // Every slot is appended, decoded or not, so the position in sections equals the slot number.
    for (int s = 0; s < StatusBlock::SLOT_COUNT; ++s) {
        Slot slot;
        slot.slot = s;
        slot.moduleType = modules[size_t(s)];
        // This constructor copies the bytes, so the result stays valid after the config block is
        // gone.
        slot.bytes = QByteArray(reinterpret_cast<const char *>(config.bytes + ConfigBlock::sectionOffset(s)),
                                ConfigBlock::SECTION_SIZE);
        const quint8 byte0 = config.section(s, 0);
        // Collects into the slot's own list, so keys such as "motionTrigger" and "gateMode" can
        // occur here as well as in the base.
        auto field = [&slot](const char *key, const QString &label, int value, const QString &text = QString()) {
            slot.fields.append({QLatin1String(key), label, value, text});
        };
        // Only the layouts the dialogs edit are decoded; other modules show their bytes.
        switch (slot.moduleType) {
        case MODULE_LUMO_CAMERA_HUB:
        case MODULE_VIRA_CAMERA_HUB: {
            slot.role = QStringLiteral("cameraHub");
            const int m = (byte0 & ConfigBlock::CAM_MOTION_TRIGGER) ? 1 : 0;
            const int b = (byte0 & ConfigBlock::CAM_USE_BASE_TIMING) ? 1 : 0;
            field("motionTrigger", tr("Motion trigger"), m, onOff(m));
            field("useBaseTiming", tr("Use base timing"), b, onOff(b));
            break;
        }
        case MODULE_LIGHT_CONTROLLER: {
            slot.role = QStringLiteral("lightController");
            const int lm = settings.GetLedSyncMode(s);
            // The gate bit and the gate mode are separate settings: the bit is in the section's
            // first byte, the mode in the second, which it shares with the upper part of the gate
            // time.
            const int gm = settings.GetLedGateMode(s);
            field("lightMode", tr("Light mode"), lm, LightModeName(lm));
            field("gate", tr("Gate bit"), settings.GetLedGate(s), onOff(settings.GetLedGate(s)));
            field("gateMode", tr("Gate mode"), gm, LedGateModeName(gm));
            field("gateTime", tr("Gate time"), settings.GetLedGateTime(s), tr("%1 s").arg(settings.GetLedGateTime(s)));
            break;
        }
        case MODULE_RACK_BATTERY: {
            slot.role = QStringLiteral("battery");
            const int bm = settings.GetBatteryMode(s);
            field("backupMode", tr("Backup mode"), bm, BackupModeName(bm));
            break;
        }
        // The role stays empty, which tells ToJson to write this slot with its bytes but without
        // role and fields.
        default:
            break;
        }
        f.sections.append(slot);
    }
    return f;
}

// Labels are not written, only keys, values and texts. QJsonObject sorts by key, so the order in
// which Decode added the fields is lost, and two fields with the same key in one list would
// collapse into the last one.
QJsonObject ConfigFields::ToJson() const
{
    auto fieldsJson = [](const QVector<Field> &fields) {
        QJsonObject o;
        for (const Field &f : fields) {
            QJsonObject v{{QStringLiteral("value"), f.value}};
            if (!f.text.isEmpty())
                v.insert(QStringLiteral("text"), f.text);
            o.insert(f.key, v);
        }
        return o;
    };
    QJsonArray slotArray;
    for (const Slot &s : sections) {
        // Slot 0 becomes "A" and slot 3 "D". The raw bytes are written for decoded slots too.
        QJsonObject o{
            {QStringLiteral("slot"), QString(QLatin1Char('A' + s.slot))},
            {QStringLiteral("moduleType"), s.moduleType},
            {QStringLiteral("module"), ModuleTypeName(s.moduleType)},
            {QStringLiteral("bytes"), hexBytes(reinterpret_cast<const quint8 *>(s.bytes.constData()), s.bytes.size())},
        };
        // Readers can tell an undecoded module by the absence of both entries, rather than by an
        // empty "fields" object.
        if (!s.role.isEmpty()) {
            o.insert(QStringLiteral("role"), s.role);
            o.insert(QStringLiteral("fields"), fieldsJson(s.fields));
        }
        slotArray.append(o);
    }
    return QJsonObject{{QStringLiteral("base"), fieldsJson(base)}, {QStringLiteral("slots"), slotArray}};
}
