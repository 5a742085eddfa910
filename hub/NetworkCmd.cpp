/*
 * Carries requests to hubs and formats the values around them: IPv4 addresses, serials and trace
 * lines. SendRecv passes one datagram to the shared ExchangeDispatcher and copies the reply into
 * the caller's buffer. Discovery runs in steps: DiscoverHubs builds the request, BroadcastAll
 * sends it through the adapters GetAdapters finds and lays the replies out in fixed-size slots,
 * and DecodeDiscovery turns those slots into HubInfo records. The trace settings sit behind one
 * mutex, and the adapter filter is an atomic value that DiscoverHubs reads for each search.
 */
#include "hub/NetworkCmd.h"

#include "hub/Clock.h"
#include "hub/ExchangeDispatcher.h"
#include "hub/HubCommands.h"
#include "hub/HubBlocks.h"
#include "hub/Logging.h"

#include <QAtomicInteger>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkInterface>
#include <QThread>

#include <cstring>
#include <mutex>

namespace {
// Starts as 0xFFFFFFFF, which BroadcastAll takes to mean every adapter. It is atomic so that one
// thread may set the filter while another starts a discovery.
QAtomicInteger<quint32> adapterFilter(0xFFFFFFFFu);
}

// ---- helpers ------------------------------------------------------------------------------

int GetMsOfDay() { return Clock::msOfDay(); }

void WaitMs(int ms)
{
    // Sleeps rather than spins; events of the calling thread are not processed either way.
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // Measured afresh on each turn, so a sleep that ends early is followed by another for the
        // rest. With ms at zero or below the first check returns without sleeping.
        const qint64 left = qint64(ms) - timer.elapsed();
        if (left <= 0)
            return;
        QThread::msleep(quint64(left));
    }
}

quint32 ParseIPv4(const QString &text)
{
    if (text.size() > 255)
        return 0xFFFFFFFFu;
    QString t = text;
    const int bracket = t.indexOf(QLatin1Char(']'));
    if (bracket >= 0)
        t[bracket] = QLatin1Char('.');
    else
        t.append(QLatin1Char('.'));
    quint32 result = 0;
    int start = 0;
    for (int part = 0; part < 4; ++part) {
        const int dot = t.indexOf(QLatin1Char('.'), start);
        if (dot < 0)
            return 0xFFFFFFFFu;
        const QStringRef digits = t.midRef(start, dot - start);
        // At most three digits, so value stays at 999 or less and cannot overflow before the check
        // against 255.
        if (digits.isEmpty() || digits.size() > 3)
            return 0xFFFFFFFFu;
        int value = 0;
        for (const QChar c : digits) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return 0xFFFFFFFFu;
            value = value * 10 + (c.unicode() - '0');
        }
        if (value > 255)
            return 0xFFFFFFFFu;
        result = (result << 8) | quint32(value);
        start = dot + 1;
    }
    return result;
}

QString FormatIPv4(quint32 a)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(a >> 24)
        .arg((a >> 16) & 0xFF)
        .arg((a >> 8) & 0xFF)
        .arg(a & 0xFF);
}

void FormatIPv4(quint32 address, char *buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    const QByteArray text = FormatIPv4(address).toLatin1();
    const int n = qMin(text.size(), size - 1);
    std::memcpy(buffer, text.constData(), size_t(n));
    buffer[n] = '\0';
}

QString FormatSerial(quint32 serial)
{
    // The last eight decimal digits in two groups, padded with zeros: 12345678 gives H1-1234-5678
    // and 42 gives H1-0000-0042. Digits above the eighth are dropped by the first remainder.
    return QString::asprintf("H1-%04u-%04u", (serial / 10000u) % 10000u, serial % 10000u);
}

// ---- NetworkCmd ---------------------------------------------------------------------------

NetworkCmd::NetworkCmd(QObject *parent) : QObject(parent) {}
NetworkCmd::~NetworkCmd() = default;

int NetworkCmd::SendRecv(const void *request, int requestLength, void *reply, int replyCapacity,
                         quint16 remotePort, int timeoutMs, quint32 localAddress,
                         quint32 remoteAddress, quint16 localPort, bool noReply, int *replyLength)
{
    // Cleared before any check, so each early return leaves the caller with a length of 0 rather
    // than an old value.
    if (replyLength)
        *replyLength = 0;
    if (!request || requestLength < 0)
        return SENDRECV_FAILED;
    // Without a buffer the capacity counts as 0, so nothing is copied, and a reply that is not
    // empty then fails as oversized.
    if (!reply)
        replyCapacity = 0;
    replyCapacity = qMax(replyCapacity, 0);

    TraceLog(request, requestLength, false);
    const QByteArray bytes(static_cast<const char *>(request), requestLength);
    const ExchangeDispatcher::Result r = ExchangeDispatcher::instance()->exchange(
        bytes, localAddress, localPort, remoteAddress, remotePort, timeoutMs, noReply);
    // When no reply was asked for or waited for, the dispatcher's code is the whole result, and
    // neither the buffer nor the trace sees a reply.
    if (r.code != SENDRECV_OK || noReply || timeoutMs < 1)
        return r.code;

    // Never more than the caller's buffer holds; an oversized reply fails the exchange.
    const int n = qMin(r.reply.size(), replyCapacity);
    if (n > 0)
        std::memcpy(reply, r.reply.constData(), size_t(n));
    // For an oversized reply this is the number of bytes copied, not the number received: 300
    // bytes into a buffer of 256 give 256 here and SENDRECV_FAILED below.
    if (replyLength)
        *replyLength = n;
    TraceLog(r.reply.constData(), n, true);
    return n == r.reply.size() ? SENDRECV_OK : SENDRECV_FAILED;
}

namespace {
std::mutex traceLock;  // keeps the two lines of one datagram together
bool traceOn = false;
QString tracePath;
constexpr int TRACE_LINE_MAX = 4095;
}  // namespace

void NetworkCmd::SetTrace(bool enabled, const QString &path)
{
    std::lock_guard<std::mutex> locker(traceLock);
    traceOn = enabled;
    tracePath = path;
}

bool NetworkCmd::TraceEnabled()
{
    std::lock_guard<std::mutex> locker(traceLock);
    return traceOn;
}

void NetworkCmd::TraceLog(const void *bytes, int length, bool received)
{
    // Held through the file write as well, so datagrams traced from several threads cannot mix
    // their lines and SetTrace cannot swap the path halfway.
    std::lock_guard<std::mutex> locker(traceLock);
    if (!traceOn)
        return;
    QString line1, line2;
    TraceLines(bytes, length, received, &line1, &line2);
    qCDebug(lcTrace).noquote() << line1;
    qCDebug(lcTrace).noquote() << line2;
    QFile file(tracePath);
    // The log category has its two lines by now; an empty path or a file that does not open loses
    // only the copy on disk.
    if (tracePath.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QByteArray text = (line1 + QLatin1Char('\n') + line2 + QLatin1Char('\n')).toLatin1();
    file.write(text);
}

void NetworkCmd::TraceLines(const void *bytes, int length, bool received, QString *line1,
                            QString *line2)
{
    const char *tag = "ETH ";
    const quint8 *p = static_cast<const quint8 *>(bytes);
    if (line1)
        *line1 = QString::asprintf(received ? "%s Recv %d bytes" : "%s Send %d bytes", tag, length);
    if (line2) {
        QString s = QString::asprintf("%s  Data: ", tag);
        static const char hex[] = "0123456789ABCDEF";
        // A byte takes three characters, 0x4F becoming "4F ". The prefix has 12, so 1361 bytes
        // fill the line to exactly 4095 and later bytes are left out. A null pointer gives the
        // prefix alone.
        for (int i = 0; i < length && p && s.size() + 3 <= TRACE_LINE_MAX; ++i) {
            s += QLatin1Char(hex[p[i] >> 4]);
            s += QLatin1Char(hex[p[i] & 0xF]);
            s += QLatin1Char(' ');
        }
        *line2 = s;
    }
}

int NetworkCmd::GetAdapters(AdapterInfo *table, int capacity)
{
    int n = 0;
    if (!table)
        return 0;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : all) {
        // Checked before an entry is written, so the table is never overrun; a capacity of zero or
        // less yields 0 adapters.
        if (n >= capacity)
            break;
        if (!(iface.flags() & QNetworkInterface::IsUp))
            continue;
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        // Points into entries, which lives until the end of this turn. Only the first IPv4 address
        // of an interface is used, and an interface without one takes up no table entry.
        const QNetworkAddressEntry *v4 = nullptr;
        for (const QNetworkAddressEntry &e : entries) {
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                v4 = &e;
                break;
            }
        }
        if (!v4)
            continue;
        AdapterInfo &a = table[n++];
        a.name = iface.name();
        a.description = iface.humanReadableName();
        // Keeps what stands before the first " - " of the readable name, so "Ethernet - Port 2"
        // becomes "Ethernet".
        const int cut = a.description.indexOf(QLatin1String(" - "));
        if (cut >= 0)
            a.description.truncate(cut);
        a.address = ParseIPv4(v4->ip().toString());
        a.mask = ParseIPv4(v4->netmask().toString());
    }
    return n;
}

bool NetworkCmd::FindAdapter(const QString &name, quint32 *address, quint32 *mask)
{
    AdapterInfo table[32];
    const int n = GetAdapters(table, 32);
    for (int i = 0; i < n; ++i) {
        if (table[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            if (address)
                *address = table[i].address;
            if (mask)
                *mask = table[i].mask;
            return true;
        }
    }
    // On failure the address becomes 0xFFFFFFFF while mask keeps what the caller had in it, so the
    // return value must be checked before the mask is used.
    if (address)
        *address = 0xFFFFFFFFu;
    return false;
}

void NetworkCmd::SetAdapterFilter(quint32 address) { adapterFilter.storeRelease(address); }
quint32 NetworkCmd::AdapterFilter() { return adapterFilter.loadAcquire(); }

int NetworkCmd::BroadcastAll(const void *request, int requestLength, void *replyArea, int slotSize,
                             ReplySource *sources, int maxReplies, quint16 remotePort,
                             quint32 adapterFilter, quint16 localPort, int windowMs)
{
    if (!request || requestLength < 0 || !replyArea || !sources || slotSize <= 0 || maxReplies <= 0)
        return 0;
    AdapterInfo table[32];
    const int count = GetAdapters(table, 32);
    // The parameter hides the file's atomic of the same name, so this changes the local copy only.
    // Both 0 and 0xFFFFFFFF select every adapter that has an address.
    if (adapterFilter == 0)
        adapterFilter = 0xFFFFFFFFu;
    QVector<ExchangeDispatcher::Adapter> selected;
    for (int i = 0; i < count; ++i) {
        if (table[i].address == 0)
            continue;
        if (adapterFilter == 0xFFFFFFFFu || table[i].address == adapterFilter)
            selected.append({table[i].address, table[i].mask});
    }
    if (selected.isEmpty())
        return 0;
    if (windowMs == 0)
        windowMs = 2000;

    QVector<ExchangeDispatcher::Collected> replies;
    const QByteArray bytes(static_cast<const char *>(request), requestLength);
    const int n = ExchangeDispatcher::instance()->discover(bytes, selected, localPort, remotePort, slotSize,
                                                           maxReplies, windowMs, &replies);
    if (n <= 0)
        return 0;
    quint8 *area = static_cast<quint8 *>(replyArea);
    for (int i = 0; i < replies.size() && i < maxReplies; ++i) {
        // Reply i starts at i * slotSize, the layout DecodeDiscovery relies on. The copy takes
        // slotSize bytes whatever arrived, so the collected data has to be at least that long, and
        // replyArea must hold maxReplies slots.
        std::memcpy(area + size_t(i) * size_t(slotSize), replies[i].data.constData(), size_t(slotSize));
        sources[i] = replies[i].source;
    }
    return qMin(replies.size(), maxReplies);
}

int NetworkCmd::DiscoverHubs(HubInfo *records, int capacity)
{
    if (!records || capacity <= 0)
        return 0;
    const QByteArray request = HubCommands::BuildDiscover();
    quint8 area[DISCOVERY_MAX_REPLIES * DISCOVERY_SLOT_SIZE];
    ReplySource sources[DISCOVERY_MAX_REPLIES];
    // sources runs parallel to area: entry i tells which hub and adapter slot i came from. With no
    // replies n is 0 and the decoding writes no record.
    const int n = BroadcastAll(request.constData(), request.size(), area, DISCOVERY_SLOT_SIZE, sources,
                               DISCOVERY_MAX_REPLIES, HUB_PORT, AdapterFilter(), LOCAL_PORT,
                               DISCOVERY_WINDOW_MS);
    return DecodeDiscovery(area, sources, n, records, capacity);
}

int NetworkCmd::DecodeDiscovery(const quint8 *replyArea, const ReplySource *sources, int count,
                                HubInfo *records, int capacity)
{
    int written = 0;
    // p counts replies and written counts records, so they drift apart when a reply is skipped. If
    // the first reply lacks the magic, the second becomes the record with listIndex 1 but is named
    // "ZOQ Hub 2" when it has no name of its own.
    for (int p = 1; p <= count && written < capacity; ++p) {
        const quint8 *r = replyArea + size_t(p - 1) * DISCOVERY_SLOT_SIZE;
        if (std::memcmp(r, DISCOVERY_MAGIC, MAGIC_SIZE) != 0)
            continue;  // still counts for the "ZOQ Hub %d" numbering
        const ReplySource &src = sources[p - 1];
        HubInfo &h = records[written++];
        // Zeroing first also ends the fallback name, which is copied without its terminator.
        std::memset(&h, 0, sizeof h);
        h.recordSize = sizeof(HubInfo);
        h.listIndex = quint32(written);
        h.serial = HubBytes::u32(r, DISC_SERIAL);
        h.hubId2 = HubBytes::u32(r, DISC_HUB_ID2);
        h.kind = r[DISC_KIND];
        h.fwMajor = r[DISC_FW_MAJOR];
        h.fwMinor = r[DISC_FW_MINOR];
        h.fwBuild = r[DISC_FW_BUILD];
        h.hubAddress = src.hubAddress;
        h.hubMask = src.hubMask;
        h.adapterAddress = src.adapterAddress;
        h.adapterMask = src.adapterMask;
        const quint8 first = r[DISC_NAME];
        // A first byte outside printable ASCII means the hub reports no usable name. Only that
        // byte decides; the others are copied as they are.
        if (first >= 0x20 && first <= 0x7E) {
            std::memcpy(h.name, r + DISC_NAME, DISC_NAME_SIZE);
        } else {
            const QByteArray fallback = QByteArray("ZOQ Hub ") + QByteArray::number(p);
            std::memcpy(h.name, fallback.constData(), size_t(qMin(fallback.size(), HubInfo::NAME_SIZE - 1)));
        }
        // A name that fills its whole field arrives without a terminator, so the last byte is
        // forced to zero at the cost of one character.
        h.name[HubInfo::NAME_SIZE - 1] = '\0';
    }
    return written;
}
