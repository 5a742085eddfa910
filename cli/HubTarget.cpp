/*
 * Turns the text a user gives for a hub into a HubTarget record that commands can talk to. Resolve
 * tries the text as an address, then as a serial number, then as a name; an address goes through
 * Lookup, the other two are matched against what DiscoverAll hears. Lookup sends its request with
 * Ask and falls back on DiscoverAll when that stays silent. Retries are left to ctx.Attempt, whose
 * callbacks report Done or Silent. Describe and ToJson read the finished record and depend on
 * identified and nameValid to know which fields mean something.
 */
#include "HubTarget.h"

#include "CliContext.h"
#include "CliLogging.h"

#include "hub/protocol/HubCommands.h"
#include "hub/files/HubSetup.h"
#include "hub/protocol/NetHelpers.h"
#include "hub/protocol/ExchangeResult.h"
#include "hub/wire/BlockingExchange.h"
#include "hub/wire/HubDiscovery.h"
#include "hub/wire/PacketTrace.h"
#include "hub/wire/TimingPolicy.h"

#include <QRegularExpression>

#include <cstring>

// Takes the first table entry that fits. The network test compares the masked bits of both
// addresses, so with a 24-bit mask the first three bytes have to agree and the last may differ.
// Both results stay 0 when nothing fits and no adapter was chosen.
void HubTarget::LocalAdapter(const CliContext &ctx, quint32 hubAddress, quint32 *address, quint32 *mask)
{
    AdapterInfo table[32];
    const int n = HubDiscovery::GetAdapters(table, 32);
    *address = 0;
    *mask = 0;
    for (int i = 0; i < n; ++i) {
        const AdapterInfo &a = table[i];
        // An entry of all ones has to be skipped: it would equal the value ctx.adapter holds when
        // no adapter is chosen, and would then pass as the chosen one.
        if (a.address == 0 || a.address == 0xFFFFFFFFu)
            continue;
        const bool chosen = ctx.adapter == a.address;
        const bool sameNetwork = ctx.adapter == 0xFFFFFFFFu && (a.address & a.mask) == (hubAddress & a.mask);
        if (chosen || sameNetwork) {
            *address = a.address;
            *mask = a.mask;
            return;
        }
    }
    // A chosen adapter that is not in the table is used all the same, but its mask is unknown and
    // stays 0.
    if (ctx.adapter != 0xFFFFFFFFu)
        *address = ctx.adapter;
}

bool HubTarget::IsNameReported(const quint8 *reply)
{
    // Looks at the first byte of the name field only; a space (0x20) counts as printable, while
    // 0x00 or 0xFF means no name.
    return reply[DISC_NAME] >= 0x20 && reply[DISC_NAME] <= 0x7E;
}

// One request and one wait, with no retry here. *out is written only after the reply has passed
// the magic check, so a caller's record survives a failure.
bool HubTarget::Ask(const CliContext &ctx, quint32 address, HubTarget *out)
{
    quint32 adapter = 0, mask = 0;
    LocalAdapter(ctx, address, &adapter, &mask);
    const QByteArray request = HubCommands::BuildDiscover();
    // a longer reply is fine: only its first 98 bytes are read
    QByteArray reply(MAX_DATAGRAM, '\0');
    int received = 0;
    // A timeout of zero or less means none was set, and the discovery window is used instead.
    const int waitMs = ctx.timeoutMs > 0 ? ctx.timeoutMs : TimingPolicy::DiscoveryWindowMs();
    const int rc = BlockingExchange::SendRecv(request.constData(), request.size(), reply.data(), reply.size(), HUB_PORT,
                                        waitMs, adapter, address, LOCAL_PORT, false, &received);
    // The received length is tested before the magic, so that the comparison covers only bytes
    // that came from the network.
    if (rc != SENDRECV_OK || received < MAGIC_SIZE || std::memcmp(reply.constData(), DISCOVERY_MAGIC, MAGIC_SIZE) != 0)
        return false;
    const quint8 *bytes = reinterpret_cast<const quint8 *>(reply.constData());
    // The one mask LocalAdapter found is passed twice. For a hub on no local network, with no
    // adapter chosen, both the adapter and the mask are 0.
    const ReplySource source{address, mask, adapter, mask, {}};
    HubTarget t;
    HubCommands::DecodeDiscovery(bytes, &source, 1, &t.info, 1);
    t.identified = true;
    t.nameValid = IsNameReported(bytes);
    *out = t;
    return true;
}

// Each try asks the address directly first, so the broadcast costs nothing when the hub answers
// its own request.
bool HubTarget::Lookup(CliContext &ctx, quint32 address, HubTarget *out)
{
    bool listened = false;
    const CliContext::Try outcome =
        ctx.Attempt(true, tr("the discovery request"), address, [&ctx, address, out, &listened] {
            if (Ask(ctx, address, out))
                return CliContext::Try::Done;
            // The flag lives outside the callback and so outlasts a single try: the first silent
            // try also broadcasts, later ones only repeat the direct request.
            if (!listened) {
                listened = true;
                qCDebug(lcCli).noquote() << tr("no answer from %1 to its own discovery request; listening for its "
                                               "answer to a broadcast")
                                                .arg(FormatIPv4(address));
                for (const HubTarget &t : DiscoverAll(ctx)) {
                    // The broadcast brings in replies from other hubs too; only the one sent from
                    // the wanted address counts.
                    if (t.info.hubAddress == address) {
                        *out = t;
                        return CliContext::Try::Done;
                    }
                }
            }
            return CliContext::Try::Silent;
        });
    return outcome == CliContext::Try::Done;
}

// Reply i lies at area + i * DISCOVERY_SLOT_SIZE and its sender in sources[i]; the two arrays have
// to be read with the same index.
QVector<HubTarget> HubTarget::DiscoverAll(const CliContext &ctx)
{
    const QByteArray request = HubCommands::BuildDiscover();
    quint8 area[DISCOVERY_MAX_REPLIES * DISCOVERY_SLOT_SIZE];
    ReplySource sources[DISCOVERY_MAX_REPLIES];
    // The wait here is the discovery window even when ctx.timeoutMs is set; that setting affects
    // Ask alone.
    const int n = BlockingExchange::BroadcastAll(request.constData(), request.size(), area, DISCOVERY_SLOT_SIZE, sources,
                                           DISCOVERY_MAX_REPLIES, HUB_PORT, ctx.adapter, LOCAL_PORT,
                                           TimingPolicy::DiscoveryWindowMs());
    HubInfo records[DISCOVERY_MAX_REPLIES];
    const int count = HubCommands::DecodeDiscovery(area, sources, n, records, DISCOVERY_MAX_REPLIES);
    QVector<HubTarget> hubs;
    for (int k = 0; k < count; ++k) {
        HubTarget t;
        t.info = records[k];
        t.identified = true;
        // one reply per sender: the record's own reply tells whether the name is the hub's
        for (int i = 0; i < n; ++i) {
            // Records and replies are counted separately (count and n), so record k is paired with
            // its reply by the sender's address and not by index.
            if (sources[i].hubAddress == records[k].hubAddress)
                t.nameValid = IsNameReported(area + i * DISCOVERY_SLOT_SIZE);
        }
        hubs.append(t);
    }
    return hubs;
}

// Because the address and serial forms are tried first, a hub whose name looks like either cannot
// be picked by that name. The kind check at the end comes after *out is filled, so callers must go
// by the return code and not by the content of *out.
int HubTarget::Resolve(CliContext &ctx, const QString &text, bool identify, HubTarget *out)
{
    quint32 address = 0;
    if (CliContext::ParseAddress(text, &address)) {
        // Zero names no host and all ones is the broadcast address, so neither can stand for a
        // single hub.
        if (address == 0 || address == 0xFFFFFFFFu)
            return CliContext::Fail(ExitBadArgument, tr("%1 is not the address of one hub").arg(text));
        // With the kind given and no need for the hub's own data, the record is made up locally
        // and nothing is sent.
        if (ctx.hasKind && !identify) {
            HubTarget t;
            // Serial number, name and firmware stay zero in this record, and identified stays
            // false to tell readers not to use them.
            std::memset(&t.info, 0, sizeof t.info);
            t.info.recordSize = sizeof(HubInfo);
            t.info.kind = ctx.kind;
            t.info.hubAddress = address;
            LocalAdapter(ctx, address, &t.info.adapterAddress, &t.info.hubMask);
            // Has to follow the LocalAdapter call, which fills hubMask.
            t.info.adapterMask = t.info.hubMask;
            *out = t;
            return ExitOk;
        }
        if (!Lookup(ctx, address, out))
            return CliContext::Fail(ExitNotFound, tr("no hub answered at %1").arg(text));
    } else {
        // Four digits are needed in both groups: "h1-0012-3456" is looked up as a serial number,
        // "H1-12-3456" as a name.
        static const QRegularExpression serial(QStringLiteral("^H1-\\d{4}-\\d{4}$"), QRegularExpression::CaseInsensitiveOption);
        const bool bySerial = serial.match(text).hasMatch();
        QVector<HubTarget> matches;
        // A lost reply leaves the hub out of one discovery: look again while nobody matches.
        ctx.Attempt(true, tr("the discovery broadcast"), 0xFFFFFFFFu, [&ctx, &matches, &text, bySerial] {
            for (const HubTarget &t : DiscoverAll(ctx)) {
                // Serial numbers match in either case, names only exactly, and a hub that reported
                // no name of its own cannot match by name.
                if (bySerial ? FormatSerial(t.info.serial).compare(text, Qt::CaseInsensitive) == 0
                             : (t.nameValid && t.info.nameText() == text))
                    matches.append(t);
            }
            // Another try follows only while the list is empty, so matches holds the result of a
            // single broadcast and a hub is not added again by a retry.
            return matches.isEmpty() ? CliContext::Try::Silent : CliContext::Try::Done;
        });
        if (matches.isEmpty())
            return CliContext::Fail(ExitNotFound, bySerial ? tr("no hub with the serial number %1 answered").arg(text)
                                                           : tr("no hub named \"%1\" answered").arg(text));
        // Names need not be unique, so several matches are refused instead of picking whichever
        // hub answered first.
        if (matches.size() > 1)
            return CliContext::Fail(ExitBadArgument,
                                    tr("%1 hubs answer to \"%2\"; name one by its address").arg(matches.size()).arg(text));
        *out = matches.first();
    }
    // Reached only with a record made from a hub's reply; the locally made one took its kind from
    // ctx and has already returned.
    if (ctx.hasKind && out->info.kind != ctx.kind)
        return CliContext::Fail(ExitBadArgument, tr("%1 says it is a %2 (kind %3), not kind %4")
                                                     .arg(out->Describe(), HubSetup::KindName(out->info.kind))
                                                     .arg(out->info.kind)
                                                     .arg(ctx.kind));
    return ExitOk;
}

QString HubTarget::Describe() const
{
    const QString address = FormatIPv4(info.hubAddress);
    if (!identified)
        return tr("the %1 at %2").arg(HubSetup::KindName(info.kind), address);
    // All four texts go in through one arg call, which replaces the markers in a single pass, so a
    // hub name containing "%2" is printed as it is.
    return tr("%1 (%2, %3, %4)").arg(info.nameText(), FormatSerial(info.serial), HubSetup::KindName(info.kind), address);
}

QJsonObject HubTarget::ToJson() const
{
    const QJsonValue none;
    // An address of 0 stands for "none" and becomes null; a default QJsonValue is null.
    auto address = [&none](quint32 a) { return a ? QJsonValue(FormatIPv4(a)) : none; };
    // Every key is put in here first, with null where only an identified hub has a value. A new
    // key belongs in this list as well as below, or the two kinds of record would differ in their
    // keys.
    QJsonObject o{
        {QStringLiteral("address"), FormatIPv4(info.hubAddress)},
        {QStringLiteral("kind"), int(info.kind)},
        {QStringLiteral("kindName"), HubSetup::KindName(info.kind)},
        {QStringLiteral("identified"), identified},
        {QStringLiteral("adapter"), address(info.adapterAddress)},
        {QStringLiteral("adapterMask"), info.adapterAddress ? address(info.adapterMask) : none},
        {QStringLiteral("listIndex"), none},
        {QStringLiteral("name"), none},
        {QStringLiteral("nameReported"), none},
        {QStringLiteral("serial"), none},
        {QStringLiteral("serialNumber"), none},
        {QStringLiteral("id2"), none},
        {QStringLiteral("firmware"), none},
        {QStringLiteral("mask"), none},
    };
    if (!identified)
        return o;
    o.insert(QStringLiteral("listIndex"), int(info.listIndex));
    // A hub without a name of its own has none here, not the list's stand-in "ZOQ Hub n".
    o.insert(QStringLiteral("name"), nameValid ? QJsonValue(info.nameText()) : none);
    o.insert(QStringLiteral("nameReported"), nameValid);
    o.insert(QStringLiteral("serial"), FormatSerial(info.serial));
    // A double holds every 32-bit unsigned number exactly, while an int would turn values above
    // 2147483647 negative.
    o.insert(QStringLiteral("serialNumber"), double(info.serial));
    o.insert(QStringLiteral("id2"), double(info.hubId2));
    o.insert(QStringLiteral("firmware"), QStringLiteral("%1.%2.%3").arg(info.fwMajor).arg(info.fwMinor).arg(info.fwBuild));
    o.insert(QStringLiteral("mask"), address(info.hubMask));
    return o;
}
