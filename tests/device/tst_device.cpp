// HubDevice: conversions, the frequency steps, the configuration accessors bit for bit, and
// the write queues and their ring, against a scripted hub on 127.0.0.2.

#include "hub/model/HubDevice.h"
#include "hub/model/HubMath.h"
#include "hub/model/EditMerge.h"
#include "hub/protocol/HubCommands.h"
#include "support/TestEnv.h"

#include <QtTest>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace {

constexpr quint32 kHubAddress = 0x7F000002;     // 127.0.0.2
// INT_MIN lies outside every getter result in the tables, so a row can still expect 0 and the
// marker is not taken for a real value.
constexpr int kNoGetter = INT_MIN;

// The default address is kHubAddress, which initialStateAndTimingRecords compares with
// Identity().hubAddress after Open.
HubInfo hubInfo(quint32 address = kHubAddress)
{
    HubInfo info = TestEnv::emulatedHub(1, address, 0, "Bench rig"); // a rack hub
    info.listIndex = 1;
    return info;
}

// Takes one type byte per slot, with index 0 as the first slot. Slots past the end of types stay
// cleared, and types must not hold more entries than the block has slots.
StatusBlock statusWithModules(const QByteArray &types)
{
    StatusBlock status;
    status.clear();
    for (int slot = 0; slot < types.size(); ++slot)
        status.bytes[StatusBlock::slotOffset(slot) + StatusBlock::SLOT_TYPE] = quint8(types[slot]);
    return status;
}

// The QByteArray copies the bytes, so the result stays valid when the block passed in was a
// temporary, as with bytesOf(device->GetConfigBlock()).
QByteArray bytesOf(const ConfigBlock &block)
{
    return QByteArray(reinterpret_cast<const char *>(block.bytes), CONFIG_BLOCK_SIZE);
}

// Gives all setters and getters one shape, so that a data row can name its accessor by a string.
// Accessors that work on the whole hub ignore the slot argument.
struct Accessor
{
    std::function<void(HubDevice &, int, int)> set; // (slot or first value, value)
    std::function<int(HubDevice &, int)> get;       // (slot)
};

// Built once on the first call and returned by reference. Callers look names up with at(), which
// throws on a name that is missing here, so a new accessor needs an entry before rows can use it.
const std::map<QString, Accessor> &accessorTable()
{
    static const std::map<QString, Accessor> table = {
        {"TimingMode", {[](HubDevice &d, int, int v) { d.SetTimingMode(v); },
                        [](HubDevice &d, int) { return d.GetTimingMode(); }}},
        {"SyncInput", {[](HubDevice &d, int, int v) { d.SetSyncInput(v); },
                       [](HubDevice &d, int) { return d.GetSyncInput(); }}},
        {"SyncOutMode", {[](HubDevice &d, int, int v) { d.SetSyncOutMode(v); },
                         [](HubDevice &d, int) { return d.GetSyncOutMode(); }}},
        {"PtpTimeSource", {[](HubDevice &d, int, int v) { d.SetPtpTimeSource(v); },
                           [](HubDevice &d, int) { return d.GetPtpTimeSource(); }}},
        {"ShockTrigger", {[](HubDevice &d, int t, int v) { d.SetShockTrigger(t, v); },
                          [](HubDevice &d, int) {
                              // The getter has two results but a row compares one int, so they are
                              // packed: threshold 10 and duration 20 give 2580. If the call left
                              // both untouched, the -1 start values would give -257, which no row
                              // expects.
                              int threshold = -1, duration = -1;
                              d.GetShockTrigger(threshold, duration);
                              return threshold * 256 + duration;
                          }}},
        {"BootOption", {[](HubDevice &d, int, int v) { d.SetBootOption(v); },
                        [](HubDevice &d, int) { return d.GetBootOption(); }}},
        {"CloneMode", {[](HubDevice &d, int, int v) { d.SetCloneMode(v); },
                       [](HubDevice &d, int) { return d.GetCloneMode(); }}},
        {"GateMode", {[](HubDevice &d, int, int v) { d.SetGateMode(v); },
                      [](HubDevice &d, int) { return d.GetGateMode(); }}},
        {"GateTime", {[](HubDevice &d, int, int v) { d.SetGateTime(v); },
                      [](HubDevice &d, int) { return d.GetGateTime(); }}},
        {"MotionTrigger", {[](HubDevice &d, int, int v) { d.SetMotionTrigger(v); },
                           [](HubDevice &d, int) { return d.GetMotionTrigger(); }}},
        {"BatteryMode", {[](HubDevice &d, int s, int v) { d.SetBatteryMode(s, v); },
                         [](HubDevice &d, int s) { return d.GetBatteryMode(s); }}},
        {"LedSyncMode", {[](HubDevice &d, int s, int v) { d.SetLedSyncMode(s, v); },
                         [](HubDevice &d, int s) { return d.GetLedSyncMode(s); }}},
        {"LedGate", {[](HubDevice &d, int s, int v) { d.SetLedGate(s, v); },
                     [](HubDevice &d, int s) { return d.GetLedGate(s); }}},
        {"LedGateMode", {[](HubDevice &d, int s, int v) { d.SetLedGateMode(s, v); },
                         [](HubDevice &d, int s) { return d.GetLedGateMode(s); }}},
        {"LedGateTime", {[](HubDevice &d, int s, int v) { d.SetLedGateTime(s, v); },
                         [](HubDevice &d, int s) { return d.GetLedGateTime(s); }}},
    };
    return table;
}

// Section i byte k of the configuration block.
constexpr int sec(int slot, int k)
{
    // Slots count from 0 here, so sec(2, 1) is SECTION_BASE plus two sections plus 1: the second
    // byte of the third slot's section.
    return ConfigBlock::SECTION_BASE + ConfigBlock::SECTION_SIZE * slot + k;
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a function of the same name ending
// in _data exists. Each test that needs a device makes its own, so no test depends on what another
// left behind or on the order they run in.
class TestDevice : public QObject
{
    Q_OBJECT

    std::unique_ptr<HubDevice> openDevice()
    {
        // Called once per accessor row, so edits and block contents never carry over from the row
        // before.
        auto device = std::make_unique<HubDevice>();
        device->Open(hubInfo());
        return device;
    }

    // Adds one setter row twice: on a block of all zeros and on a block of all ones, so that
    // every bit the setter must leave alone is seen both ways.
    static void addSet(const char *name, const char *accessor, const QByteArray &types, int a,
                       int b, const QVector<int> &changes, int getter)
    {
        // The zero block shows bits wrongly set and the all-ones block shows bits wrongly cleared.
        // With the change {1, 0x30, 0x10}, byte 1 must go from 0x00 to 0x10 and from 0xFF to 0xDF.
        // The fill is part of the row name, giving tags such as "SetSyncInput(1)/FF".
        for (int fill : {0x00, 0xFF}) {
            // The values must follow the order and exact types of the addColumn calls in
            // accessors_data, because Qt Test checks them only at run time. The empty vector is
            // the preset column.
            QTest::addRow("%s/%02X", name, fill) << QString(accessor) << types << fill << QVector<int>()
                                                 << true << a << b << changes << getter;
        }
    }
    // Adds a row that only reads: preset bytes (offset, value pairs) on a zero block.
    static void addGet(const char *name, const char *accessor, const QByteArray &types, int slot,
                       const QVector<int> &preset, int getter)
    {
        // With callSetter false, the 0 for b is never used, and the empty change list makes
        // accessors() demand that the block still equals its preset.
        QTest::addRow("%s", name) << QString(accessor) << types << 0 << preset << false << slot << 0
                                  << QVector<int>() << getter;
    }

private slots:
    // ---- free functions -----------------------------------------------------------------

    void conversions_data()
    {
        // The numeric columns are qint64 because several rows go past 2^31, which an int column
        // could not hold.
        QTest::addColumn<QString>("function");
        QTest::addColumn<qint64>("a");
        QTest::addColumn<qint64>("b");
        QTest::addColumn<qint64>("expected");
        auto row = [](const char *name, const char *function, qint64 a, qint64 b, qint64 expected) {
            QTest::newRow(name) << QString::fromLatin1(function) << a << b << expected;
        };
        row("FreqToPeriod 3 Hz", "FreqToPeriod", 3, 0, 333333333);
        // 10^9 / 7 is 142857142.86, so the result must be rounded to nearest; truncation would end
        // in 142.
        row("FreqToPeriod 7 Hz rounds", "FreqToPeriod", 7, 0, 142857143);
        // Zero cannot be divided by, so it has a fixed answer: 10000000 ns, the period of 100 Hz.
        // The next row pins the matching answer for a zero period, 100 Hz.
        row("FreqToPeriod 0 Hz", "FreqToPeriod", 0, 0, 10000000);
        row("PeriodToFreq 0", "PeriodToFreq", 0, 0, 100);
        row("PeriodToFreq 3 Hz back", "PeriodToFreq", 333333333, 0, 3);
        row("PeriodToFreq rounds", "PeriodToFreq", 300000, 0, 3333);
        // Timing records hold periods up to 2^32 - 1 ns; past 2^31 they must not turn negative.
        row("PeriodToFreq 2.5 s", "PeriodToFreq", 2500000000LL, 0, 0);
        // 1 / 1.9 is about 0.53 and rounds to 1, while the 2.5 s row gives 0.4 and rounds to 0.
        row("PeriodToFreq 1.9 s", "PeriodToFreq", 1900000000LL, 0, 1);
        // From 7000 up a step multiplies by 1.4142 and drops the fraction: 7000 gives 9899.4, so
        // 9899. Below 7000 it adds 1000, as the next row shows with 6999 to 7999.
        row("StepUp 7000", "StepUp", 7000, 0, 9899);
        row("StepUp 6999", "StepUp", 6999, 0, 7999);
        row("StepUp 1 s", "StepUp", 1000000000, 0, 1414200000);
        // Times reach 429 s: past 2^31 ns the steps still go the same way.
        row("StepUp 1.6 s", "StepUp", 1600000000, 0, 2262720000LL);
        row("StepUp 3 s", "StepUp", 3000000000LL, 0, 4242600000LL);
        row("StepDown 3 s", "StepDown", 3000000000LL, 0, 2121300000LL);
        // StepDown changes rule at 5000: from there up it multiplies by 0.7071, so 5000 gives
        // 3535.5 and then 3535. Below it subtracts 1000, so 4999 gives 3999.
        row("StepDown 5000", "StepDown", 5000, 0, 3535);
        row("StepDown 4999", "StepDown", 4999, 0, 3999);
        // The product is a whole number, so a floating result a hair too small would show here as
        // 7070 after truncation.
        row("StepDown 10000 exactly", "StepDown", 10000, 0, 7071);
        row("StepUp 10000 exactly", "StepUp", 10000, 0, 14142);
        // The input still fits a signed 32-bit value but the result does not, so this row catches
        // a result narrowed on the way out.
        row("StepUp 2 s", "StepUp", 2000000000, 0, 2828400000LL);
        // The subtraction has no floor, so callers of StepDown must cope with a result below zero.
        row("StepDown may go negative", "StepDown", 500, 0, -500);
        // Both times are cut to whole microseconds first: 2 of 10 us is 72 degrees, not the 90
        // that 2500 / 10000 would give.
        row("PhaseDegrees 2500 of 10000", "PhaseDegrees", 2500, 10000, 72);
        // A period of 999 ns becomes 0 whole microseconds, which must not be divided by; the
        // answer is 0.
        row("PhaseDegrees period under 1 us", "PhaseDegrees", 100, 999, 0);
        row("PhaseDegrees whole microseconds", "PhaseDegrees", 2999, 10999, 72);
        row("PhaseDegrees of a 4 s period", "PhaseDegrees", 1000000000, 4000000000LL, 90);
        // 4294966 of 4294967 us is just under a full turn and must be cut to 359, never rounded up
        // to 360.
        row("PhaseDegrees near the largest period", "PhaseDegrees", 4294966295LL, 4294967295LL, 359);
    }

    void conversions()
    {
        QFETCH(QString, function);
        QFETCH(qint64, a);
        QFETCH(qint64, b);
        QFETCH(qint64, expected);
        qint64 result = 0;
        // FreqToPeriod is the one function given a narrowed argument. The others receive the full
        // qint64, since a cast to int would spoil the rows past 2^31 before the function saw them.
        if (function == "FreqToPeriod")
            result = FreqToPeriod(int(a));
        else if (function == "PeriodToFreq")
            result = PeriodToFreq(a);
        else if (function == "StepUp")
            result = StepUp(a);
        else if (function == "StepDown")
            result = StepDown(a);
        else if (function == "PhaseDegrees")
            result = PhaseDegrees(a, b);
        else
            QFAIL("unknown function");
        QCOMPARE(result, expected);
    }

    void moduleTypeNames()
    {
        // Codes without a module, including the gaps at 5 and 7 and values such as 255 and -1,
        // give an empty name. Some codes share a name, such as 6 and 31 for "Battery", so a name
        // cannot be turned back into a code.
        const QVector<QPair<int, QString>> names = {
            {0, "None"}, {1, "Lumo Camera Hub"}, {2, "Vira Camera Hub"}, {3, "Light Controller"},
            {4, "Mini Server"}, {5, ""}, {6, "Battery"}, {7, ""}, {20, "Camera Controller"},
            {21, "Aux/Light Controller"}, {22, "Top Battery"}, {23, "Bottom Battery"},
            {30, "Camera Controller"}, {31, "Battery"}, {32, ""}, {34, ""}, {255, ""}, {-1, ""}};
        for (const auto &entry : names)
            QCOMPARE(ModuleTypeName(entry.first), entry.second);
    }

    // Down picks the nearest table entry strictly below the frequency and up the nearest strictly
    // above, whether or not the frequency is itself an entry: 100 gives 90 and 150, and 1234 gives
    // 1000 and 1500.
    void frequencySteps_data()
    {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("minus");
        QTest::addColumn<int>("plus");
        QTest::newRow("2 Hz: minus stays") << 2 << 2 << 5;
        QTest::newRow("below 2 Hz: plus to 2") << 1 << 1 << 2;
        // With no entry below, minus returns the frequency unchanged; it does not pull 0 up to the
        // table's first entry.
        QTest::newRow("0 Hz") << 0 << 0 << 2;
        QTest::newRow("between entries") << 3 << 2 << 5;
        QTest::newRow("on an entry") << 100 << 90 << 150;
        QTest::newRow("off the table, mid range") << 1234 << 1000 << 1500;
        QTest::newRow("just below the top") << 49999 << 25000 << 50000;
        QTest::newRow("50000 Hz: plus stays") << 50000 << 25000 << 50000;
        // The mirror of the 0 Hz row: plus leaves 60000 as it is instead of clamping it to 50000,
        // while minus drops onto the table.
        QTest::newRow("above 50000 Hz") << 60000 << 50000 << 60000;
    }

    void frequencySteps()
    {
        QFETCH(int, frequency);
        QFETCH(int, minus);
        QFETCH(int, plus);
        QCOMPARE(FrequencyStepDown(frequency), minus);
        QCOMPARE(FrequencyStepUp(frequency), plus);
    }

    void frequencyStepTableIsAscending()
    {
        // the step rules search the table, so it must be strictly ascending from 2 to 50000
        const FrequencyStepTable &steps = FrequencySteps();
        QCOMPARE(steps.front(), 2);
        QCOMPARE(steps.back(), 50000);
        // The strict comparison rejects duplicates as well as falling pairs, and a failure prints
        // the entry that is not above its predecessor.
        for (size_t i = 1; i < steps.size(); ++i)
            QVERIFY2(steps[i - 1] < steps[i], qPrintable(QString::number(steps[i])));
    }

    // ---- configuration accessors ---------------------------------------------------------

    void accessors_data()
    {
        QTest::addColumn<QString>("accessor");
        QTest::addColumn<QByteArray>("types");      // module type of slots 0 to 3
        QTest::addColumn<int>("fill");              // every configuration byte before the call
        QTest::addColumn<QVector<int>>("preset");   // (offset, value) pairs over the fill
        QTest::addColumn<bool>("callSetter");
        QTest::addColumn<int>("a");                 // slot, or shock threshold
        QTest::addColumn<int>("b");                 // value
        QTest::addColumn<QVector<int>>("changes");  // (offset, mask, value): all that may change
        QTest::addColumn<int>("getter");            // getter afterwards, or kNoGetter

        // camera hubs in slots 1 and 3 (index 0 and 2), a light controller and a battery
        const QByteArray rack("\x01\x03\x02\x06", 4);
        // Puts a light controller in slot 0 for the LED rows. Slot 2 is left empty on purpose for
        // the row that writes to another slot.
        const QByteArray light("\x03\x02\x00\x06", 4);
        // Without types 1 or 2 present, setters that write to every camera section have no section
        // to touch.
        const QByteArray noCameras("\x03\x06\x00\x00", 4);

        // A timing mode is stored in several places: the mode itself in byte 5, a derived code in
        // bits 2 and 3 of byte 1, and bit 1 of each camera section, which is set for modes 0 to 4
        // and clear for 5 and 6. The sections of the light controller and battery must stay
        // untouched.
        addSet("SetTimingMode(6), cameras in slots 1 and 3", "TimingMode", rack, 0, 6,
               {5, 0xFF, 6, 1, 0x0C, 0x00, sec(0, 0), 0x02, 0x00, sec(2, 0), 0x02, 0x00}, 6);
        // Modes 0 and 3 both write code 2 to byte 1 and set the same section bits, so only byte 5
        // tells them apart when read back.
        addSet("SetTimingMode(0)", "TimingMode", rack, 0, 0,
               {5, 0xFF, 0, 1, 0x0C, 2 << 2, sec(0, 0), 0x02, 0x02, sec(2, 0), 0x02, 0x02}, 0);
        addSet("SetTimingMode(1)", "TimingMode", rack, 0, 1,
               {5, 0xFF, 1, 1, 0x0C, 0 << 2, sec(0, 0), 0x02, 0x02, sec(2, 0), 0x02, 0x02}, 1);
        addSet("SetTimingMode(2)", "TimingMode", rack, 0, 2,
               {5, 0xFF, 2, 1, 0x0C, 1 << 2, sec(0, 0), 0x02, 0x02, sec(2, 0), 0x02, 0x02}, 2);
        addSet("SetTimingMode(3)", "TimingMode", rack, 0, 3,
               {5, 0xFF, 3, 1, 0x0C, 2 << 2, sec(0, 0), 0x02, 0x02, sec(2, 0), 0x02, 0x02}, 3);
        addSet("SetTimingMode(4)", "TimingMode", rack, 0, 4,
               {5, 0xFF, 4, 1, 0x0C, 3 << 2, sec(0, 0), 0x02, 0x02, sec(2, 0), 0x02, 0x02}, 4);
        addSet("SetTimingMode(5)", "TimingMode", rack, 0, 5,
               {5, 0xFF, 5, 1, 0x0C, 0, sec(0, 0), 0x02, 0x00, sec(2, 0), 0x02, 0x00}, 5);
        addSet("SetTimingMode(8), no camera hubs", "TimingMode", noCameras, 0, 8,
               {5, 0xFF, 8, 1, 0x0C, 0}, 8);

        // Byte 1 is shared: bits 2 and 3 come from the timing mode, bits 4 and 5 from the sync
        // input and bits 6 and 7 from the shock trigger. Each setter must therefore change its own
        // bits only.
        addSet("SetSyncInput(1)", "SyncInput", rack, 0, 1, {1, 0x30, 0x10}, 1);
        addSet("SetSyncInput(2)", "SyncInput", rack, 0, 2, {1, 0x30, 0x20}, 2);
        addSet("SetSyncInput(3)", "SyncInput", rack, 0, 3, {1, 0x30, 0x30}, 3);
        // A plain shift of 4 would give 0x40 and spill into the shock trigger's bits; instead the
        // field is cleared and reads back as 0.
        addSet("SetSyncInput(4) clears", "SyncInput", rack, 0, 4, {1, 0x30, 0x00}, 0);

        // Only the value 1 switches this on. Any other value tried here clears both bits of the
        // field, so 2 does not become 0x20.
        addSet("SetSyncOutMode(1)", "SyncOutMode", rack, 0, 1, {0, 0x30, 0x10}, 1);
        addSet("SetSyncOutMode(0)", "SyncOutMode", rack, 0, 0, {0, 0x30, 0x00}, 0);
        addSet("SetSyncOutMode(2)", "SyncOutMode", rack, 0, 2, {0, 0x30, 0x00}, 0);
        addSet("SetPtpTimeSource(1)", "PtpTimeSource", rack, 0, 1, {0, 0x40, 0x40}, 1);
        addSet("SetPtpTimeSource(2)", "PtpTimeSource", rack, 0, 2, {0, 0x40, 0x00}, 0);

        // Bits 6 and 7 of byte 1 become 01 only when threshold and duration are both nonzero. With
        // either at zero they are cleared, yet both numbers are still stored and read back.
        addSet("SetShockTrigger(10, 0)", "ShockTrigger", rack, 10, 0,
               {6, 0xFF, 10, 7, 0xFF, 0, 1, 0xC0, 0x00}, 10 * 256);
        addSet("SetShockTrigger(10, 20)", "ShockTrigger", rack, 10, 20,
               {6, 0xFF, 10, 7, 0xFF, 20, 1, 0xC0, 0x40}, 10 * 256 + 20);
        addSet("SetShockTrigger(0, 5)", "ShockTrigger", rack, 0, 5,
               {6, 0xFF, 0, 7, 0xFF, 5, 1, 0xC0, 0x00}, 5);
        // 300 is 0x12C, so 44 is stored and the packed getter result is 44 * 256 + 7 = 11271.
        addSet("SetShockTrigger(300, 7) keeps low bytes", "ShockTrigger", rack, 300, 7,
               {6, 0xFF, 300 & 0xFF, 7, 0xFF, 7, 1, 0xC0, 0x40}, (300 & 0xFF) * 256 + 7);

        // The option sets or clears five bits together, while the getter reports 0 or 1.
        addSet("SetBootOption(1)", "BootOption", rack, 0, 1, {8, 0x1F, 0x1F}, 1);
        addSet("SetBootOption(0)", "BootOption", rack, 0, 0, {8, 0x1F, 0x00}, 0);
        // Here 7 counts as on, unlike SetPtpTimeSource, where 2 clears the bit.
        addSet("SetCloneMode(7)", "CloneMode", rack, 0, 7, {8, 0x20, 0x20}, 1);
        addSet("SetCloneMode(0)", "CloneMode", rack, 0, 0, {8, 0x20, 0x00}, 0);

        addSet("SetGateMode(2) writes the whole byte", "GateMode", rack, 0, 2, {2, 0xFF, 2}, 2);
        // Only the low two bits of the value are kept: 5 is binary 101, which leaves 1. The other
        // six bits of the byte are written as zero.
        addSet("SetGateMode(5)", "GateMode", rack, 0, 5, {2, 0xFF, 1}, 1);
        addSet("SetGateTime(1000) big-endian", "GateTime", rack, 0, 1000, {3, 0xFF, 0x03, 4, 0xFF, 0xE8}, 1000);
        // 70000 is 0x11170; the top digit does not fit the two bytes, so 0x1170 is stored and 4464
        // reads back.
        addSet("SetGateTime(70000)", "GateTime", rack, 0, 70000, {3, 0xFF, 0x11, 4, 0xFF, 0x70}, 0x1170);

        addSet("SetMotionTrigger(1)", "MotionTrigger", rack, 0, 1,
               {sec(0, 0), 0x01, 0x01, sec(2, 0), 0x01, 0x01}, 1);
        // the light controller's bit 0 (set on the all-ones block) must not count
        addSet("SetMotionTrigger(0)", "MotionTrigger", rack, 0, 0,
               {sec(0, 0), 0x01, 0x00, sec(2, 0), 0x01, 0x00}, 0);
        addSet("SetMotionTrigger(2)", "MotionTrigger", rack, 0, 2,
               {sec(0, 0), 0x01, 0x00, sec(2, 0), 0x01, 0x00}, 0);
        // On the all-ones block bit 0 is set in every section, yet the getter must still give 0,
        // because no section belongs to a camera hub.
        addSet("SetMotionTrigger(1), no camera hubs", "MotionTrigger", noCameras, 0, 1, {}, 0);

        // The stored code is not the value itself: 1 is stored as 01, 2 as 11, and 3 falls back to
        // 00.
        addSet("SetBatteryMode(3, 1)", "BatteryMode", rack, 3, 1, {sec(3, 0), 0x03, 0x01}, 1);
        addSet("SetBatteryMode(3, 2)", "BatteryMode", rack, 3, 2, {sec(3, 0), 0x03, 0x03}, 2);
        addSet("SetBatteryMode(3, 3)", "BatteryMode", rack, 3, 3, {sec(3, 0), 0x03, 0x00}, 0);

        // The mode maps to a code in the low four bits: 1 to 1, 2 to 8, 3 to 12, 4 to 2, and
        // anything else to 0. Bit 7 of the same byte is the LED gate and must survive. Dimming
        // uses bit 0, the bit that means motion trigger in a camera section.
        addSet("SetLedSyncMode(0, 1) Dimming", "LedSyncMode", light, 0, 1, {sec(0, 0), 0x0F, 1}, 1);
        addSet("SetLedSyncMode(0, 2) Sync", "LedSyncMode", light, 0, 2, {sec(0, 0), 0x0F, 8}, 2);
        addSet("SetLedSyncMode(0, 3) Sync Max", "LedSyncMode", light, 0, 3, {sec(0, 0), 0x0F, 12}, 3);
        addSet("SetLedSyncMode(0, 4) Timing", "LedSyncMode", light, 0, 4, {sec(0, 0), 0x0F, 2}, 4);
        addSet("SetLedSyncMode(0, 0) Continuous", "LedSyncMode", light, 0, 0, {sec(0, 0), 0x0F, 0}, 0);
        addSet("SetLedSyncMode(0, 9)", "LedSyncMode", light, 0, 9, {sec(0, 0), 0x0F, 0}, 0);
        addSet("SetLedGate(0, 1)", "LedGate", light, 0, 1, {sec(0, 0), 0x80, 0x80}, 1);
        addSet("SetLedGate(0, 2)", "LedGate", light, 0, 2, {sec(0, 0), 0x80, 0x00}, 0);

        addSet("SetLedGateMode(0, 0)", "LedGateMode", light, 0, 0, {sec(0, 1), 0xC0, 0x00}, 0);
        addSet("SetLedGateMode(0, 1)", "LedGateMode", light, 0, 1, {sec(0, 1), 0xC0, 0x40}, 1);
        addSet("SetLedGateMode(0, 2)", "LedGateMode", light, 0, 2, {sec(0, 1), 0xC0, 0x80}, 2);
        // No getter is checked because the two fills differ: the untouched bits read as 0 on the
        // zero block and, with 11 read as 2, as 2 on the all-ones block.
        addSet("SetLedGateMode(0, 3) changes nothing", "LedGateMode", light, 0, 3, {}, kNoGetter);

        // The time takes 14 bits, big-endian: the high six share a byte with the gate mode's two
        // bits. 5000 is 0x1388, stored as 0x13 and 0x88, and 16383 fills the field.
        addSet("SetLedGateTime(0, 1000)", "LedGateTime", light, 0, 1000,
               {sec(0, 1), 0x3F, 0x03, sec(0, 2), 0xFF, 0xE8}, 1000);
        addSet("SetLedGateTime(0, 5000)", "LedGateTime", light, 0, 5000,
               {sec(0, 1), 0x3F, 0x13, sec(0, 2), 0xFF, 0x88}, 5000);
        addSet("SetLedGateTime(0, 16383)", "LedGateTime", light, 0, 16383,
               {sec(0, 1), 0x3F, 0x3F, sec(0, 2), 0xFF, 0xFF}, 16383);
        // Slot 2 has module type 0 here and the write still lands, so this setter goes by the slot
        // number and not by the module type.
        addSet("SetLedGateTime(2, 300) other slot", "LedGateTime", light, 2, 300,
               {sec(2, 1), 0x3F, 0x01, sec(2, 2), 0xFF, 0x2C}, 300);

        // getters decoding what a hub may hold
        addGet("GetSyncOutMode reads bit 4 alone", "SyncOutMode", rack, 0, {0, 0x20}, 0);
        addGet("GetBootOption: any of the five bits", "BootOption", rack, 0, {8, 0x04}, 1);
        addGet("GetGateMode: low two bits", "GateMode", rack, 0, {2, 0xFE}, 2);
        addGet("GetBatteryMode reads 10 as 0", "BatteryMode", rack, 3, {sec(3, 0), 0x02}, 0);
        addGet("GetLedSyncMode: other codes are Continuous", "LedSyncMode", light, 0, {sec(0, 0), 0x05}, 0);
        // 0x8C is the gate bit 0x80 plus code 12, so masking to the low four bits must give mode
        // 3.
        addGet("GetLedSyncMode ignores the gate bit", "LedSyncMode", light, 0, {sec(0, 0), 0x8C}, 3);
        addGet("GetLedGateMode reads 11 as 2", "LedGateMode", light, 0, {sec(0, 1), 0xC0}, 2);
        addGet("GetLedGateTime masks 14 bits", "LedGateTime", light, 0, {sec(0, 1), 0xFF, sec(0, 2), 0xFF}, 16383);
        // Only the second camera hub has the bit set, so a getter that looked at the first one
        // alone would return 0.
        addGet("GetMotionTrigger: any camera hub", "MotionTrigger", rack, 0, {sec(2, 0), 0x01}, 1);
    }

    // Loads a known block, calls the setter, and compares the whole block with one worked out from
    // the change list. The edit mask must also cover every listed bit, even where the value did
    // not change: SetSyncOutMode(0) on the zero block alters nothing but must still claim both
    // bits.
    void accessors()
    {
        QFETCH(QString, accessor);
        QFETCH(QByteArray, types);
        QFETCH(int, fill);
        QFETCH(QVector<int>, preset);
        QFETCH(bool, callSetter);
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(QVector<int>, changes);
        QFETCH(int, getter);

        ConfigBlock before;
        std::memset(before.bytes, fill, sizeof before.bytes);
        // Presets come in (offset, value) pairs and go over the fill, so they must be applied
        // after the memset.
        for (int i = 0; i + 1 < preset.size(); i += 2)
            before.bytes[preset[i]] = quint8(preset[i + 1]);
        auto device = openDevice();
        // The status goes in before the setter runs, since the module types decide which sections
        // count as camera hubs.
        device->AcceptStatus(statusWithModules(types));
        device->AcceptConfig(before);
        // With no edits pending the device must take the block exactly as given; otherwise the
        // comparison after the setter would start from a wrong base.
        QCOMPARE(bytesOf(device->GetConfigBlock()), bytesOf(before));

        const Accessor &acc = accessorTable().at(accessor);
        if (callSetter)
            acc.set(*device, a, b);

        // every bit outside the listed masks keeps its value
        QByteArray expected = bytesOf(before);
        for (int i = 0; i + 2 < changes.size(); i += 3) {
            const int offset = changes[i];
            const int mask = changes[i + 1];
            // The quint8 cast keeps a negative char from being sign-extended. Byte 0xFF with mask
            // 0x0C and value 0x08 becomes 0xF3 | 0x08 = 0xFB.
            expected[offset] = char((quint8(expected[offset]) & ~mask) | (changes[i + 2] & mask));
        }
        QCOMPARE(bytesOf(device->GetConfigBlock()).toHex(' '), expected.toHex(' '));
        // the bits a setter may write are the operator's, to be laid over a later read
        for (int i = 0; callSetter && i + 2 < changes.size(); i += 3)
            QCOMPARE(device->ConfigEdits().bytes[changes[i]] & changes[i + 1], changes[i + 1]);
        // For ShockTrigger, a is the threshold rather than a slot; its getter ignores the
        // argument.
        if (getter != kNoGetter)
            QCOMPARE(acc.get(*device, a), getter);
    }

    void slotOutOfRangeIsIgnored()
    {
        // A freshly opened device has an all-zero configuration, so a stray write from any of the
        // three setters would show in the block. Slot 4 is the first one past the end.
        auto device = openDevice();
        device->SetBatteryMode(4, 2);
        device->SetLedGateTime(-1, 1000);
        device->SetLedSyncMode(7, 1);
        QCOMPARE(bytesOf(device->GetConfigBlock()), QByteArray(CONFIG_BLOCK_SIZE, '\0'));
        QCOMPARE(device->GetLedGateTime(4), 0);
        QCOMPARE(device->GetModuleType(-1), 0);
    }

    // ---- state, records and commands ------------------------------------------------------

    void initialStateAndTimingRecords()
    {
        HubDevice device;
        QVERIFY(!device.IsOpen());
        TimingRecord record;
        for (int index = 0; index < HubDevice::kTimingRecords; ++index) {
            // Before anything is stored, a record reports index 255 and not its own position,
            // which tells an unfilled record from a real one.
            device.GetTimingRecord(index, &record);
            QCOMPARE(record.index(), quint32(255));
            QCOMPARE(record.period(0), quint32(0));
        }

        record.clear();
        record.setIndex(99); // whatever the caller left there, the slot's index wins
        record.setPeriod(1, 1234567);
        record.setLevel(3, 25);
        device.SetTimingRecord(3, &record);

        // Open keeps the timing records and zeroes status and configuration
        device.Open(hubInfo());
        QVERIFY(device.IsOpen());
        QCOMPARE(device.Identity().hubAddress, kHubAddress);
        device.AcceptStatus(statusWithModules(QByteArray("\x01\x02\x03\x06", 4)));
        QCOMPARE(device.GetModuleType(3), 6);
        device.SetTimingMode(4);
        // The second Open comes after a status and a setting were put in, so the zeros that follow
        // prove a reset and not merely an untouched device.
        device.Open(hubInfo());
        QCOMPARE(device.GetModuleType(3), 0);
        QCOMPARE(device.GetTimingMode(), 0);

        // The record was stored before the first Open, so by now it has to have survived two of
        // them.
        TimingRecord back;
        device.GetTimingRecord(3, &back);
        QCOMPARE(back.index(), quint32(3));
        QCOMPARE(back.period(1), quint32(1234567));
        QCOMPARE(back.level(3), quint8(25));
    }

    // ---- the hub's word and the operator's edits ---------------------------------------------

    // What a read from the hub does to the operator's edits not yet written: fields the
    // operator changed stay the operator's, fields changed elsewhere are the hub's, and a field
    // both changed keeps the operator's value and says so.
    void configMerge_data()
    {
        QTest::addColumn<bool>("operatorEdits");  // gate time 7 by the operator
        QTest::addColumn<int>("elsewhereGate");   // gate time another station set (0: none)
        QTest::addColumn<int>("elsewhereMode");   // timing mode another station set (0: none)
        QTest::addColumn<int>("gate");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("conflict");
        QTest::newRow("nothing anywhere") << false << 0 << 0 << 0 << 0 << false << false;
        QTest::newRow("operator only") << true << 0 << 0 << 7 << 0 << false << false;
        QTest::newRow("elsewhere only") << false << 9 << 2 << 9 << 2 << true << false;
        QTest::newRow("different fields") << true << 0 << 2 << 7 << 2 << true << false;
        // The changed flag says that the hub's block differs from the last one read, not that the
        // program's value moved: it is true here although the gate time stays 7.
        QTest::newRow("same field") << true << 9 << 0 << 7 << 0 << true << true;
        QTest::newRow("same and different") << true << 9 << 2 << 7 << 2 << true << true;
    }
    void configMerge()
    {
        QFETCH(bool, operatorEdits);
        QFETCH(int, elsewhereGate);
        QFETCH(int, elsewhereMode);
        QFETCH(int, gate);
        QFETCH(int, mode);
        QFETCH(bool, changed);
        QFETCH(bool, conflict);
        HubDevice device;
        device.Open(hubInfo());
        ConfigBlock hub;
        std::memset(hub.bytes, 0, sizeof hub.bytes);
        hub.bytes[40] = 0x5A;  // a byte nobody edits
        // This first read becomes the base that the later one is compared with; without it, a
        // change made elsewhere could not be told from the operator's own.
        device.AcceptConfig(hub);
        if (operatorEdits)
            device.SetGateTime(7);
        ConfigBlock now = hub;
        if (elsewhereGate) {
            // Writes straight into the block and bypasses the device, so the device records no
            // operator edit for it.
            ConfigEditor(now, ModuleTypes{}, KIND_TWELVE_PORT).SetGateTime(elsewhereGate);
        }
        if (elsewhereMode)
            ConfigEditor(now, ModuleTypes{}, KIND_TWELVE_PORT).SetTimingMode(elsewhereMode);
        const HubDevice::Landed landed = device.AcceptConfig(now);
        QCOMPARE(landed.changed, changed);
        QCOMPARE(landed.conflict, conflict);
        QCOMPARE(device.GetGateTime(), gate);
        QCOMPARE(device.GetTimingMode(), mode);
        QCOMPARE(device.GetConfigBlock().bytes[40], quint8(0x5A));
        // A merge, even one with a conflict, does not settle the operator's edits; they stay
        // pending until written or dropped.
        QCOMPARE(device.HasConfigEdits(), operatorEdits);
        // what goes out is the hub's block now with the operator's bits only
        QCOMPARE(bytesOf(EditMerge::Merge(now, device.GetConfigBlock(), device.ConfigEdits())),
                 bytesOf(device.GetConfigBlock()));
    }

    // The same for a timing record, field by field in the hub's units: a time the operator set
    // survives a change of another time, level or carried byte elsewhere.
    void timingMerge()
    {
        HubDevice device;
        device.Open(hubInfo());
        TimingWire hub;
        hub.clear();
        hub.setIndex(1);
        // Wire times count in units of 100 ns, while TimingRecord holds nanoseconds: 50000 units
        // are 5 ms.
        hub.setPeriod(0, 50000);    // 5 ms
        hub.setExposure(0, 10000);
        hub.setLevel(2, 250);        // a level the program would not send
        hub.bytes[TimingWire::UNUSED] = 0x77;
        device.AcceptWireTiming(1, hub);
        TimingRecord mine;
        device.GetTimingRecord(1, &mine);
        mine.setExposure(0, 2000000);  // 2 ms, by the operator
        // The whole record is handed back though only one exposure differs. Just that field may
        // count as an edit; if the others did too, the level of 250 and the other station's period
        // would be lost below.
        device.SetTimingRecord(1, &mine);
        QVERIFY(device.HasTimingEdits(1));

        TimingWire now = hub;
        now.setPeriod(0, 40000);  // another station: 4 ms
        now.bytes[TimingWire::UNUSED + 1] = 0x11;
        HubDevice::Landed landed = device.AcceptWireTiming(1, now);
        QVERIFY(landed.changed);
        QVERIFY(!landed.conflict);
        // Starting from the hub's latest record brings in the new period, the level of 250 and
        // both carried bytes. The 2000000 ns exposure is then laid over it as 20000 wire units.
        TimingWire expected = now;
        expected.setExposure(0, 20000);
        const TimingWire sent = device.WireTimingRecord(1);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(sent.bytes), TIMING_RECORD_SIZE),
                 QByteArray(reinterpret_cast<const char *>(expected.bytes), TIMING_RECORD_SIZE));

        // the same field changed elsewhere: the operator's value stays, and it is a conflict
        now.setExposure(0, 5000);
        // The hub's exposure went from 10000 to 5000 while the operator's 20000 was still pending;
        // that pairing makes the conflict.
        landed = device.AcceptWireTiming(1, now);
        QVERIFY(landed.conflict);
        QCOMPARE(device.WireTimingRecord(1).exposure(0), quint32(20000));
        // once the hub holds the edit, nothing is left to write
        device.AcceptWireTiming(1, device.WireTimingRecord(1));
        QVERIFY(!device.HasTimingEdits(1));
    }

    // A write the hub took leaves no edit behind unless the operator changed the field again;
    // a refused one falls back to the hub's value.
    void writtenAndDroppedEdits()
    {
        HubDevice device;
        device.Open(hubInfo());
        ConfigBlock hub;
        std::memset(hub.bytes, 0, sizeof hub.bytes);
        device.AcceptConfig(hub);
        device.SetGateTime(3);
        // Block and mask are copied before the next edit, because ConfigWritten has to know what
        // was sent and not what the device holds by then.
        const ConfigBlock sent = device.GetConfigBlock();
        const ConfigBlock mask = device.ConfigEdits();
        device.SetTimingMode(2);  // after the write left
        // Settles only the bits in the mask that was sent, so the timing mode set in between stays
        // pending.
        device.ConfigWritten(sent, mask);
        QVERIFY(device.HasConfigEdits());  // the timing mode is still to go
        device.DropConfigEdits(device.GetConfigBlock(), device.ConfigEdits());
        QVERIFY(!device.HasConfigEdits());
        QCOMPARE(device.GetTimingMode(), 0);
        // ConfigWritten made 3 the value the hub is known to hold, so dropping the remaining edits
        // goes back to it and not to the 0 of the last read.
        QCOMPARE(device.GetGateTime(), 3);  // written: the program keeps it until read
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestDevice)
#include "tst_device.moc"
