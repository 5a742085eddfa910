// The hub protocol: request bytes, reply decoding, the exchange and its trace, against small
// hub stand-ins on 127.0.0.x. Offsets in these tests are written as numbers on purpose, so the
// program's layout constants are checked rather than reused.
#include "support/UdpResponder.h"
#include "support/TestEnv.h"

#include "hub/protocol/Clock.h"
#include "hub/wire/HubLink.h"
#include "hub/protocol/HubCommands.h"
#include "hub/wire/HubRequests.h"
#include "hub/protocol/Logging.h"
#include "hub/model/ModuleStatus.h"
#include "hub/wire/BlockingExchange.h"
#include "hub/wire/HubDiscovery.h"
#include "hub/wire/PacketTrace.h"
#include "hub/protocol/ReplyRouting.h"
#include "hub/wire/TimingPolicy.h"
#include "hub/session/RefreshTimer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <type_traits>

using namespace TestNet;

namespace {

// A record in the program's units never passes for one in the hub's, nor the other way round:
// handing the wrong form to a conversion, a held record or an exchange does not compile.
static_assert(!std::is_convertible<TimingRecord, TimingWire>::value &&
                  !std::is_convertible<TimingWire, TimingRecord>::value &&
                  !std::is_convertible<const TimingRecord *, const TimingWire *>::value &&
                  !std::is_constructible<TimingWire, const TimingRecord &>::value,
              "the two forms of a timing record are distinct types");
// std::is_invocable is also false when the argument count or an unrelated type is off. These lines
// therefore spell out the full argument list and put the program's record only where the hub's
// form belongs. When one of the signatures changes, change its list here too, or the check holds
// for a reason that has nothing to do with the record's form.
static_assert(!std::is_invocable<decltype(&HubCommands::TimingFromWire), const TimingRecord &>::value &&
                  !std::is_invocable<decltype(&HubCommands::TimingToWire), const TimingRecord &,
                                     const TimingRecord *>::value &&
                  !std::is_invocable<decltype(&HubCommands::BuildSetTimingWire), const TimingRecord *>::value &&
                  !std::is_invocable<decltype(&HubCommands::DecodeTimingWire), const QByteArray &,
                                     TimingRecord &>::value &&
                  !std::is_invocable<decltype(&HubRequests::WriteTimingWire), const HubInfo &,
                                     const TimingRecord *, bool *>::value &&
                  !std::is_invocable<decltype(&HubRequests::ReadTimingWire), const HubInfo &, int,
                                     TimingRecord &, bool *>::value,
              "what is sent as the hub holds it takes the hub's form only");
// The same argument list as the WriteTimingWire line above, with only the record type swapped. The
// pair together shows that the record's form alone decides whether the call compiles.
static_assert(std::is_invocable<decltype(&HubRequests::WriteTimingWire), const HubInfo &, const TimingWire *,
                                bool *>::value,
              "the checks above would pass for a mistyped call");

// fromHex skips characters that are not hex digits, and adjacent literals join before the call, so
// expected bytes can be split into fields for reading without changing the result.
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

HubInfo hubAt(const char *address, quint32 kind = 0)
{
    HubInfo h;
    std::memset(&h, 0, sizeof h);
    h.recordSize = sizeof h;
    h.kind = kind;
    h.hubAddress = ip(address);
    h.adapterAddress = ip("127.0.0.1");
    return h;
}

// Reads a little-endian number at an offset that need not be aligned, which is why it copies
// instead of casting the pointer. Bytes 39 30 00 00 give 12345 on any host. Nothing checks the
// range: off + 4 must lie within the array.
quint32 u32At(const QByteArray &a, int off)
{
    quint32 v;
    std::memcpy(&v, a.constData() + off, 4);
    return qFromLittleEndian(v);
}

// The inverse of u32At: 7 becomes 07 00 00 00 whatever the host's byte order. Tests use it for
// record indexes, block numbers and request numbers in payloads.
QByteArray le32(quint32 v)
{
    QByteArray a(4, '\0');
    qToLittleEndian(v, a.data());
    return a;
}

// A file that cannot be opened gives the same empty list as an empty file, so a test that cares
// about the difference asks QFile::exists. Skipping empty parts removes the piece after the last
// newline; spaces at the end of a line stay, and the trace test compares them.
QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A reply whose payload is "tag" followed by the request's first four payload bytes.
UdpResponder::Handler echoing(char tag)
{
    return [tag](const QByteArray &req, QByteArray *reply) {
        *reply = replyWith(0, QByteArray(1, tag) + req.mid(10, 4));
        return true;
    };
}

UdpResponder::Handler silent()
{
    return [](const QByteArray &, QByteArray *) { return false; };
}

// A reply as hubs send it: magic, length field (-1: the datagram's size), byte 6, status.
QByteArray hubReply(const char *magic, int command, quint8 status, const QByteArray &payload, int length = -1)
{
    // The length field is little-endian in bytes 4 and 5: a 136-byte payload makes 146 bytes,
    // stored as 92 00. Only a negative length asks for the real size, so passing 0 really sends a
    // zero field. Bytes 7 and 8 stay zero. Passing a length that differs from the size is how the
    // routing rows build a badly framed datagram.
    QByteArray r(10, '\0');
    r.replace(0, 4, QByteArray(magic, 4));
    const int size = 10 + payload.size();
    const int field = length < 0 ? size : length;
    r[4] = char(field & 0xFF);
    r[5] = char(field >> 8);
    r[6] = char(command);
    r[9] = char(status);
    return r + payload;
}

// A command code no hub command has: its answer may have any size, so the tests of the
// exchange's own mechanics (routing by sender, time-outs, the trace) need no real block.
constexpr quint8 kProbe = 0x70;

// Four index bytes and 96 filler bytes make the 100 bytes of a timing record. The index has to be
// right, because the routing rule compares it with the one the pending read asked for.
QByteArray timingPayload(quint32 index) { return le32(index) + QByteArray(96, '\x11'); }

// Ways a hub's reply goes wrong.
enum class Fault { None, Refused, Truncated, HeaderOnly, ShorterThanHeader, Empty, Longer, Oversized };

// A good reply (status byte 0) spoiled by fault.
QByteArray spoiled(QByteArray good, Fault fault)
{
    // Expects a whole reply with its 10-byte header, since Refused writes byte 9. The length field
    // is left as it was, so on the wire each cut or lengthened reply disagrees with its own size.
    // Truncated still leaves a header and some payload: a 146-byte status becomes 110 bytes, a
    // 106-byte configuration 70.
    switch (fault) {
    case Fault::None: return good;
    case Fault::Refused: good[9] = 1; return good;
    case Fault::Truncated: return good.left(good.size() - 36);
    case Fault::HeaderOnly: return good.left(10);
    case Fault::ShorterThanHeader: return good.left(3);
    case Fault::Empty: return QByteArray();
    case Fault::Longer: return good + QByteArray(8, '\x22');
    case Fault::Oversized: return good + QByteArray(1200, '\x22');
    }
    return good;
}

}  // namespace

class TestProtocol : public QObject
{
    Q_OBJECT
private slots:
    // The hubs' time-outs and pauses a fifth as long: every late reply stays as late against
    // its time-out as in the field.
    void init() { TimingPolicy::SetScale(TestEnv::kTimingScale); }
    // Qt Test runs this after each test and each data row, also after a failed check has returned
    // early. The trace, the clock source and the timing policy are process-wide, and some tests
    // leave them changed on purpose: the midnight test keeps its clock and the trace test leaves
    // tracing on, both relying on this reset.
    void cleanup()
    {
        PacketTrace::SetTrace(false, QString());
        Clock::setMsOfDaySource({});
        TimingPolicy::Reset();
    }

    // ---- pure parts ------------------------------------------------------------------------

    void requestBytes_data()
    {
        QTest::addColumn<QByteArray>("built");
        QTest::addColumn<QByteArray>("expected");
        // Bytes 4 and 5 hold the total size, low byte first, and byte 6 holds the command. A
        // request without payload is 10 bytes long, hence 0A 00; the timing read adds a four-byte
        // index and becomes 0E 00.
        QTest::newRow("discover") << HubCommands::BuildDiscover() << hex("245A4F510A00FF000000");
        QTest::newRow("get status") << HubCommands::BuildGetStatus() << hex("245A4F510A0003000000");
        QTest::newRow("get config") << HubCommands::BuildGetConfig() << hex("245A4F510A0002000000");
        QTest::newRow("release") << HubCommands::BuildRelease() << hex("245A4F510A0014000000");
        QTest::newRow("base info") << HubCommands::BuildGetBaseInfo() << hex("245A4F510A0019000000");
        QTest::newRow("get timing 2") << HubCommands::BuildGetTiming(2) << hex("245A4F510E000B00000002000000");
        // The count 0x0123 travels low byte first as 23 01, followed by 02 00 and two zero bytes.
        // With the header that makes 16 bytes, the 10 00 in the length field.
        QTest::newRow("fw begin") << HubCommands::BuildFwBegin(0x0123, 2)
                                  << hex("245A4F5110003200000023010200" "0000");
        // The argument sits two bytes into the payload, where the firmware start has its second
        // number, and the two bytes in front of it are zero.
        QTest::newRow("reboot") << HubCommands::BuildReboot(3) << hex("245A4F511000340000000000" "0300" "0000");
    }
    void requestBytes()
    {
        QFETCH(QByteArray, built);
        QFETCH(QByteArray, expected);
        // Compared as spaced hex text, so a failure prints readable bytes that can be matched
        // against the rows.
        QCOMPARE(built.toHex(' '), expected.toHex(' '));
    }

    void levelConversion_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("wire");
        // These figures are level * 255 / 25 with the fraction dropped. Level 23 gives 234.6 and
        // is sent as 234, which is the row that tells cutting from rounding. The way back cannot
        // simply cut as well: 234 * 25 / 255 is 22.9, and the test wants 23.
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("1") << 1 << 10;
        QTest::newRow("5") << 5 << 51;
        QTest::newRow("22") << 22 << 224;
        QTest::newRow("23") << 23 << 234;
        QTest::newRow("25") << 25 << 255;
    }
    void levelConversion()
    {
        QFETCH(int, level);
        QFETCH(int, wire);
        QCOMPARE(int(HubCommands::LevelToWire(level)), wire);
        QCOMPARE(HubCommands::LevelFromWire(quint8(wire)), level);
    }

    // Every level the operator can set reads back as itself, and a level byte held by the hub
    // goes back as it came unless the level it reads as was changed: all 26 levels against
    // all 256 bytes a hub may hold.
    void heldLevelsGoBackAsTheyCame()
    {
        for (int level = 0; level <= 25; ++level)
            QCOMPARE(HubCommands::LevelFromWire(HubCommands::LevelToWire(level)), level);
        // The 26 levels can produce at most 26 different bytes, so at least 230 of the bytes tried
        // here are the code of no level. Without the held record such a byte would be replaced by
        // the nearest level's code as soon as the record was written back unedited.
        for (int byte = 0; byte <= 255; ++byte) {
            TimingWire held;
            held.clear();
            held.setIndex(1);
            held.setLevel(2, quint8(byte));
            const int readAs = HubCommands::LevelFromWire(quint8(byte));
            QVERIFY(readAs >= 0 && readAs <= 25);
            for (int level = 0; level <= 25; ++level) {
                // Converted afresh for each level, so an edit from the previous pass cannot leak
                // into this one.
                TimingRecord system = HubCommands::TimingFromWire(held);
                system.setLevel(2, quint8(level));
                const TimingWire wire = HubCommands::TimingToWire(system, &held);
                // With a held byte of 10, which reads as level 1, setting level 1 must send 10
                // again, while setting level 5 must send 51. The comparison is made in levels, so
                // an operator who picks the value already shown changes nothing on the hub.
                const int expected = level == readAs ? byte : HubCommands::LevelToWire(level);
                QVERIFY2(wire.level(2) == expected, qPrintable(QStringLiteral("byte %1, level %2: sent %3")
                                                                   .arg(byte).arg(level).arg(wire.level(2))));
                // The neighbouring level was not edited and has to stay at the held 0, which shows
                // that held values are kept field by field and not for the record as a whole.
                QCOMPARE(wire.level(0), quint8(0));
            }
        }
    }

    // Times beyond what 32 bits of ns hold (from 4.29 s up to the hub's longest, 2^32 - 1 units
    // of 100 ns) read as they are; untouched, they go back as the hub's own units, and an
    // edited one is converted as usual.
    void heldTimesGoBackAsTheyCame()
    {
        TimingWire held;
        held.clear();
        held.setIndex(2);
        // The largest count the hub's field can hold: 4294967295 units of 100 ns are 429496729500
        // ns, about 429.5 s. A 32-bit nanosecond value ends at about 4.29 s, so the program's
        // record needs 64 bits here. The phase below, 50,000,000 units or 5 s, is also past that
        // limit.
        held.setPeriod(0, 0xFFFFFFFFu);
        held.setExposure(0, 12345);
        held.setPhase(3, 50000000u);
        // The bytes after the last known field get a recognisable pattern, so the whole-record
        // comparison below also proves that a conversion there and back carries them unchanged.
        std::memset(held.bytes + TimingRecord::UNUSED, 0xA5, TIMING_RECORD_SIZE - TimingRecord::UNUSED);
        TimingRecord system = HubCommands::TimingFromWire(held);
        QCOMPARE(system.period(0), Q_INT64_C(429496729500));
        QCOMPARE(system.phase(3), Q_INT64_C(5000000000));
        QCOMPARE(system.exposure(0), Q_INT64_C(1234500));
        TimingWire wire = HubCommands::TimingToWire(system, &held);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(wire.bytes), TIMING_RECORD_SIZE).toHex(),
                 QByteArray(reinterpret_cast<const char *>(held.bytes), TIMING_RECORD_SIZE).toHex());
        // Editing one time converts that field only: 1400 ns become 14 units. The period beside it
        // must still be the hub's own figure, and the next check confirms it.
        system.setExposure(0, 1400);
        wire = HubCommands::TimingToWire(system, &held);
        QCOMPARE(wire.exposure(0), 14u);
        QCOMPARE(wire.period(0), 0xFFFFFFFFu);
        // Without a held record there is nothing to prefer, so the value is divided by 100 in the
        // usual way. The longest period still comes out exactly, because its nanosecond value is a
        // whole number of units.
        QCOMPARE(HubCommands::TimingToWire(system, nullptr).period(0), 0xFFFFFFFFu);
        // the program's record holds what a hub can hold, no more and nothing below zero
        system.setPeriod(1, TimingRecord::MAX_TIME_NS + 100);
        // The setters do the limiting, so a record cannot hold a time outside the range. One unit
        // above the maximum is pulled back to it, and a negative phase becomes 0. The last check
        // ties the limit to the wire: MAX_TIME_NS converts to the largest 32-bit count and does
        // not wrap to a small one.
        system.setPhase(1, -5);
        QCOMPARE(system.period(1), TimingRecord::MAX_TIME_NS);
        QCOMPARE(system.phase(1), Q_INT64_C(0));
        QCOMPARE(HubCommands::TimingToWire(system, nullptr).period(1), 0xFFFFFFFFu);
    }

    void parseIPv4_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("address");
        // Failure is reported in the result itself, as the number that FormatIPv4 prints as
        // 255.255.255.255. Zero is a valid result, as the "zeros" row shows, so callers must not
        // test for 0.
        const quint32 bad = 0xFFFFFFFFu;
        // The first part lands in the highest byte: 192, 168, 1, 20 are C0, A8, 01, 14. Once the
        // fourth number is complete, whatever follows is ignored, as the bracket and the fifth
        // part show. Within the four parts the parser is strict: a sign, an empty part, letters or
        // 256 fail the whole text.
        QTest::newRow("plain") << "192.168.1.20" << 0xC0A80114u;
        QTest::newRow("bracket") << "192.168.1.20]" << 0xC0A80114u;
        QTest::newRow("fifth part ignored") << "192.168.1.20.99" << 0xC0A80114u;
        QTest::newRow("zeros") << "0.0.0.0" << 0u;
        QTest::newRow("loopback") << "127.0.0.2" << 0x7F000002u;
        QTest::newRow("three parts") << "192.168.1" << bad;
        QTest::newRow("256") << "192.168.1.256" << bad;
        QTest::newRow("letters") << "a.b.c.d" << bad;
        QTest::newRow("empty part") << "192..1.2" << bad;
        QTest::newRow("empty") << "" << bad;
        QTest::newRow("sign") << "+1.2.3.4" << bad;
        QTest::newRow("too long") << QString(256, QLatin1Char('1')) << bad;
    }
    void parseIPv4()
    {
        QFETCH(QString, text);
        QFETCH(quint32, address);
        QCOMPARE(ParseIPv4(text), address);
    }

    void formatIPv4()
    {
        QCOMPARE(FormatIPv4(0xC0A8000Au), QStringLiteral("192.168.0.10"));
        QCOMPARE(FormatIPv4(0u), QStringLiteral("0.0.0.0"));
        // Sixteen bytes are exactly enough for the longest address, 15 characters and the
        // terminator.
        char buffer[16];
        FormatIPv4(0xFFFFFFFFu, buffer, sizeof buffer);
        QCOMPARE(QByteArray(buffer), QByteArray("255.255.255.255"));
        // The full text has 12 characters. Eight bytes leave room for seven and the terminator, so
        // the text stops after "192.168".
        char small[8];
        FormatIPv4(0xC0A8000Au, small, sizeof small);  // cut, still terminated
        QCOMPARE(QByteArray(small), QByteArray("192.168"));
    }

    void formatSerial_data()
    {
        QTest::addColumn<quint32>("serial");
        QTest::addColumn<QString>("text");
        // The eight digits are the serial modulo 100,000,000, padded with zeros and split in two.
        // For 4294967295 the remainder is 94967295, printed as 9496-7295, so serials that differ
        // by a multiple of 10^8 print alike.
        QTest::newRow("12345678") << 12345678u << "H1-1234-5678";
        QTest::newRow("5") << 5u << "H1-0000-0005";
        QTest::newRow("wraps above 10^8") << 4294967295u << "H1-9496-7295";
    }
    void formatSerial()
    {
        QFETCH(quint32, serial);
        QFETCH(QString, text);
        QCOMPARE(FormatSerial(serial), text);
    }

    void timingUnits()
    {
        TimingRecord r;
        r.clear();
        r.setIndex(3);
        // Nanoseconds become units of 100 ns with the remainder dropped: 1234567 gives 12345, 99
        // gives 0 and 500 gives 5.
        r.setPeriod(0, 1234567);
        r.setExposure(0, 99);
        r.setPhase(3, 500);
        r.bytes[56] = 25;  // presets travel unconverted
        r.bytes[90] = 0x5A;
        const TimingWire w = HubCommands::TimingToWire(r);
        QCOMPARE(HubBytes::u32(w.bytes, 0), 3u);
        QCOMPARE(HubBytes::u32(w.bytes, 4), 12345u);
        QCOMPARE(HubBytes::u32(w.bytes, 8), 0u);
        // Four slots of 12 bytes follow the index at offset 4, each holding period, exposure and
        // phase. Slot 3 starts 36 bytes further on and its phase is 8 bytes into it, at offset 48.
        QCOMPARE(HubBytes::u32(w.bytes, 4 + 36 + 8), 5u);
        QCOMPARE(int(w.bytes[56]), 25);
        QCOMPARE(int(w.bytes[90]), 0x5A);
        // The way back multiplies by 100, so the 67 ns cut off earlier are gone. This loss is why
        // writes of a record read from a hub pass the held wire form along.
        QCOMPARE(HubCommands::TimingFromWire(w).period(0), 1234500u);
    }

    // ---- commands against a hub stand-in ---------------------------------------------------

    void writeTimingGoldenBytes()
    {
        UdpResponder hub("127.0.0.2", [](const QByteArray &, QByteArray *reply) {
            *reply = replyWith(0);
            return true;
        });
        QVERIFY(hub.ok());
        TimingRecord records[5];
        // The array is indexed by record number and each record also carries that number. The
        // zeroed remainder makes the unedited fields predictable in the bytes checked below.
        for (int i = 0; i < 5; ++i) {
            records[i].clear();
            records[i].setIndex(quint32(i));
        }
        records[0].setPeriod(0, 1234567);
        records[0].setExposure(0, 99);
        records[1].setLevel(0, 1);
        records[1].setLevel(1, 25);
        records[1].setLevel(2, 5);
        // WriteTiming converts to the hub's units for sending. This copy proves that it works on
        // its own data: had it converted in place, the caller's 1234567 ns would have turned into
        // 12345.
        const TimingRecord before = records[0];
        QCOMPARE(HubRequests::WriteTiming(hubAt("127.0.0.2"), records), 0);
        QVERIFY(std::memcmp(before.bytes, records[0].bytes, 100) == 0);

        const auto got = hub.requests();
        QCOMPARE(int(got.size()), 1);
        const QByteArray req = got[0];
        // A header of 10 bytes and five records of 100 bytes make 510, or 0x01FE, which the length
        // field shows as FE 01. One request carries all five records.
        QCOMPARE(req.size(), 510);
        QCOMPARE(req.left(10).toHex(' '), hex("245A4F51FE010A000000").toHex(' '));
        // Offset 14 is the header plus record 0's index. 12345 is 0x3039, so it travels as 39 30
        // 00 00.
        QCOMPARE(req.mid(14, 4).toHex(' '), hex("39300000").toHex(' '));  // 12,345
        QCOMPARE(u32At(req, 18), 0u);                                      // 99 ns -> 0
        QCOMPARE(u32At(req, 110), 1u);                                     // record 1 index
        // Record 1 begins at 110, and its level bytes start 52 bytes in, after the index and the
        // four 12-byte slots. Levels 1, 25 and 5 are sent as 10, 255 and 51.
        QCOMPARE(req.mid(110 + 52, 3).toHex(' '), hex("0AFF33").toHex(' '));
    }

    void readTimingStoresNanoseconds()
    {
        // The payload's index must be the 2 that the read asks for, since a record with another
        // index is dropped as stale. The period of 100 units has to come back as 10000 ns, and the
        // bytes 10, 255 and 51 as levels 1, 25 and 5.
        UdpResponder hub("127.0.0.2", [](const QByteArray &, QByteArray *reply) {
            QByteArray payload(100, '\0');
            payload.replace(0, 4, le32(2));
            payload.replace(4, 4, le32(100));
            payload[52] = char(10);
            payload[53] = char(255);
            payload[54] = char(51);
            *reply = replyWith(0, payload);
            return true;
        });
        TimingRecord r;
        r.clear();
        QCOMPARE(HubRequests::ReadTiming(hubAt("127.0.0.2"), 2, r), 0);
        QCOMPARE(hub.requests().at(0).toHex(' '), hex("245A4F510E000B00000002000000").toHex(' '));
        QCOMPARE(r.index(), 2u);
        QCOMPARE(r.period(0), 10000u);
        QCOMPARE(int(r.level(0)), 1);  // 10 is what level 1 is sent as
        QCOMPARE(int(r.level(1)), 25);
        QCOMPARE(int(r.level(2)), 5);
    }

    void setNameGoldenBytes()
    {
        UdpResponder hub("127.0.0.2", [](const QByteArray &, QByteArray *reply) {
            *reply = replyWith(7);  // the status byte is not examined for a rename
            return true;
        });
        // The name field is 64 bytes wide, so 70 characters are cut to the first 64 and fill it
        // with no terminator. The five characters of the second name are followed by 59 zero
        // bytes, which keeps both requests at 74 bytes.
        const QString longName = QStringLiteral("0123456789").repeated(7);  // 70 characters
        QCOMPARE(HubRequests::SetName(hubAt("127.0.0.2"), longName), 0);
        QCOMPARE(HubRequests::SetName(hubAt("127.0.0.2"), QStringLiteral("Rig 3")), 0);
        const auto got = hub.requests();
        QCOMPARE(int(got.size()), 2);
        QCOMPARE(got[0].size(), 74);
        QCOMPARE(got[0].left(10).toHex(' '), hex("245A4F514A0016000000").toHex(' '));
        QCOMPARE(got[0].mid(10), longName.left(64).toLatin1());
        QCOMPARE(got[1].mid(10), QByteArray("Rig 3") + QByteArray(59, '\0'));
    }

    void fwWriteBlockPadsAndChecksEcho()
    {
        // Atomic because the hub's handler reads it while the test changes it between the two
        // calls.
        std::atomic<quint32> echo{7};
        UdpResponder hub("127.0.0.2", [&echo](const QByteArray &, QByteArray *reply) {
            *reply = replyWith(0, le32(echo.load()) + QByteArray(2, '\0'));
            return true;
        });
        QByteArray data(100, '\0');
        for (int i = 0; i < 100; ++i)
            data[i] = char(i + 1);
        QCOMPARE(HubRequests::FwWriteBlock(hubAt("127.0.0.2"), 7, data.constData(), 100), 0);
        // From here the hub acknowledges block 6 while block 7 is being written. The routing rule
        // treats such an acknowledgement as stale, so the second call finds no answer of its own
        // and must report 1, although the status byte says success.
        echo = 6;
        QCOMPARE(HubRequests::FwWriteBlock(hubAt("127.0.0.2"), 7, data.constData(), 100), 1);
        const QByteArray req = hub.requests().at(0);
        // The size does not depend on the data: 10 header bytes, 4 for the block number and 256
        // for the block, 270 or 0x010E in all. The 100 bytes given are followed by 156 zeros.
        QCOMPARE(req.size(), 270);
        QCOMPARE(req.left(14).toHex(' '), hex("245A4F510E013300000007000000").toHex(' '));
        QCOMPARE(req.mid(14, 100), data);
        QCOMPARE(req.mid(114), QByteArray(156, '\0'));
    }

    void statusReplies()
    {
        // Rack hub: payload bytes 0 to 135 verbatim. Twelve-port hub: slot 4 rebuilt from the
        // two big-endian battery records at payload 112 and 128.
        QByteArray payload(144, '\0');
        // Consecutive values make a shifted or swapped copy of these bytes show up in the
        // comparison.
        for (int i = 0; i < 112; ++i)
            payload[i] = char(i);
        // Each battery record is 16 bytes with its numbers high byte first, two records after the
        // 112 port bytes, 144 in all. The bytes of the two records differ, so the expected slot
        // shows which record a value was taken from.
        const QByteArray rec0 = hex("1234" "55" "0BB8" "3A98" "FF38" "1E" "000000000000");
        const QByteArray rec1 = hex("2000" "10" "0100" "3000" "0064" "21" "000000000000");
        payload.replace(112, 16, rec0);
        payload.replace(128, 16, rec1);
        UdpResponder twelve("127.0.0.3", [&payload](const QByteArray &, QByteArray *reply) {
            *reply = replyWith(0, payload);
            return true;
        });
        UdpResponder rack("127.0.0.2", [&payload](const QByteArray &, QByteArray *reply) {
            *reply = replyWith(0, payload.left(136));
            return true;
        });

        StatusBlock s;
        s.clear();
        QCOMPARE(HubRequests::ReadStatus(hubAt("127.0.0.2"), s), 0);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(s.bytes), 136), payload.left(136));

        s.clear();
        // Kind 20 makes the reply decode as a twelve-port status: bytes 0 to 111 are copied as
        // they are and the rest is rebuilt.
        QCOMPARE(HubRequests::ReadStatus(hubAt("127.0.0.3", 20), s), 0);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(s.bytes), 112), payload.left(112));
        const QByteArray slot4(reinterpret_cast<const char *>(s.bytes) + 112, 21);
        // The rebuilt slot pairs the two records field by field and turns the 16-bit numbers low
        // byte first. 1234 of the first record and 2000 of the second become 34 12 00 20, and the
        // single bytes 55 and 10 follow side by side.
        QCOMPARE(slot4.toHex(' '), hex("1F" "3412" "0020" "5510" "B80B" "0001" "983A" "0030"
                                       "38FF" "6400" "1E21").toHex(' '));

        // A twelve-port hub that sends the short status: its ports count, its battery entry
        // stays empty (no battery shown) instead of the read failing.
        std::memset(s.bytes, 0x77, sizeof s.bytes);
        QCOMPARE(HubRequests::ReadStatus(hubAt("127.0.0.2", 20), s), 0);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(s.bytes), 112), payload.left(112));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(s.bytes) + 112, 24), QByteArray(24, '\0'));
        QVERIFY(!ModuleStatus::DecodeTwelve(s).battery);
    }

    // Refused, truncated and empty replies fail the decoders and leave the block as it was;
    // each block kind gets its own reply shape, so a row tests the decoder and nothing else.
    void badRepliesLeaveBlocksAlone_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("decoded");
        QTest::newRow("accepted") << int(Fault::None) << true;
        QTest::newRow("refused") << int(Fault::Refused) << false;
        QTest::newRow("truncated payload") << int(Fault::Truncated) << false;
        QTest::newRow("header only") << int(Fault::HeaderOnly) << false;
        QTest::newRow("shorter than header") << int(Fault::ShorterThanHeader) << false;
        QTest::newRow("empty datagram") << int(Fault::Empty) << false;
        QTest::newRow("longer than the block") << int(Fault::Longer) << true;  // the exchange's capacity limits it
    }
    void badRepliesLeaveBlocksAlone()
    {
        QFETCH(int, fault);
        QFETCH(bool, decoded);
        // The blocks start out as 0x77, while the replies carry 0x11 and a lengthened one ends in
        // 0x22. A single byte written by a failing decoder is therefore enough to make this false.
        const auto marked = [](const quint8 *p, int n) { return std::all_of(p, p + n, [](quint8 b) { return b == 0x77; }); };
        const Fault f = Fault(fault);

        StatusBlock s;
        std::memset(s.bytes, 0x77, sizeof s.bytes);
        // The second argument is the hub's kind: 0 reads the plain 136-byte status, 20 the
        // 144-byte one with battery records. Both end in the same block of 136 bytes, so both are
        // checked over that length.
        QCOMPARE(HubCommands::DecodeStatusReply(spoiled(replyWith(0, QByteArray(136, '\x11')), f), 0, s), decoded);
        QCOMPARE(marked(s.bytes, 136), !decoded);

        StatusBlock twelve;
        std::memset(twelve.bytes, 0x77, sizeof twelve.bytes);
        QCOMPARE(HubCommands::DecodeStatusReply(spoiled(replyWith(0, QByteArray(144, '\x11')), f), 20, twelve), decoded);
        QCOMPARE(marked(twelve.bytes, 136), !decoded);

        ConfigBlock c;
        std::memset(c.bytes, 0x77, sizeof c.bytes);
        QCOMPARE(HubCommands::DecodeConfigReply(spoiled(replyWith(0, QByteArray(96, '\x11')), f), c), decoded);
        QCOMPARE(marked(c.bytes, 96), !decoded);

        TimingWire t;
        std::memset(t.bytes, 0x77, sizeof t.bytes);
        QCOMPARE(HubCommands::DecodeTimingWire(spoiled(replyWith(0, timingPayload(1)), f), t), decoded);
        QCOMPARE(marked(t.bytes, 100), !decoded);
        // Spot checks that an accepted reply was copied from the right place: the first status
        // byte, the last configuration byte and the index of the timing record.
        if (decoded) {
            QCOMPARE(int(s.bytes[0]), 0x11);
            QCOMPARE(int(c.bytes[95]), 0x11);
            QCOMPARE(t.index(), 1u);
        }
    }

    // The same faults on the wire, one row per block kind: a spoiled datagram is not the
    // hub's answer, so it is counted, dropped, and the exchange takes the good reply that
    // follows it; a refusal is the hub's answer and ends the exchange at once.
    void badRepliesOnTheWire_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("fault");
        QTest::newRow("status accepted") << int(CMD_GET_STATUS) << int(Fault::None);
        QTest::newRow("status refused") << int(CMD_GET_STATUS) << int(Fault::Refused);
        QTest::newRow("status oversized") << int(CMD_GET_STATUS) << int(Fault::Oversized);
        // The decoder alone accepts this reply, as the test above shows. On the wire its length
        // field still names the shorter size, so it is dropped before any decoder sees it.
        QTest::newRow("status longer") << int(CMD_GET_STATUS) << int(Fault::Longer);
        QTest::newRow("config truncated") << int(CMD_GET_CONFIG) << int(Fault::Truncated);
        QTest::newRow("timing header only") << int(CMD_GET_TIMING) << int(Fault::HeaderOnly);
        QTest::newRow("timing shorter than the header") << int(CMD_GET_TIMING) << int(Fault::ShorterThanHeader);
    }
    void badRepliesOnTheWire()
    {
        QFETCH(int, command);
        QFETCH(int, fault);
        const QByteArray payload = command == CMD_GET_STATUS ? QByteArray(136, '\x11')
                                   : command == CMD_GET_CONFIG ? QByteArray(96, '\x11')
                                                               : timingPayload(1);
        QByteArray good = replyWith(0, payload);
        // With the command in byte 6 the routing rule can tell by name that the datagram answers
        // this request, so only the spoiled part decides the outcome.
        good[6] = char(command);
        const QByteArray bad = spoiled(good, Fault(fault));
        const bool answer = Fault(fault) == Fault::None || Fault(fault) == Fault::Refused;
        std::atomic<int> requests{0};
        // A plain listener is used because its handler sends for itself and can answer one request
        // with two datagrams. The spoiled one goes first, so the exchange has to meet it before
        // the good one.
        UdpListener hub(ip("127.0.0.2"), 8887, [&](int fd, const QByteArray &, quint32 from, quint16 port) {
            ++requests;
            sendTo(fd, bad, from, port);
            if (!answer)
                sendTo(fd, good, from, port);
        });
        const quint64 droppedBefore = HubLink::instance()->dropped().total();
        StatusBlock s;
        std::memset(s.bytes, 0x77, sizeof s.bytes);
        ConfigBlock c;
        std::memset(c.bytes, 0x77, sizeof c.bytes);
        TimingWire t;
        std::memset(t.bytes, 0x77, sizeof t.bytes);
        const HubInfo h = hubAt("127.0.0.2");
        const int rc = command == CMD_GET_STATUS ? HubRequests::ReadStatus(h, s)
                       : command == CMD_GET_CONFIG ? HubRequests::ReadConfig(h, c)
                                                   : HubRequests::ReadTimingWire(h, 1, t);
        const bool refused = Fault(fault) == Fault::Refused;
        QCOMPARE(rc, refused ? 1 : 0);
        // The counter must rise by exactly one for a spoiled datagram and stay put for a reply the
        // exchange took, a refusal included. The next check shows that the drop did not cause the
        // request to be sent again.
        QCOMPARE(HubLink::instance()->dropped().total() - droppedBefore, quint64(answer ? 0 : 1));
        QCOMPARE(requests.load(), 1);
        const auto read = [&]() -> QByteArray {
            if (command == CMD_GET_STATUS)
                return QByteArray(reinterpret_cast<const char *>(s.bytes), 136);
            if (command == CMD_GET_CONFIG)
                return QByteArray(reinterpret_cast<const char *>(c.bytes), 96);
            return QByteArray(reinterpret_cast<const char *>(t.bytes), 100);
        };
        // After a refusal the block must still hold its 0x77 filler. In the other rows it holds
        // the good payload, also where a spoiled datagram came first.
        QCOMPARE(read(), refused ? QByteArray(read().size(), '\x77') : payload);
    }

    // Scaled, the policy keeps every figure in the ratio the hubs' own figures have, and the
    // refresh timer's period (whole ticks) scales with it.
    void scaledPolicyKeepsItsRatios_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("field") << 1.0;
        QTest::newRow("half") << 0.5;
        QTest::newRow("tenth") << 0.1;
    }
    void scaledPolicyKeepsItsRatios()
    {
        QFETCH(double, scale);
        TimingPolicy::SetScale(scale);
        // Scaled figures are whole milliseconds, so a difference of up to 1 ms from the exact
        // product is allowed.
        const auto near = [scale](int got, int field) { return qAbs(got - field * scale) <= 1.0; };
        const struct
        {
            quint8 command;
            int field;
        } timeouts[] = {{CMD_SET_CONFIG, 2000}, {CMD_GET_CONFIG, 2000}, {CMD_GET_STATUS, 3000},
                        {CMD_SET_TIMING, 2000}, {CMD_GET_TIMING, 2000}, {CMD_SET_NAME, 2000},
                        {CMD_GET_BASE_INFO, 1500}, {CMD_FW_BEGIN, 1000}, {CMD_FW_DATA, 1000},
                        {CMD_REBOOT, 1000}};
        for (const auto &t : timeouts) {
            QVERIFY2(near(TimingPolicy::TimeoutMs(t.command), t.field), qPrintable(QString::number(t.command)));
            // The pause after a write has to stay shorter than any command's time-out at each
            // scale; at a tenth that is about 20 ms against 100 ms for the shortest.
            QVERIFY(TimingPolicy::AfterWriteMs() < TimingPolicy::TimeoutMs(t.command));
        }
        QCOMPARE(TimingPolicy::TimeoutMs(CMD_RELEASE), 0);
        QVERIFY(near(TimingPolicy::AfterWriteMs(), 200));
        QVERIFY(near(TimingPolicy::DiscoveryWindowMs(), 1500));
        QVERIFY(near(TimingPolicy::RediscoverDelayMs(), 3000));
        QVERIFY(near(TimingPolicy::PulseGapMs(), 300));
        // A broadcast that names no window listens longer than discovery does, and the writer
        // looks at its queue many times within the pause after one write.
        QVERIFY(near(TimingPolicy::BroadcastWindowMs(), 2000));
        QVERIFY(TimingPolicy::BroadcastWindowMs() > TimingPolicy::DiscoveryWindowMs());
        // 3000 ms of 200-ms ticks: the refresh timer reads every 16 ticks, 3.2 s in the field.
        const int tick = TimingPolicy::RefreshTickMs();
        QVERIFY(near(tick, 200));
        RefreshTimer refresh;
        refresh.Start(TimingPolicy::RefreshPeriodMs());
        QCOMPARE(refresh.PeriodMs(), 16 * tick);
        refresh.Stop();
        QVERIFY(refresh.PeriodMs() > TimingPolicy::TimeoutMs(CMD_GET_STATUS));  // a read fits in a period

        // A period set by hand is returned as given and is not multiplied by the scale: 600000
        // comes back in the half and tenth rows too. Reset then drops both this setting and the
        // scale, which the remaining checks confirm against the field's figures.
        TimingPolicy::SetRefreshPeriodMs(600000);
        QCOMPARE(TimingPolicy::RefreshPeriodMs(), 600000);
        TimingPolicy::Reset();
        QCOMPARE(TimingPolicy::Scale(), 1.0);
        QCOMPARE(TimingPolicy::RefreshPeriodMs(), 3000);
        QCOMPARE(TimingPolicy::TimeoutMs(CMD_GET_STATUS), 3000);
        QCOMPARE(TimingPolicy::BroadcastWindowMs(), 2000);
    }

    // A broadcast whose caller names no window listens for the policy's window, scaled with
    // the rest, and no longer.
    void broadcastWithoutWindowListensForThePolicysWindow()
    {
        QCOMPARE(TimingPolicy::Scale(), TestEnv::kTimingScale);
        const QByteArray request = HubCommands::BuildDiscover();
        // One slot for each possible reply, with a matching entry in sources, so the call has room
        // for the largest number of replies it is told to collect.
        QByteArray area(DISCOVERY_MAX_REPLIES * DISCOVERY_SLOT_SIZE, '\0');
        ReplySource sources[DISCOVERY_MAX_REPLIES];
        QElapsedTimer timer;
        timer.start();
        BlockingExchange::BroadcastAll(request.constData(), request.size(), area.data(), DISCOVERY_SLOT_SIZE, sources,
                                 DISCOVERY_MAX_REPLIES, HUB_PORT, 0, LOCAL_PORT, 0);
        const qint64 took = timer.elapsed();
        // The lower bound shows that the call listens for the whole scaled window. The upper bound
        // is the unscaled window, so a call that ignored the scale would fail here.
        QVERIFY2(took >= TimingPolicy::BroadcastWindowMs() && took < 2000, qPrintable(QString::number(took)));
    }

    // Under the scale the suites use, a reply that comes twice the command's time-out late
    // still fails the command and is dropped, and one that comes in a quarter of it is taken:
    // the scaled figures are the ones the exchanges wait for, command by command.
    void scaledPolicyKeepsLateRepliesLate_data()
    {
        QTest::addColumn<int>("command");
        QTest::newRow("status") << int(CMD_GET_STATUS);
        QTest::newRow("configuration") << int(CMD_GET_CONFIG);
        QTest::newRow("timing record") << int(CMD_GET_TIMING);
        QTest::newRow("base information") << int(CMD_GET_BASE_INFO);
        QTest::newRow("configuration write") << int(CMD_SET_CONFIG);
        QTest::newRow("rename") << int(CMD_SET_NAME);
        QTest::newRow("firmware block") << int(CMD_FW_DATA);
    }
    void scaledPolicyKeepsLateRepliesLate()
    {
        QFETCH(int, command);
        QCOMPARE(TimingPolicy::Scale(), TestEnv::kTimingScale);
        const int timeoutMs = TimingPolicy::TimeoutMs(quint8(command));
        std::atomic<int> seen{0};
        std::atomic<bool> lateGone{false};
        // The handler is slow only for the first request. At a fifth of the field's figures a
        // status time-out is 600 ms, so the first reply leaves after 1200 ms and the next one
        // after 150 ms.
        UdpResponder hub("127.0.0.2", [&seen, &lateGone, timeoutMs](const QByteArray &req, QByteArray *reply) {
            const quint8 cmd = quint8(req[6]);
            const bool first = seen++ == 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(first ? 2 * timeoutMs : timeoutMs / 4));
            lateGone = true;
            // Each read gets a payload of the size its decoder expects, and a timing record or
            // firmware block also gets its own number echoed. Configuration write and rename leave
            // the payload empty, as a bare acknowledgement.
            QByteArray payload;
            if (cmd == CMD_GET_STATUS)
                payload = QByteArray(136, '\x33');
            else if (cmd == CMD_GET_CONFIG)
                payload = QByteArray(96, '\x33');
            else if (cmd == CMD_GET_TIMING)
                payload = req.mid(10, 4) + QByteArray(96, '\x33');
            else if (cmd == CMD_GET_BASE_INFO)
                payload = QByteArray(32, '\x33');
            else if (cmd == CMD_FW_DATA)
                payload = req.mid(10, 4) + QByteArray(2, '\0');
            *reply = hubReply("*ZOQ", cmd, 0, payload);
            return true;
        });
        const HubInfo h = hubAt("127.0.0.2");
        const auto run = [&]() {
            StatusBlock s;
            ConfigBlock c;
            // The configuration is cleared because one of the commands sends it; the other blocks
            // are only read into.
            c.clear();
            TimingWire t;
            int mode = 0;
            quint32 a = 0, b = 0;
            switch (command) {
            case CMD_GET_STATUS: return HubRequests::ReadStatus(h, s);
            case CMD_GET_CONFIG: return HubRequests::ReadConfig(h, c);
            case CMD_GET_TIMING: return HubRequests::ReadTimingWire(h, 1, t);
            case CMD_GET_BASE_INFO: return HubRequests::ReadBaseInfo(h, mode, a, b);
            case CMD_SET_CONFIG: return HubRequests::WriteConfig(h, c, false);
            case CMD_SET_NAME: return HubRequests::SetName(h, QStringLiteral("Rig"));
            default: return HubRequests::FwWriteBlock(h, 7, "abc", 3);
            }
        };
        const quint64 droppedBefore = HubLink::instance()->dropped().total();
        QCOMPARE(run(), 1);  // late
        // The second run must not start before the late reply is out. Both runs ask for the same
        // thing, so a late answer arriving while the second waits could not be told from its own.
        // The flag is set just before the reply is sent, which is why a short pause follows.
        QTRY_VERIFY(lateGone.load());
        QThread::msleep(20);  // its reply reaches the program's socket while nobody waits
        QCOMPARE(run(), 0);   // in time, and not the late reply taken for its own
        QCOMPARE(HubLink::instance()->dropped().total(), droppedBefore + 1);
        QCOMPARE(int(hub.requests().size()), 2);
    }

    // A hub that never answers: every command that waits for a reply fails and changes
    // nothing; a reboot counts silence as done; a release never waits. The commands run side
    // by side against different silent hubs, none holding up another.
    void silentHubFailsCommands()
    {
        // The result starts at -1, which is neither success nor failure, so a run that stores
        // nothing is noticed. Commands that fill no block leave untouched at true.
        struct Outcome
        {
            const char *name;
            int result = -1;
            bool untouched = true;
        };
        std::vector<Outcome> outcomes;
        std::vector<std::function<void(Outcome &, const HubInfo &)>> runs;
        auto add = [&](const char *name, std::function<void(Outcome &, const HubInfo &)> f) {
            // Both vectors are filled in step, so one number picks a run, its outcome, its address
            // and its hub. All entries are added before the first thread starts; afterwards
            // neither vector may grow, since the threads hold on to its elements.
            outcomes.push_back(Outcome{name});
            runs.push_back(std::move(f));
        };
        auto marked = [](const quint8 *p, int n) { return std::all_of(p, p + n, [](quint8 b) { return b == 0x77; }); };
        add("ReadStatus", [&](Outcome &o, const HubInfo &h) {
            StatusBlock s;
            std::memset(s.bytes, 0x77, 136);
            o.result = HubRequests::ReadStatus(h, s);
            o.untouched = marked(s.bytes, 136);
        });
        add("ReadConfig", [&](Outcome &o, const HubInfo &h) {
            ConfigBlock c;
            std::memset(c.bytes, 0x77, 96);
            o.result = HubRequests::ReadConfig(h, c);
            o.untouched = marked(c.bytes, 96);
        });
        add("ReadTiming", [&](Outcome &o, const HubInfo &h) {
            TimingRecord t;
            std::memset(t.bytes, 0x77, 100);
            o.result = HubRequests::ReadTiming(h, 0, t);
            o.untouched = marked(t.bytes, 100);
        });
        add("ReadBaseInfo", [&](Outcome &o, const HubInfo &h) {
            int mode = 0x77;
            quint32 a = 0x77, b = 0x77;
            o.result = HubRequests::ReadBaseInfo(h, mode, a, b);
            o.untouched = mode == 0x77 && a == 0x77 && b == 0x77;
        });
        add("WriteConfig", [&](Outcome &o, const HubInfo &h) {
            ConfigBlock c;
            c.clear();
            o.result = HubRequests::WriteConfig(h, c, false);
        });
        add("WriteTiming", [&](Outcome &o, const HubInfo &h) {
            TimingRecord t[5];
            for (auto &r : t)
                r.clear();
            o.result = HubRequests::WriteTiming(h, t);
        });
        add("SetName", [&](Outcome &o, const HubInfo &h) { o.result = HubRequests::SetName(h, QStringLiteral("x")); });
        add("FwBegin", [&](Outcome &o, const HubInfo &h) { o.result = HubRequests::FwBegin(h, 4, 1); });
        add("FwWriteBlock", [&](Outcome &o, const HubInfo &h) {
            o.result = HubRequests::FwWriteBlock(h, 0, "abc", 3);
        });
        // A reboot and a release report 0 against a silent hub. Taking the result from 1 lets the
        // loop below expect 1 from every entry.
        add("Reboot", [&](Outcome &o, const HubInfo &h) { o.result = 1 - HubRequests::Reboot(h, 1); });
        add("Release", [&](Outcome &o, const HubInfo &h) { o.result = 1 - HubRequests::Release(h); });

        std::vector<std::unique_ptr<UdpResponder>> hubs;
        std::vector<QByteArray> addresses;
        for (size_t i = 0; i < runs.size(); ++i) {
            addresses.push_back(QByteArray("127.0.0.") + QByteArray::number(int(50 + i)));
            hubs.push_back(std::make_unique<UdpResponder>(addresses.back().constData(), silent()));
        }
        QElapsedTimer timer;
        timer.start();
        // Each thread writes only its own outcome, and the checks come after the joins. A check
        // between start and join could return from the test with threads still running, and
        // destroying a running std::thread ends the process.
        std::vector<std::thread> threads;
        for (size_t i = 0; i < runs.size(); ++i)
            threads.emplace_back([&, i] { runs[i](outcomes[i], hubAt(addresses[i].constData())); });
        for (auto &t : threads)
            t.join();
        for (size_t i = 0; i < outcomes.size(); ++i) {
            QVERIFY2(outcomes[i].result == 1, outcomes[i].name);  // Reboot/Release inverted above
            QVERIFY2(outcomes[i].untouched, outcomes[i].name);
            // One request per command, so a time-out is not followed by a silent second try. For
            // the release this also proves that it was sent at all.
            QVERIFY2(hubs[i]->requests().size() == 1, outcomes[i].name);
        }
        // Sequentially they would take over 17 s of the field's figures; side by side about the
        // longest timeout (3 s). Both scale with the policy.
        QVERIFY2(timer.elapsed() < 12000 * TimingPolicy::Scale(), qPrintable(QString::number(timer.elapsed())));
    }

    void refusedWritesFail()
    {
        UdpResponder hub("127.0.0.2", [](const QByteArray &, QByteArray *reply) {
            *reply = replyWith(3);
            return true;
        });
        ConfigBlock c;
        c.clear();
        QCOMPARE(HubRequests::WriteConfig(hubAt("127.0.0.2"), c, false), 1);
        QCOMPARE(HubRequests::FwBegin(hubAt("127.0.0.2"), 1, 0), 1);
        // An answer with a non-zero status fails the reboot, whereas silence counts as done: a hub
        // that restarts may not reply, but one that refuses says so.
        QCOMPARE(HubRequests::Reboot(hubAt("127.0.0.2"), 0), 1);
        // The configuration write was the first of the three requests: 10 header bytes and a block
        // of 96.
        QCOMPARE(hub.requests().at(0).size(), 106);
    }

    void fwBeginRefusesCountsItCannotSend()
    {
        UdpResponder hub("127.0.0.2", [](const QByteArray &, QByteArray *reply) {
            *reply = replyWith(0);
            return true;
        });
        // The fields are 16 bits wide, and 65536 would keep only its low half. The largest value
        // that fits, 65535, is sent as FF FF below. The single recorded request shows that the
        // refused calls ended before anything went out.
        QCOMPARE(HubRequests::FwBegin(hubAt("127.0.0.2"), 65536, 1), 1);  // would be sent as 0
        QCOMPARE(HubRequests::FwBegin(hubAt("127.0.0.2"), -1, 1), 1);
        QCOMPARE(HubRequests::FwBegin(hubAt("127.0.0.2"), 4, 65536), 1);
        QCOMPARE(HubRequests::FwBegin(hubAt("127.0.0.2"), 65535, 3), 0);
        QCOMPARE(int(hub.requests().size()), 1);
        QCOMPARE(hub.requests().at(0).toHex(' '), hex("245A4F511000320000" "00" "FFFF" "0300" "0000").toHex(' '));
    }

    // ---- which exchange a datagram belongs to ----------------------------------------------

    // The routing rule on bytes alone: byte 6 zero or filled, a discovery window open or just
    // closed, a late reply offered to the same or the next request.
    void routingRule_data()
    {
        using namespace ReplyRouting;
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QByteArray>("pending");  // request of the exchange waiting; empty: none
        QTest::addColumn<bool>("window");
        QTest::addColumn<int>("route");
        QTest::addColumn<int>("reason");
        const QByteArray none;
        const QByteArray status = HubCommands::BuildGetStatus();
        const QByteArray config = HubCommands::BuildGetConfig();
        const QByteArray timing2 = HubCommands::BuildGetTiming(2);
        const QByteArray setConfig = HubCommands::BuildSetConfig(ConfigBlock{});
        const QByteArray block7 = HubCommands::BuildFwData(7, "x", 1);
        const QByteArray statusBytes(136, '\x22');
        // A discovery reply of 98 bytes, a size that differs from the status, configuration,
        // timing and acknowledgement replies in these rows. That difference lets the rule sort it
        // when byte 6 is zero.
        const QByteArray discovery98 = hubReply("*ZOQ", 0, 0, QByteArray(88, 'h'));
        const int ex = int(Route::Exchange), disc = int(Route::Discovery), drop = int(Route::Drop);
        const int ok = int(DropReason::None), unsolicited = int(DropReason::Unsolicited),
                  stale = int(DropReason::Stale), malformed = int(DropReason::Malformed);
        QTest::newRow("status, byte 6 filled, exchange waits") << hubReply("*ZOQ", 3, 0, statusBytes) << status << false << ex << ok;
        // Byte 6 names nothing, so the size decides: 146 bytes fit the waiting status read, and
        // the open discovery window does not take them. The next row is the reverse case, where 98
        // bytes fit no status and go to discovery.
        QTest::newRow("status, byte 6 zero, beside a discovery") << hubReply("*ZOQ", 0, 0, statusBytes) << status << true << ex << ok;
        QTest::newRow("discovery, byte 6 zero, beside an exchange") << discovery98 << status << true << disc << ok;
        QTest::newRow("discovery, byte 6 zero, window just closed") << discovery98 << setConfig << false << drop << unsolicited;
        QTest::newRow("discovery, byte 6 255, window just closed") << hubReply("*ZOQ", 255, 0, QByteArray(88, 'h')) << setConfig
                                                         << false << drop << unsolicited;
        // With a window open and no exchange waiting, a reply of a known command's size must not
        // be listed as a hub. A status or acknowledgement that comes too late would otherwise turn
        // up as a newly found one.
        QTest::newRow("late status, byte 6 zero, never a hub") << hubReply("*ZOQ", 0, 0, statusBytes) << none << true << drop
                                                     << unsolicited;
        QTest::newRow("late acknowledgement, never a hub") << hubReply("*ZOQ", 0, 0, {}) << none << true << drop << unsolicited;
        QTest::newRow("short discovery reply is padded") << hubReply("*ZOQ", 0, 0, "\x07") << none << true << disc << ok;
        QTest::newRow("long discovery reply is cut") << hubReply("*ZOQ", 0, 0, QByteArray(1390, 'n')) << none << true << disc << ok;
        // The record's index is compared as well as the command, because storing record 1 as
        // record 2 would go unnoticed. Index 255 below is the exception and is accepted for any
        // record asked for.
        QTest::newRow("record 1 offered to the read of 2, byte 6 filled") << hubReply("*ZOQ", 11, 0, timingPayload(1)) << timing2
                                                                << false << drop << stale;
        QTest::newRow("record 1 offered to the read of 2, byte 6 zero") << hubReply("*ZOQ", 0, 0, timingPayload(1)) << timing2
                                                              << false << drop << stale;
        QTest::newRow("record 2 for the read of 2") << hubReply("*ZOQ", 0, 0, timingPayload(2)) << timing2 << false << ex << ok;
        QTest::newRow("record never read (index 255)") << hubReply("*ZOQ", 0, 0, timingPayload(255)) << timing2 << false << ex << ok;
        QTest::newRow("refused timing read") << hubReply("*ZOQ", 11, 3, {}) << timing2 << false << ex << ok;
        QTest::newRow("status offered to a config read, byte 6 filled") << hubReply("*ZOQ", 3, 0, statusBytes) << config << false
                                                              << drop << stale;
        // Without byte 6 the size still tells the answers of different commands apart.
        QTest::newRow("status offered to a config read, byte 6 zero") << hubReply("*ZOQ", 0, 0, statusBytes) << config << false
                                                            << drop << stale;
        QTest::newRow("config offered to a status read, byte 6 zero") << hubReply("*ZOQ", 0, 0, QByteArray(96, 'c')) << status
                                                            << false << drop << stale;
        QTest::newRow("twelve-port status, byte 6 zero") << hubReply("*ZOQ", 0, 0, QByteArray(144, 't')) << status << false << ex << ok;
        QTest::newRow("acknowledgement offered to a status read, byte 6 zero") << hubReply("*ZOQ", 0, 0, {}) << status << false
                                                                    << drop << stale;
        QTest::newRow("config offered to a write, byte 6 zero") << hubReply("*ZOQ", 0, 0, QByteArray(96, 'c')) << setConfig
                                                      << false << drop << stale;
        // A non-zero status is accepted as the answer to whatever is waiting, although a refusal
        // carries no payload and its size would not fit a read.
        QTest::newRow("refusal answers a read, byte 6 zero") << hubReply("*ZOQ", 0, 3, {}) << config << false << ex << ok;
        // A size no command answers with tells nothing: the read's decoder judges it.
        QTest::newRow("status of an unknown size, byte 6 zero") << hubReply("*ZOQ", 0, 0, QByteArray(150, 's')) << status
                                                      << false << drop << malformed;
        QTest::newRow("status of an unknown size, byte 6 filled") << hubReply("*ZOQ", 3, 0, QByteArray(150, 's')) << status
                                                        << false << drop << malformed;
        QTest::newRow("oversized, byte 6 filled") << hubReply("*ZOQ", 3, 0, QByteArray(1200, 's')) << status << false << drop
                                        << malformed;
        // 110 bytes are the size of a timing reply, so this counts as another command's answer and
        // is stale. The 160 bytes above match no command and are malformed. The two reasons feed
        // separate counters.
        QTest::newRow("status cut short, byte 6 filled") << hubReply("*ZOQ", 3, 0, QByteArray(100, 's')) << status << false
                                               << drop << stale;
        QTest::newRow("short base information") << hubReply("*ZOQ", 0, 0, QByteArray(12, 'b')) << HubCommands::BuildGetBaseInfo()
                                      << false << ex << ok;
        // Two answers of the same command cannot be told apart: an acknowledgement has no index.
        QTest::newRow("late acknowledgement offered to the next write") << hubReply("*ZOQ", 0, 0, {}) << setConfig << false
                                                              << ex << ok;
        // The block number in the payload does for firmware blocks what the index does for timing
        // records, and here it settles the matter without byte 6.
        QTest::newRow("acknowledgement of block 6 offered to block 7") << hubReply("*ZOQ", 0, 0, le32(6) + QByteArray(2, '\0'))
                                                             << block7 << false << drop << stale;
        QTest::newRow("acknowledgement of block 7") << hubReply("*ZOQ", 51, 0, le32(7) + QByteArray(2, '\0')) << block7 << false
                                          << ex << ok;
        // Good replies may start with the request's own magic, as those from replyWith do, so it
        // is the zero length field that spoils this one. In a discovery window that magic is not
        // accepted, as a row further down shows.
        QTest::newRow("length field zero") << hubReply("$ZOQ", 0, 0, statusBytes, 0) << status << false << drop << malformed;
        QTest::newRow("length field one short") << hubReply("*ZOQ", 3, 0, statusBytes, 145) << status << false << drop
                                      << malformed;
        QTest::newRow("length field not the size") << hubReply("*ZOQ", 3, 0, statusBytes, 200) << status << true << drop << malformed;
        QTest::newRow("wrong magic") << hubReply("#ZOQ", 3, 0, statusBytes) << status << true << drop << malformed;
        QTest::newRow("random bytes with status 0") << QByteArray(146, '\0') << status << true << drop << malformed;
        QTest::newRow("empty datagram") << QByteArray() << status << true << drop << malformed;
        QTest::newRow("nine bytes") << hubReply("*ZOQ", 3, 0, {}).left(9) << status << true << drop << malformed;
        QTest::newRow("request-magic discovery in a window") << hubReply("$ZOQ", 0, 0, QByteArray(88, 'h')) << none << true
                                                   << drop << malformed;
        // When discovery was sent to a single hub it is an ordinary pending request, so its reply
        // goes to the exchange although no window is open.
        QTest::newRow("discovery asked of one hub") << discovery98 << HubCommands::BuildDiscover() << false << ex << ok;
    }
    void routingRule()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QByteArray, pending);
        QFETCH(bool, window);
        // Decide works on bytes alone, with no socket or clock involved. A null pointer says that
        // no exchange is waiting, which is not the same as an exchange whose request is empty.
        const ReplyRouting::Decision d = ReplyRouting::Decide(datagram.constData(), datagram.size(),
                                                              pending.isEmpty() ? nullptr : &pending, window);
        QTEST(int(d.route), "route");
        QTEST(int(d.reason), "reason");
    }

    // The hub answers each request late: the reply to request n arrives just before the reply
    // to request n + 1, so every exchange first sees its predecessor's reply.
    void lateReplyForTheNextRequest_data()
    {
        QTest::addColumn<int>("byte6");  // -1: the command, else this value
        QTest::addColumn<bool>("statusThenConfig");
        QTest::newRow("timing records, byte 6 filled") << -1 << false;
        QTest::newRow("timing records, byte 6 zero") << 0 << false;
        QTest::newRow("status then config, byte 6 filled") << -1 << true;
        // Without byte 6 the status reply's size still tells it from a config reply.
        QTest::newRow("status then config, byte 6 zero") << 0 << true;
    }
    void lateReplyForTheNextRequest()
    {
        QFETCH(int, byte6);
        QFETCH(bool, statusThenConfig);
        std::mutex lock;
        QByteArray held;
        UdpResponder hub("127.0.0.2", [&](const QByteArray &req, QByteArray *reply) {
            // With byte6 at -1 the reply names its command; with 0 the program has to go by size
            // and index. Both ways of sorting must lead to the same result.
            const quint8 cmd = quint8(req[6]);
            const int named = byte6 < 0 ? cmd : byte6;
            QByteArray answer;
            if (cmd == CMD_GET_TIMING)
                answer = hubReply("*ZOQ", named, 0, timingPayload(u32At(req, 10)));
            else if (cmd == CMD_GET_STATUS)
                answer = hubReply("*ZOQ", named, 0, QByteArray(136, '\x33'));
            else
                answer = hubReply("*ZOQ", named, 0, QByteArray(96, '\x44'));
            std::lock_guard<std::mutex> g(lock);
            // Trace for two reads: request 1 finds nothing held, stores its answer and stays
            // silent, so the caller times out. Request 2 takes out answer 1 and stores its own,
            // sends answer 1 at once and then returns answer 2. The late one therefore arrives
            // first.
            const QByteArray late = held;
            held = answer;
            if (late.isEmpty())
                return false;  // the first request: its answer comes with the next one
            // A second socket bound to the hub's address and port is needed, because a datagram
            // from another port would be dropped for its sender and the late-reply rule would not
            // be tested.
            const int fd = openUdp(ip("127.0.0.2"), HUB_PORT);  // from the hub's own port
            sendTo(fd, late, ip("127.0.0.1"), 9999);
            ::close(fd);
            *reply = answer;
            return true;
        });
        const HubInfo h = hubAt("127.0.0.2");
        const quint64 staleBefore = HubLink::instance()->dropped().stale;
        // In both branches the first call fails by time-out and the second succeeds with its own
        // data. Exactly one stale datagram is counted, which shows that the predecessor's reply
        // was seen and rejected and not merely lost.
        if (statusThenConfig) {
            StatusBlock s;
            QCOMPARE(HubRequests::ReadStatus(h, s), 1);
            ConfigBlock c;
            std::memset(c.bytes, 0x77, sizeof c.bytes);
            QCOMPARE(HubRequests::ReadConfig(h, c), 0);
            QCOMPARE(int(c.bytes[0]), 0x44);
        } else {
            TimingRecord t;
            QCOMPARE(HubRequests::ReadTiming(h, 1, t), 1);
            t.clear();
            QCOMPARE(HubRequests::ReadTiming(h, 2, t), 0);
            QCOMPARE(t.index(), 2u);  // not record 1 stored as record 2
        }
        QCOMPARE(HubLink::instance()->dropped().stale, staleBefore + 1);
    }

    // Datagrams from the hub's own address that are not framed like a reply, and replies that
    // were queued before the request went out, never become the hub's status; nobody prints a
    // line per dropped datagram either.
    // A well-formed status from the hub's address but another port is not the hub's answer:
    // it is dropped and the read goes on waiting for the reply from port 8887.
    void replyFromAnotherPortIsNotTheHubs()
    {
        UdpResponder hub("127.0.0.2", [](const QByteArray &, QByteArray *reply) {
            // Port 0 lets the system choose a free port. The forged status is framed correctly and
            // comes from the right address, so the port is the only thing that gives it away.
            const int forger = openUdp(ip("127.0.0.2"), 0);
            sendTo(forger, hubReply("*ZOQ", 3, 0, QByteArray(136, '\x66')), ip("127.0.0.1"), 9999);
            ::close(forger);
            QThread::msleep(20);  // the forged status arrives first
            *reply = hubReply("*ZOQ", 3, 0, QByteArray(136, '\x5A'));
            return true;
        });
        const quint64 droppedBefore = HubLink::instance()->dropped().total();
        StatusBlock s;
        std::memset(s.bytes, 0, sizeof s.bytes);
        QCOMPARE(HubRequests::ReadStatus(hubAt("127.0.0.2"), s), 0);
        // The forged bytes are 0x66 and the hub's are 0x5A. Checking the whole block shows which
        // reply was used, and the drop counter shows that the other one did arrive.
        QVERIFY(std::all_of(s.bytes, s.bytes + STATUS_BLOCK_SIZE, [](quint8 b) { return b == 0x5A; }));
        QCOMPARE(HubLink::instance()->dropped().total(), droppedBefore + 1);
    }

    void strayDatagramsAreDroppedAndCounted()
    {
        // The reply is held back for a tenth of the time-out, so that the flood has time to reach
        // the program while the read is waiting.
        UdpResponder hub("127.0.0.2", [](const QByteArray &, QByteArray *reply) {
            *reply = hubReply("*ZOQ", 3, 0, QByteArray(136, '\x5A'));
            return true;
        }, TimingPolicy::TimeoutMs(CMD_GET_STATUS) / 10);
        StatusBlock s;
        QCOMPARE(HubRequests::ReadStatus(hubAt("127.0.0.2"), s), 0);  // the program's socket exists now

        const int forger = openUdp(ip("127.0.0.2"), 0);
        const HubLink::Dropped before = HubLink::instance()->dropped();
        for (int i = 0; i < 3; ++i)  // well framed, but sent before the request
            sendTo(forger, hubReply("*ZOQ", 3, 0, QByteArray(136, '\x66')), ip("127.0.0.1"), 9999);
        QThread::msleep(50);

        QLoggingCategory &hubCategory = const_cast<QLoggingCategory &>(lcHub());
        // Debug output of this category is switched on so that a line printed per dropped datagram
        // would reach the handler below and be counted.
        hubCategory.setEnabled(QtDebugMsg, true);
        // Static, since a message handler is a plain function pointer and its lambda cannot
        // capture a local. It is set to zero separately because a static keeps its value between
        // calls.
        static std::atomic<int> hubLines{0};
        hubLines = 0;
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &c, const QString &) {
            if (c.category && QByteArray(c.category) == "zoq.hub")
                ++hubLines;
        });
        std::atomic<bool> stop{false};
        std::atomic<int> sent{0};
        std::thread flood([&] {
            // A fixed seed gives the same sequence of datagrams in each run; only the timing
            // differs.
            QRandomGenerator rng(7);
            while (!stop) {
                QByteArray junk = randomDatagram(rng, 300);
                // Even numbers get a status's size and a zero status byte but keep random magic.
                // Multiples of five get the right magic and a length field of 999. Each passes
                // some of the framing checks and fails another.
                if (sent % 2 == 0) {  // a status-sized datagram with status 0
                    junk.resize(146);
                    junk[9] = 0;
                }
                if (sent % 5 == 0)  // the right start, a length field that is not its size
                    junk = hubReply("*ZOQ", 3, 0, junk.left(136), 999);
                sendTo(forger, junk, ip("127.0.0.1"), 9999);
                ++sent;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        std::memset(s.bytes, 0, sizeof s.bytes);
        // The result is kept and checked later. The flood thread, the message handler and the
        // logging category must all be put back first, because a failed check returns from the
        // test on the spot.
        const int rc = HubRequests::ReadStatus(hubAt("127.0.0.2"), s);
        stop = true;
        flood.join();
        ::close(forger);
        qInstallMessageHandler(previous);
        hubCategory.setEnabled(QtDebugMsg, false);

        QCOMPARE(rc, 0);
        QVERIFY(std::all_of(s.bytes, s.bytes + 136, [](quint8 b) { return b == 0x5A; }));
        // The three well-framed datagrams sent before the request may be read as they arrive or
        // cleared just ahead of the request, so the two counters are added up. For the malformed
        // ones a third of those sent is enough, as some may be counted under another reason or not
        // be read yet.
        const HubLink::Dropped after = HubLink::instance()->dropped();
        // The flood that came while nothing waited, read as it arrived or just before the request.
        QVERIFY(after.beforeRequest + after.unsolicited - before.beforeRequest - before.unsolicited >= quint64(3));
        QVERIFY2(after.malformed - before.malformed >= quint64(sent) / 3,
                 qPrintable(QStringLiteral("%1 of %2").arg(after.malformed - before.malformed).arg(sent)));
        QVERIFY2(hubLines <= 2, qPrintable(QString::number(hubLines)));  // one summary a second
    }

    // ---- the exchange ----------------------------------------------------------------------

    void silentHubTimesOutWithBufferUntouched()
    {
        UdpResponder hub("127.0.0.2", silent());
        const QByteArray req = HubCommands::BuildGetStatus();
        QByteArray buffer(146, '\xAB');
        int length = -1;
        QElapsedTimer timer;
        timer.start();
        // The time-out is passed directly and is not scaled by the policy. The length starts at -1
        // and must become 0, so the call reports that nothing arrived even when it fails.
        const int rc = BlockingExchange::SendRecv(req.constData(), req.size(), buffer.data(), buffer.size(), 8887,
                                            500, ip("127.0.0.1"), ip("127.0.0.2"), 9999, false, &length);
        const qint64 took = timer.elapsed();
        QCOMPARE(rc, SENDRECV_TIMEOUT);
        QCOMPARE(length, 0);
        QCOMPARE(buffer, QByteArray(146, '\xAB'));
        // the whole time-out (how much longer a busy machine takes is a benchmark's figure)
        QVERIFY2(took >= 475, qPrintable(QString::number(took)));
        QCOMPARE(int(hub.requests().size()), 1);
    }

    void oversizedReplyFails()
    {
        UdpResponder hub("127.0.0.2", [](const QByteArray &, QByteArray *reply) {
            *reply = replyWith(0, QByteArray(144, '\x5C'));  // 154 bytes
            return true;
        });
        const QByteArray req = HubCommands::BuildGetStatus();
        QByteArray buffer(150, '\0');
        int length = -1;
        // The 154-byte reply is a valid twelve-port status, so it passes the routing and fails
        // only against the capacity of 146. The first 146 bytes are still delivered and counted.
        // The buffer has four spare bytes so that a write past the capacity would show.
        QCOMPARE(BlockingExchange::SendRecv(req.constData(), req.size(), buffer.data(), 146, 8887, 2000,
                                      ip("127.0.0.1"), ip("127.0.0.2"), 9999, false, &length),
                 SENDRECV_FAILED);
        QCOMPARE(length, 146);
        QCOMPARE(buffer.mid(10, 136), QByteArray(136, '\x5C'));
        QCOMPARE(buffer.mid(146), QByteArray(4, '\0'));  // nothing written past the capacity
    }

    void noReplyOnlySends()
    {
        UdpResponder hub("127.0.0.2", silent());
        const QByteArray req = HubCommands::BuildRelease();
        QCOMPARE(BlockingExchange::SendRecv(req.constData(), req.size(), nullptr, 0, 8887, 2000, ip("127.0.0.1"),
                                      ip("127.0.0.2"), 9999, true),
                 SENDRECV_OK);
        // a hub that never answers: had the call waited for a reply it would have timed out
        QTRY_COMPARE(int(hub.requests().size()), 1);
    }

    void broadcastWhenNoAddress()
    {
        std::atomic<int> broadcasts{0};
        UdpListener listener(0, 8887, [&](int fd, const QByteArray &, quint32 from, quint16 port) {
            ++broadcasts;
            const int out = openUdp(ip("127.0.0.5"), HUB_PORT);  // a hub answers from its port
            sendTo(out, replyWith(0, "any"), from, port);
            ::close(out);
            Q_UNUSED(fd);
        });
        QVERIFY(listener.ok());
        const QByteArray req = HubCommands::BuildRequest(kProbe);
        QByteArray buffer(20, '\0');
        int length = 0;
        // A target of 0 means broadcast, and the reply is taken although its sender was not known
        // in advance. The exchange ends with that one reply, after a single broadcast.
        QCOMPARE(BlockingExchange::SendRecv(req.constData(), req.size(), buffer.data(), buffer.size(), 8887, 2000,
                                      ip("127.0.0.1"), 0, 9999, false, &length),
                 SENDRECV_OK);
        QCOMPARE(buffer.left(length), replyWith(0, "any"));
        QCOMPARE(broadcasts.load(), 1);
    }

    void midnightPassesDuringTheWait()
    {
        // The clock starts half a second before midnight and runs at real speed.
        QElapsedTimer real;
        real.start();
        // The day has 86,400,000 ms, and the source starts 500 short of that and wraps to 0. The
        // timer is captured by value and the copy keeps its start time. Nothing is undone here;
        // cleanup removes the source.
        Clock::setMsOfDaySource([real] { return int((86399500 + real.elapsed()) % 86400000); });
        UdpResponder hub("127.0.0.2", silent());
        const QByteArray req = HubCommands::BuildGetStatus();
        QByteArray buffer(146, '\0');
        QElapsedTimer timer;
        timer.start();
        // Midnight falls halfway through the 1000 ms. A wait that subtracted times of day without
        // wrapping would see a large negative figure after it and run on far too long, which the
        // upper bound below catches.
        QCOMPARE(BlockingExchange::SendRecv(req.constData(), req.size(), buffer.data(), buffer.size(), 8887, 1000,
                                      ip("127.0.0.1"), ip("127.0.0.2"), 9999, false),
                 SENDRECV_TIMEOUT);
        QVERIFY2(timer.elapsed() >= 950 && timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
        // 500 ms up to midnight and 1500 ms after it make 2000, where a plain subtraction would be
        // negative.
        QCOMPARE(Clock::elapsedMs(86399500, 1500), 2000);
    }

    void traceWritesFourLinesPerExchange()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("jw_trace.txt"));
        UdpResponder hub("127.0.0.2", [](const QByteArray &, QByteArray *reply) {
            *reply = replyWith(0, hex("A1B2"));
            return true;
        });
        const QByteArray req = HubCommands::BuildRequest(kProbe);
        QByteArray buffer(146, '\0');
        auto exchange = [&] {
            return BlockingExchange::SendRecv(req.constData(), req.size(), buffer.data(), buffer.size(), 8887, 2000,
                                        ip("127.0.0.1"), ip("127.0.0.2"), 9999, false);
        };

        // The path is given even while tracing is off, so the missing file shows that the switch
        // and not an absent path prevents the writing.
        PacketTrace::SetTrace(false, path);
        QCOMPARE(exchange(), SENDRECV_OK);
        QVERIFY(!QFile::exists(path));  // trace off: not even created

        PacketTrace::SetTrace(true, path);
        QCOMPARE(exchange(), SENDRECV_OK);
        // Each datagram gives a size line and a line of hex bytes, each byte followed by a space,
        // the last one too. The 70 is the probe command in byte 6, and 0C is the reply's own size
        // of 12.
        const QStringList expected = {
            QStringLiteral("ETH  Send 10 bytes"),
            QStringLiteral("ETH   Data: 24 5A 4F 51 0A 00 70 00 00 00 "),
            QStringLiteral("ETH  Recv 12 bytes"),
            QStringLiteral("ETH   Data: 24 5A 4F 51 0C 00 00 00 00 00 A1 B2 "),
        };
        QCOMPARE(readLines(path), expected);
        QCOMPARE(exchange(), SENDRECV_OK);  // appends
        QCOMPARE(readLines(path), expected + expected);

        // A send-only datagram adds its two lines and nothing else.
        const QByteArray release = HubCommands::BuildRelease();
        QCOMPARE(BlockingExchange::SendRecv(release.constData(), release.size(), nullptr, 0, 8887, 0,
                                      ip("127.0.0.1"), ip("127.0.0.2"), 9999, true),
                 SENDRECV_OK);
        // Two exchanges of four lines and one send-only datagram of two make 10. There is no
        // receive line, since nothing was waited for.
        QCOMPARE(readLines(path).size(), 10);
        QCOMPARE(readLines(path).last(), QStringLiteral("ETH   Data: 24 5A 4F 51 0A 00 14 00 00 00 "));
    }

    void traceLineOfLargestDatagram()
    {
        QString line1, line2;
        const QByteArray big(1024, '\xFF');
        PacketTrace::TraceLines(big.constData(), big.size(), true, &line1, &line2);
        QCOMPARE(line1, QStringLiteral("ETH  Recv 1024 bytes"));
        // The prefix takes 12 characters and each byte three, so 1024 bytes give a line of 3084
        // with nothing cut off.
        QCOMPARE(line2.size(), 12 + 3 * 1024);  // "ETH" and three spaces before "Data: "
        QVERIFY(line2.endsWith(QLatin1String("FF FF ")));
    }

    // ---- overlapping exchanges -------------------------------------------------------------

    void replyFromAnotherAddressIsNotTaken()
    {
        UdpResponder hub("127.0.0.2", silent());
        std::atomic<bool> stop{false};
        std::thread rogue([&] {  // keeps sending to the program's port from 127.0.0.3
            // The right port and a well-formed reply from the wrong address. Repeated every 20 ms
            // it arrives dozens of times within the wait, and a single one accepted would end the
            // call as a success.
            const int fd = openUdp(ip("127.0.0.3"), 8887);
            while (!stop) {
                sendTo(fd, replyWith(0, "rogue"), ip("127.0.0.1"), 9999);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ::close(fd);
        });
        const QByteArray req = HubCommands::BuildGetStatus();
        QByteArray buffer(146, '\0');
        const int rc = BlockingExchange::SendRecv(req.constData(), req.size(), buffer.data(), buffer.size(), 8887,
                                            1000, ip("127.0.0.1"), ip("127.0.0.2"), 9999, false);
        stop = true;
        rogue.join();
        QCOMPARE(rc, SENDRECV_TIMEOUT);
        QCOMPARE(buffer, QByteArray(146, '\0'));
    }

    // Forged answers from the hub's address but another port, sent while the hub takes its
    // time: the write ends as the hub answers it and the read returns the hub's own status.
    // A refusal from the hub's port is the hub's answer.
    void forgeriesFromAnotherPortAreNotTheHub()
    {
        const QByteArray realStatus(136, '\x5A');
        UdpResponder hub("127.0.0.2", [&](const QByteArray &req, QByteArray *reply) {
            *reply = req.at(HDR_COMMAND) == char(CMD_GET_STATUS) ? replyWith(0, realStatus) : replyWith(0);
            return true;
        }, 150);
        const int forger = openUdp(ip("127.0.0.2"), 40123);
        std::atomic<bool> stop{false};
        std::thread forge([&] {
            while (!stop) {
                // Each forgery aims at one of the two calls: a refusal accepted by the write would
                // make it return 1, and a status full of 'F' accepted by the read would show up in
                // the block.
                sendTo(forger, replyWith(3), ip("127.0.0.1"), 9999);
                sendTo(forger, replyWith(0, QByteArray(136, 'F')), ip("127.0.0.1"), 9999);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const HubInfo h = hubAt("127.0.0.2");
        ConfigBlock c;
        c.clear();
        const int written = HubRequests::WriteConfig(h, c, false);
        StatusBlock st;
        const int read = HubRequests::ReadStatus(h, st);
        // The forger is stopped and its socket closed before the first check, for a failed check
        // returns at once and would leave the thread running.
        stop = true;
        forge.join();
        ::close(forger);
        QCOMPARE(written, 0);
        QCOMPARE(read, 0);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(st.bytes), 136), realStatus);

        UdpResponder refusing("127.0.0.3", [](const QByteArray &, QByteArray *reply) {
            *reply = replyWith(3);
            return true;
        });
        QCOMPARE(HubRequests::WriteConfig(hubAt("127.0.0.3"), c, false), 1);
    }

    void lateReplyIsDropped()
    {
        // The hub answers its first request after 600 ms (past the 400 ms timeout) and the rest
        // at once; each reply carries the request's number.
        std::atomic<int> seen{0};
        // Time line: request 1 gives up at 400 ms, its reply leaves at 600, and the caller sleeps
        // until about 1000 before request 2 goes out. The late reply thus arrives while no
        // exchange is waiting and has to be gone by then.
        UdpResponder hub("127.0.0.2", [&seen](const QByteArray &req, QByteArray *reply) {
            if (seen++ == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(600));
            *reply = replyWith(0, req.mid(10, 4));
            return true;
        });
        auto exchange = [](quint32 n, int *length) {
            const QByteArray req = HubCommands::BuildRequest(kProbe, le32(n).constData(), 4);
            QByteArray buffer(146, '\0');
            const int rc = BlockingExchange::SendRecv(req.constData(), req.size(), buffer.data(), buffer.size(), 8887,
                                                400, ip("127.0.0.1"), ip("127.0.0.2"), 9999, false, length);
            // The four echoed bytes tell which request was answered. After a time-out the buffer
            // still holds zeros, so only the first member means anything then.
            return std::make_pair(rc, u32At(buffer, 10));
        };
        int length = 0;
        QCOMPARE(exchange(1, &length).first, SENDRECV_TIMEOUT);
        QThread::msleep(600);  // the late reply to 1 arrives while nobody waits
        const auto second = exchange(2, &length);
        QCOMPARE(second.first, SENDRECV_OK);
        QCOMPARE(second.second, 2u);
        QCOMPARE(length, 14);
    }

    // Two threads exchange with two hubs as fast as they can; hub B answers late or not at
    // all. No exchange takes a reply meant for another, and B never slows A down.
    void eachExchangeGetsItsOwnReply_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("B answers late") << "late";
        QTest::newRow("B is silent") << "silent";
        QTest::newRow("both threads on one hub") << "same";
    }
    void eachExchangeGetsItsOwnReply()
    {
        QFETCH(QString, mode);
        UdpResponder hubA("127.0.0.2", echoing('A'));
        // In the "late" mode B answers after 650 ms, past the 500 ms time-out, so its reply comes
        // up while one of B's later exchanges may be waiting.
        UdpResponder hubB("127.0.0.3", mode == QLatin1String("silent") ? silent() : echoing('B'),
                          mode == QLatin1String("late") ? 650 : 0);
        const char *addressB = mode == QLatin1String("same") ? "127.0.0.2" : "127.0.0.3";
        const char tagB = mode == QLatin1String("same") ? 'A' : 'B';

        struct Tally
        {
            int ok = 0, timeouts = 0, failures = 0, wrong = 0;
            qint64 slowest = 0;
        };
        // Captures nothing and reports through a pointer: each thread has its own Tally, read only
        // after the joins, so no locking is needed.
        auto drive = [](const char *address, char tag, quint32 first, Tally *t) {
            QElapsedTimer run;
            run.start();
            quint32 n = first;
            while (run.elapsed() < 1500) {
                const QByteArray req = HubCommands::BuildRequest(kProbe, le32(++n).constData(), 4);
                QByteArray buffer(146, '\0');
                int length = 0;
                QElapsedTimer one;
                one.start();
                // Both threads use the same local port, so only the sender and the order of
                // requests tell the replies apart. A good reply has 15 bytes: header, tag and
                // echoed number.
                const int rc = BlockingExchange::SendRecv(req.constData(), req.size(), buffer.data(), buffer.size(),
                                                    8887, 500, ip("127.0.0.1"), ip(address), 9999, false,
                                                    &length);
                t->slowest = qMax(t->slowest, one.elapsed());
                if (rc == SENDRECV_TIMEOUT) {
                    ++t->timeouts;
                } else if (rc != SENDRECV_OK || length != 15) {
                    ++t->failures;
                } else if (buffer[10] != tag) {
                    // The wrong tag means that a reply crossed over from the other hub. The number
                    // is compared only for tag A, because a late reply from B may fall into B's
                    // next exchange, and a probe's answer gives the routing rule nothing to reject
                    // it by.
                    ++t->wrong;
                } else if (tag == 'A' && u32At(buffer, 11) != n) {
                    ++t->wrong;  // a prompt hub's reply must answer this very request
                } else {
                    ++t->ok;
                }
            }
        };
        Tally a, b;
        std::thread ta(drive, "127.0.0.2", 'A', 0u, &a);
        // The second thread counts from 1,000,000, so the two never send the same number. In the
        // "same" mode both expect tag A, and the number alone shows whether one took the other's
        // reply.
        std::thread tb(drive, addressB, tagB, 1000000u, &b);
        ta.join();
        tb.join();

        const QString figures = QStringLiteral("A ok %1 timeouts %2 failures %3 wrong %4 slowest %5 ms; "
                                               "B ok %6 timeouts %7 failures %8 wrong %9")
                                    .arg(a.ok).arg(a.timeouts).arg(a.failures).arg(a.wrong).arg(a.slowest)
                                    .arg(b.ok).arg(b.timeouts).arg(b.failures).arg(b.wrong);
        QVERIFY2(a.wrong == 0 && b.wrong == 0, qPrintable(figures));
        QVERIFY2(a.timeouts == 0 && a.failures == 0 && a.ok > 20, qPrintable(figures));
        if (mode == QLatin1String("same")) {
            QVERIFY2(b.timeouts == 0 && b.failures == 0 && b.ok > 20, qPrintable(figures));
        } else {
            // In 1500 ms a silent hub uses up about three waits of 500 ms, so at least two
            // time-outs show that B really was as slow as the mode intends.
            QVERIFY2(b.timeouts >= 2, qPrintable(figures));
            // B's waits never hold A up: A went on answering through them (held up by each
            // of B's 500-ms waits, A would manage a handful in the run); its slowest exchange is
            // a figure, not a bound.
            QVERIFY2(a.ok > 4 * b.timeouts, qPrintable(figures));
        }
    }
};

// The guiless form runs the tests with a QCoreApplication, so no display is needed. The moc file
// is included afterwards because the class with Q_OBJECT is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
