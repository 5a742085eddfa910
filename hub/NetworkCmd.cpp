#include "hub/NetworkCmd.h"

#include "hub/Clock.h"
#include "hub/HubBlocks.h"
#include "hub/Logging.h"

#include <QAtomicInteger>
#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QThread>

#include <cstring>

namespace {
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
    return QString::asprintf("H1-%04u-%04u", (serial / 10000u) % 10000u, serial % 10000u);
}

// ---- NetworkCmd ---------------------------------------------------------------------------

NetworkCmd::NetworkCmd(QObject *parent) : QObject(parent) {}
NetworkCmd::~NetworkCmd() = default;

int NetworkCmd::SendRecv(const void *, int, void *, int, quint16, int, quint32, quint32, quint16,
                         bool, int *replyLength)
{
    if (replyLength)
        *replyLength = 0;
    return SENDRECV_FAILED;
}

void NetworkCmd::SetTrace(bool, const QString &) {}
bool NetworkCmd::TraceEnabled() { return false; }
void NetworkCmd::TraceLog(const void *, int, bool) {}

void NetworkCmd::TraceLines(const void *bytes, int length, bool received, QString *line1,
                            QString *line2)
{
    const char *tag = "ETH ";
    const quint8 *p = static_cast<const quint8 *>(bytes);
    if (line1)
        *line1 = QString::asprintf(received ? "%s Recv %d bytes" : "%s Send %d bytes", tag, length);
    if (line2) {
        QString s = QString::asprintf("%s  Data: ", tag);
        for (int i = 0; i < length && p; ++i)
            s += QString::asprintf("%02X ", p[i]);
        *line2 = s;
    }
}

int NetworkCmd::GetAdapters(AdapterInfo *table, int capacity)
{
    int n = 0;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : all) {
        if (n >= capacity)
            break;
        if (!(iface.flags() & QNetworkInterface::IsUp))
            continue;
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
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
    if (address)
        *address = 0xFFFFFFFFu;
    return false;
}

void NetworkCmd::SetAdapterFilter(quint32 address) { adapterFilter.storeRelease(address); }
quint32 NetworkCmd::AdapterFilter() { return adapterFilter.loadAcquire(); }

int NetworkCmd::BroadcastAll(const void *, int, void *, int, ReplySource *, int, quint16, quint32,
                             quint16, int)
{
    return 0;
}

int NetworkCmd::DiscoverHubs(HubInfo *, int) { return 0; }

int NetworkCmd::DecodeDiscovery(const quint8 *, const ReplySource *, int, HubInfo *, int) { return 0; }
