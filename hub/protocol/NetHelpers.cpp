/*
 * Converts IPv4 addresses between text and one number with the first part in the top byte, formats
 * serial numbers, and puts the calling thread to sleep for a given time. The functions keep no
 * state between calls.
 */
#include "hub/protocol/NetHelpers.h"

#include "hub/protocol/Clock.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstring>

int GetMsOfDay() { return Clock::msOfDay(); }

void WaitMs(int ms)
{
    // Sleeps rather than spins; events of the calling thread are not processed either way.
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // The time left is worked out anew after each sleep, so one that ends early is followed by
        // another; zero or a negative ms returns at once.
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
    // A ']' turned into a dot, or else the added dot, closes the fourth part, so all four are cut
    // the same way.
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
        const QStringView digits = QStringView(t).mid(start, dot - start);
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
    // Text that does not fit is cut to leave room for the terminator; 16 bytes hold the longest
    // address.
    const int n = qMin(text.size(), size - 1);
    std::memcpy(buffer, text.constData(), size_t(n));
    buffer[n] = '\0';
}

QString FormatSerial(quint32 serial)
{
    // 12345678 gives H1-1234-5678; digits above the eighth are dropped.
    return QString::asprintf("H1-%04u-%04u", (serial / 10000u) % 10000u, serial % 10000u);
}
