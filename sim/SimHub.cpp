/*
 * Emulates one hub on a loopback address, with its UDP protocol and its telnet console. A datagram
 * runs through handleDatagram, which has answer build the reply from m_model, sendReply apply the
 * configured faults and sendNow transmit it; the record is written before an undelayed reply
 * leaves. m_model is the live state that requests, tick and the console change, while m_origin
 * keeps the starting values that tick refers to. The console path ends in finishTelnet, and an
 * accepted session goes on to moveTo, which swaps the sockets. start has to succeed before the hub
 * receives on its own sockets.
 */
#include "sim/SimHub.h"

#include "hub/protocol/HubBlocks.h"
#include "sim/HubSetParser.h"
#include "sim/Recorder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <cstring>

namespace {

QString formatAddress(quint32 a)
{
    return QHostAddress(a).toString();
}

bool isLoopback(const QHostAddress &a)
{
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    return ok && (v4 >> 24) == 127;
}

quint8 *bytes(QByteArray &a)
{
    return reinterpret_cast<quint8 *>(a.data());
}

// Moves a value toward its origin's neighbourhood by at most one step; 255 means "not
// available" and stays so.
void wander(int &v, int origin, QRandomGenerator &rng, int spread = 3)
{
    if (v == 255 || origin == 255)
        return;
    // bounded(3) gives 0, 1 or 2, so the step is -1, 0 or 1. The result is held within spread of
    // the origin: a temperature that began at 253 stays between 250 and 254 and so never turns
    // into the 255 mark.
    const int step = int(rng.bounded(3)) - 1;
    v = qBound(qMax(0, origin - spread), v + step, qMin(254, origin + spread));
}

// A battery charges up to 100 % and then discharges down to 5 %, one percent every other
// tick, the sign of its current telling which way it goes.
void drift(int &level, int &current, int &voltage, int &remaining, int full, int origCurrent,
           quint64 tick, QRandomGenerator &rng, int mvPerPercent)
{
    if (current == 0 || level > 100)
        return;
    // Up to 20 either way around the starting current: 1000 gives 980 to 1020. The floor of 1
    // matters because a magnitude of 0 would lose the direction and stop this battery for good.
    const int magnitude = qMax(1, qAbs(origCurrent) + int(rng.bounded(41)) - 20);
    // On a turning tick only the sign flips and the level rests: at 100 and charging, current
    // becomes -1 here, the line after this block widens it to -magnitude, and two ticks later the
    // level falls to 99.
    if (tick % 2 == 0) {
        if (current > 0 && level >= 100)
            current = -1;
        else if (current < 0 && level <= 5)
            current = 1;
        else {
            const int step = current > 0 ? 1 : -1;
            level += step;
            voltage = qBound(0, voltage + step * mvPerPercent, 65535);
        }
    }
    current = current > 0 ? magnitude : -magnitude;
    // Integer arithmetic, rounded down: 5200 at 87 % leaves 4524. With full at 0 the remaining
    // charge is not touched, which tick uses for rack batteries.
    if (full > 0)
        remaining = full * level / 100;
}

} // namespace

// The seeds depend only on serial and index, so the same hub in the same place repeats its random
// course. Faults draw from a generator of their own, so the number of values tick consumes has no
// effect on which request or reply is hit.
SimHub::SimHub(int index, const HubModel &model, Recorder *recorder, QObject *parent)
    : QObject(parent), m_index(index), m_model(model), m_origin(model), m_recorder(recorder),
      m_rng(quint32(model.serial * 2654435761u + quint32(index))),
      m_faultRng(quint32(model.serial * 40503u + quint32(index) + 1u))
{
}

SimHub::~SimHub() = default;

// The serial is shown by its last eight digits in two zero-padded groups: 12345678 reads
// H1-1234-5678 and 70042 reads H1-0007-0042.
QString SimHub::describe() const
{
    const char *kind = m_model.isTwelvePort() ? "twelve-port hub" : m_model.isMini() ? "mini hub" : "rack hub";
    return QStringLiteral("%1  kind %2 (%3)  serial H1-%4-%5  \"%6\"")
        .arg(formatAddress(m_model.address), -15)
        .arg(m_model.kind)
        .arg(QLatin1String(kind))
        .arg((m_model.serial / 10000) % 10000, 4, 10, QLatin1Char('0'))
        .arg(m_model.serial % 10000, 4, 10, QLatin1Char('0'))
        .arg(QString::fromLatin1(m_model.name.left(DISC_NAME_SIZE)));
}

// Both probe sockets are locals and close on return, so a true result reserves nothing; it tells
// only that the ports were free at that moment.
bool SimHub::portsFree(quint32 address, bool tcpToo, QString *error)
{
    // Bound without address sharing, a probe fails whenever anything else holds the port on
    // this address or on all addresses.
    QUdpSocket probe;
    if (!probe.bind(QHostAddress(address), HUB_PORT, QAbstractSocket::DontShareAddress)) {
        *error = QStringLiteral("UDP port %1 of %2 is taken (%3)")
                     .arg(HUB_PORT).arg(formatAddress(address), probe.errorString());
        return false;
    }
    if (tcpToo) {
        QTcpServer tcp;
        if (!tcp.listen(QHostAddress(address), TELNET_PORT)) {
            *error = QStringLiteral("TCP port %1 of %2 is taken (%3)")
                         .arg(TELNET_PORT).arg(formatAddress(address), tcp.errorString());
            return false;
        }
    }
    return true;
}

bool SimHub::start(QString *error)
{
    if (m_model.faults.replyFrom != 0) {
        m_other = new QUdpSocket(this);
        if (!m_other->bind(QHostAddress(m_model.faults.replyFrom), HUB_PORT,
                           QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            *error = QStringLiteral("cannot bind %1:%2 for replyFrom: %3")
                         .arg(formatAddress(m_model.faults.replyFrom)).arg(HUB_PORT).arg(m_other->errorString());
            return false;
        }
    }
    return bindSockets(m_model.address, error);
}

// Serves both start and moveTo. The new pair is opened completely before the old one is given up,
// so a failure of either socket leaves m_udp, m_telnet and their connections as they were, and a
// moving hub keeps answering on its old address.
bool SimHub::bindSockets(quint32 address, QString *error)
{
    auto *udp = new QUdpSocket(this);
    // Shared, because the discovery socket holds port 8887 on all addresses as well.
    if (!udp->bind(QHostAddress(address), HUB_PORT,
                   QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        *error = QStringLiteral("cannot bind UDP %1:%2: %3").arg(formatAddress(address)).arg(HUB_PORT).arg(udp->errorString());
        delete udp;
        return false;
    }
    auto *tcp = new QTcpServer(this);
    if (!tcp->listen(QHostAddress(address), TELNET_PORT)) {
        *error = QStringLiteral("cannot listen on TCP %1:%2: %3").arg(formatAddress(address)).arg(TELNET_PORT).arg(tcp->errorString());
        delete udp;
        delete tcp;
        return false;
    }
    delete m_udp;
    delete m_telnet;
    m_udp = udp;
    m_telnet = tcp;
    connect(m_udp, &QUdpSocket::readyRead, this, &SimHub::onUdpReadyRead);
    connect(m_telnet, &QTcpServer::newConnection, this, &SimHub::onTelnetConnection);
    return true;
}

void SimHub::onUdpReadyRead()
{
    while (m_udp && m_udp->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_udp->receiveDatagram(MAX_DATAGRAM * 4);
        if (d.isNull())
            break;
        handleDatagram(d.data(), d.senderAddress(), quint16(d.senderPort()), false);
    }
}

// Every datagram leaves one record line, answered or not. The tests run in a fixed order: sender,
// reboot silence, counted drops, random drops, then the request itself. The first that applies
// ends the matter, so a request ignored while rebooting does not use up one of dropFirstRequests.
void SimHub::handleDatagram(const QByteArray &data, const QHostAddress &sender, quint16 port, bool broadcast)
{
    QJsonObject rec;
    rec.insert(QStringLiteral("hub"), m_index);
    rec.insert(QStringLiteral("address"), formatAddress(m_model.address));
    rec.insert(QStringLiteral("sender"), QStringLiteral("%1:%2").arg(sender.toString()).arg(port));
    rec.insert(QStringLiteral("via"), broadcast ? QStringLiteral("broadcast") : QStringLiteral("unicast"));
    rec.insert(QStringLiteral("command"), data.size() > HDR_COMMAND ? int(quint8(data[HDR_COMMAND])) : -1);
    rec.insert(QStringLiteral("bytes"), QString::fromLatin1(data.toHex()));

    QString note;
    QByteArray out;
    const int command = data.size() > HDR_COMMAND ? quint8(data[HDR_COMMAND]) : -1;
    const FaultModel &f = m_model.faults;
    const bool faulty = f.commands.isEmpty() || f.commands.contains(command);
    // A request that comes while this hub still owes an earlier request sent to it alone its
    // (delayed) reply: two exchanges in flight at once, which no program of ours should cause.
    if (!broadcast && m_repliesOwed > 0)
        rec.insert(QStringLiteral("repliesOwed"), m_repliesOwed);
    // This comes ahead of the checks below, so held replies go out even when the new request is
    // then ignored. A broadcast does not release them.
    if (!broadcast && isLoopback(sender))
        sendHeldReplies(sender, port, &rec);
    if (!isLoopback(sender)) {
        note = QStringLiteral("ignored: sender outside loopback");
    } else if (m_rebooting && !m_silentUntil.hasExpired()) {
        note = QStringLiteral("ignored: rebooting");
    } else if (faulty && m_requestsDropped < f.dropFirstRequests) {
        // With dropFirstRequests at 2, the first two matching requests vanish and the third goes
        // on. The count covers the life of the hub and is not reset by a reboot.
        ++m_requestsDropped;
        note = QStringLiteral("ignored: request dropped (fault)");
        rec.insert(QStringLiteral("faults"), QJsonArray{QStringLiteral("dropFirstRequests")});
    } else if (faulty && f.dropRequestShare > 0 && m_faultRng.generateDouble() < f.dropRequestShare) {
        note = QStringLiteral("ignored: request dropped (fault)");
        rec.insert(QStringLiteral("faults"), QJsonArray{QStringLiteral("dropRequest")});
    } else {
        // Nothing clears the flag when the silent time runs out; the first request to get this far
        // does.
        m_rebooting = false;
        const bool discovery = data.size() == REQ_DISCOVER && data.startsWith(REQUEST_MAGIC) &&
                               quint8(data[HDR_COMMAND]) == CMD_DISCOVER;
        if (broadcast && !discovery)
            note = QStringLiteral("ignored: only discovery is answered to a broadcast");
        else
            out = answer(data, &note);
        // Status 0 means the hub carried the request out. The reply is already built at this
        // point, so a change made here shows up only in later reads, and it happens even if
        // sendReply then loses the reply. A release has an empty reply and is not counted.
        if (out.size() > HDR_STATUS && out.at(HDR_STATUS) == char(0))
            changeElsewhere(command, &rec);
    }
    if (!note.isEmpty())
        rec.insert(QStringLiteral("note"), note);
    if (out.isEmpty()) {
        rec.insert(QStringLiteral("reply"), QJsonValue());
        m_recorder->write(rec);
        return;
    }
    std::function<void()> answerNow;
    sendReply(out, command, sender, port, &rec, &answerNow);
    // Recorded before it is answered: whoever reads the record once the answer is in finds it.
    m_recorder->write(rec);
    if (answerNow)
        answerNow();
}

void SimHub::sendHeldReplies(const QHostAddress &peer, quint16 port, QJsonObject *record)
{
    const quint64 key = (quint64(peer.toIPv4Address()) << 16) | port;
    const QList<QByteArray> held = m_held.take(key);
    for (const QByteArray &late : held)
        sendNow(late, peer, port, false);
    if (!held.isEmpty())
        record->insert(QStringLiteral("lateRepliesSent"), held.size());
}

void SimHub::changeElsewhere(int command, QJsonObject *record)
{
    // Counts the successful answers per command. With nth at 2 a change fires on the second one
    // alone, with nth at 0 on each.
    const int answered = ++m_answered[command];
    QJsonArray changed;
    for (const ElsewhereChange &change : qAsConst(m_model.elsewhere)) {
        if (change.after != command || (change.nth != 0 && change.nth != answered))
            continue;
        for (auto it = change.config.begin(); it != change.config.end(); ++it) {
            m_model.config[it.key()] = char(it.value());
            changed.append(QStringLiteral("config[%1]").arg(it.key()));
        }
        for (int i = 0; i < TIMING_RECORD_COUNT; ++i) {
            for (auto it = change.timing[i].begin(); it != change.timing[i].end(); ++it) {
                m_model.timing[i][it.key()] = char(it.value());
                changed.append(QStringLiteral("timing[%1][%2]").arg(i).arg(it.key()));
            }
        }
    }
    if (!changed.isEmpty())
        record->insert(QStringLiteral("changedElsewhere"), changed);
}

QByteArray SimHub::reply(quint8 command, quint8 status, const QByteArray &payload) const
{
    QByteArray r(HEADER_SIZE, '\0');
    std::memcpy(r.data(), DISCOVERY_MAGIC, MAGIC_SIZE);
    r[HDR_COMMAND] = char(command);
    r[HDR_STATUS] = char(status);
    r += payload;
    // Set last, because the length covers header and payload together. The pointer is fetched
    // after the append as well, since growing the array may move its buffer.
    HubBytes::setU16(bytes(r), HDR_LENGTH, quint16(r.size()));
    return r;
}

// Config and timing writes share one counter: with forgetFirstWrites at 1, the first write of
// either kind gets status 0 while the stored block stays unchanged, and the next one is kept. The
// client can notice it only by reading back.
bool SimHub::forgetWrite(QString *note)
{
    if (m_writesForgotten >= m_model.faults.forgetFirstWrites)
        return false;
    ++m_writesForgotten;
    *note = QStringLiteral("acknowledged, not kept (fault)");
    return true;
}

// Each check prepares the next: the header must be complete before its fields are read, and the
// exact size per command lets the second switch read at fixed offsets with no further length
// tests. A refusal is an ordinary reply with a Refuse status, and it changes nothing in the model.
QByteArray SimHub::answer(const QByteArray &req, QString *note)
{
    if (req.size() < HEADER_SIZE) {
        *note = QStringLiteral("refused: %1 bytes, shorter than a header").arg(req.size());
        return reply(req.size() > HDR_COMMAND ? quint8(req[HDR_COMMAND]) : 0, RefuseMalformed);
    }
    const quint8 cmd = quint8(req[HDR_COMMAND]);
    const quint8 *p = reinterpret_cast<const quint8 *>(req.constData());
    if (std::memcmp(p, REQUEST_MAGIC, MAGIC_SIZE) != 0) {
        *note = QStringLiteral("refused: wrong magic");
        return reply(cmd, RefuseMalformed);
    }
    if (HubBytes::u16(p, HDR_LENGTH) != req.size()) {
        *note = QStringLiteral("refused: length field %1 but %2 bytes received").arg(HubBytes::u16(p, HDR_LENGTH)).arg(req.size());
        return reply(cmd, RefuseMalformed);
    }
    if (p[HDR_ZERO16] != 0 || p[HDR_ZERO16 + 1] != 0 || p[HDR_STATUS] != 0) {
        *note = QStringLiteral("refused: header bytes 7 to 9 are not zero");
        return reply(cmd, RefuseMalformed);
    }
    int expected = -1;
    switch (cmd) {
    case CMD_SET_CONFIG: expected = REQ_SET_CONFIG; break;
    case CMD_GET_CONFIG: expected = REQ_GET_CONFIG; break;
    case CMD_GET_STATUS: expected = REQ_GET_STATUS; break;
    case CMD_SET_TIMING: expected = REQ_SET_TIMING; break;
    case CMD_GET_TIMING: expected = REQ_GET_TIMING; break;
    case CMD_RELEASE: expected = REQ_RELEASE; break;
    case CMD_SET_NAME: expected = REQ_SET_NAME; break;
    case CMD_GET_BASE_INFO: expected = REQ_GET_BASE_INFO; break;
    case CMD_FW_BEGIN: expected = REQ_FW_BEGIN; break;
    case CMD_FW_DATA: expected = REQ_FW_DATA; break;
    case CMD_REBOOT: expected = REQ_REBOOT; break;
    case CMD_DISCOVER: expected = REQ_DISCOVER; break;
    default:
        *note = QStringLiteral("refused: unknown command %1").arg(cmd);
        return reply(cmd, RefuseUnknown);
    }
    if (req.size() != expected) {
        *note = QStringLiteral("refused: %1 bytes, command %2 takes %3").arg(req.size()).arg(cmd).arg(expected);
        return reply(cmd, RefuseMalformed);
    }

    switch (cmd) {
    case CMD_DISCOVER:
        return discoveryReply();
    case CMD_GET_STATUS:
        return reply(cmd, 0, statusPayload());
    case CMD_GET_CONFIG:
        return reply(cmd, 0, m_model.config);
    case CMD_SET_CONFIG:
        if (forgetWrite(note))
            return reply(cmd, 0);
        m_model.config = req.mid(HDR_PAYLOAD, CONFIG_BLOCK_SIZE);
        return reply(cmd, 0);
    case CMD_GET_TIMING: {
        // Read and compared as unsigned, so an index such as 0xFFFFFFFF is refused and cannot turn
        // into a negative subscript.
        const quint32 index = HubBytes::u32(p, GET_TIMING_INDEX);
        if (index >= quint32(TIMING_RECORD_COUNT)) {
            *note = QStringLiteral("refused: timing record %1 does not exist").arg(index);
            return reply(cmd, RefuseArgument);
        }
        return reply(cmd, 0, m_model.timing[index]);
    }
    case CMD_SET_TIMING:
        if (forgetWrite(note))
            return reply(cmd, 0);
        for (int i = 0; i < TIMING_RECORD_COUNT; ++i)
            m_model.timing[i] = req.mid(HDR_PAYLOAD + i * TIMING_RECORD_SIZE, TIMING_RECORD_SIZE);
        return reply(cmd, 0);
    case CMD_RELEASE:
        // The program does not wait for an answer, so none is sent.
        *note = QStringLiteral("released");
        return QByteArray();
    case CMD_SET_NAME: {
        const QByteArray field = req.mid(SET_NAME_FIELD, SET_NAME_SIZE);
        const int end = field.indexOf('\0');
        m_model.name = end < 0 ? field : field.left(end);
        *note = QStringLiteral("name set to \"%1\"").arg(QString::fromLatin1(m_model.name));
        return reply(cmd, 0);
    }
    case CMD_GET_BASE_INFO: {
        QByteArray payload(REPLY_GET_BASE_INFO - HEADER_SIZE, '\0');
        payload[BASE_INFO_PTP_MODE - HDR_PAYLOAD] = char(m_model.ptpMode);
        HubBytes::setU32(bytes(payload), BASE_INFO_PTP_ADDRESS - HDR_PAYLOAD, m_model.ptpAddress);
        HubBytes::setU32(bytes(payload), BASE_INFO_PTP_SECOND - HDR_PAYLOAD, m_model.ptpSecondAddress);
        return reply(cmd, 0, payload);
    }
    case CMD_FW_BEGIN:
        return firmwareBegin(req, note);
    case CMD_FW_DATA:
        return firmwareData(req, note);
    case CMD_REBOOT:
        return reboot(req, note);
    }
    return QByteArray();
}

QByteArray SimHub::firmwareBegin(const QByteArray &req, QString *note)
{
    const quint8 *p = reinterpret_cast<const quint8 *>(req.constData());
    if (!m_model.firmwareUpload) {
        *note = QStringLiteral("refused: this hub takes no firmware");
        return reply(CMD_FW_BEGIN, RefuseUnknown);
    }
    const int blocks = HubBytes::u16(p, FW_BEGIN_BLOCKS);
    const int image = HubBytes::u16(p, FW_BEGIN_IMAGE);
    // Image numbers run from 0 to 3, and the two bytes after the 16-bit number have to be zero. An
    // upload of 0 blocks could never complete, because firmwareData raises next before comparing
    // it with the block count.
    if (blocks == 0 || image > 3 || p[FW_BEGIN_IMAGE + 2] != 0 || p[FW_BEGIN_IMAGE + 3] != 0) {
        *note = QStringLiteral("refused: %1 blocks for image %2").arg(blocks).arg(image);
        return reply(CMD_FW_BEGIN, RefuseArgument);
    }
    m_upload = Upload();
    m_upload.active = true;
    m_upload.blocks = blocks;
    m_upload.image = image;
    m_upload.data.reserve(blocks * FW_BLOCK_SIZE);
    *note = QStringLiteral("upload of %1 blocks to image %2 begun").arg(blocks).arg(image);
    return reply(CMD_FW_BEGIN, 0);
}

// Blocks are taken strictly in order, and m_upload.next moves only when one is stored. A refused
// block can therefore be sent again, but repeating one already stored is refused, because next has
// passed it. Each reply, refusals included, carries an index back to the client.
QByteArray SimHub::firmwareData(const QByteArray &req, QString *note)
{
    const quint8 *p = reinterpret_cast<const quint8 *>(req.constData());
    const quint32 index = HubBytes::u32(p, FW_DATA_INDEX);
    auto answer = [this](quint8 status, quint32 echo) {
        QByteArray payload(REPLY_FW_DATA - HEADER_SIZE, '\0');
        HubBytes::setU32(bytes(payload), FW_DATA_ECHO - HDR_PAYLOAD, echo);
        return reply(CMD_FW_DATA, status, payload);
    };
    if (!m_model.firmwareUpload) {
        *note = QStringLiteral("refused: this hub takes no firmware");
        return answer(RefuseUnknown, index);
    }
    if (!m_upload.active) {
        *note = QStringLiteral("refused: block %1 without a begun upload").arg(index);
        return answer(RefuseState, index);
    }
    if (index != quint32(m_upload.next)) {
        *note = QStringLiteral("refused: block %1 where block %2 was due").arg(index).arg(m_upload.next);
        return answer(RefuseArgument, index);
    }
    const FaultModel &f = m_model.faults;
    // A negative number switches this fault off. The block is not stored and next stays, so each
    // retry of the same block fails again and the upload cannot finish.
    if (f.fwFailAtBlock >= 0 && index == quint32(f.fwFailAtBlock)) {
        *note = QStringLiteral("refused: block %1 failed (fault)").arg(index);
        return answer(RefuseWriteFailed, index);
    }
    m_upload.data += req.mid(FW_DATA_BYTES, FW_BLOCK_SIZE);
    ++m_upload.next;
    quint32 echo = index;
    if (f.fwWrongIndexAt >= 0 && index == quint32(f.fwWrongIndexAt)) {
        echo = index + 1;
        *note = QStringLiteral("block %1 stored, index %2 echoed (fault)").arg(index).arg(echo);
    }
    // next was raised above, so with 3 blocks this holds after index 2. Once active is off, a
    // further block is refused with RefuseState. A dump file that cannot be written shows up only
    // in the note; the hub still answers with status 0.
    if (m_upload.next == m_upload.blocks) {
        m_upload.active = false;
        QString where;
        if (!m_dumpDir.isEmpty()) {
            // The file name is made of numbers only, whatever the hub set says.
            const QString path = QDir(m_dumpDir).filePath(
                QStringLiteral("hub%1-image%2.bin").arg(m_index).arg(m_upload.image));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                file.write(m_upload.data) == m_upload.data.size() && file.flush())
                where = QStringLiteral(", written to ") + path;
            else
                where = QStringLiteral(", cannot write ") + path + QStringLiteral(": ") + file.errorString();
        }
        const QString done = QStringLiteral("image %1 complete, %2 blocks%3")
                                 .arg(m_upload.image).arg(m_upload.blocks).arg(where);
        *note = note->isEmpty() ? done : *note + QStringLiteral("; ") + done;
    }
    return answer(0, echo);
}

QByteArray SimHub::reboot(const QByteArray &req, QString *note)
{
    const quint8 *p = reinterpret_cast<const quint8 *>(req.constData());
    if (!m_model.firmwareUpload) {
        *note = QStringLiteral("refused: this hub takes no firmware");
        return reply(CMD_REBOOT, RefuseUnknown);
    }
    const int image = HubBytes::u16(p, REBOOT_IMAGE);
    if (image > 3 || p[HDR_PAYLOAD] != 0 || p[HDR_PAYLOAD + 1] != 0 || p[REBOOT_IMAGE + 2] != 0 ||
        p[REBOOT_IMAGE + 3] != 0) {
        *note = QStringLiteral("refused: reboot from image %1").arg(image);
        return reply(CMD_REBOOT, RefuseArgument);
    }
    // An unfinished upload is lost. The reply to the reboot itself still goes out, since
    // handleDatagram tested the flag before calling in here. The sockets stay open during the
    // silence, so requests are still read and recorded, only not answered.
    m_upload = Upload();
    m_rebooting = true;
    m_silentUntil = QDeadlineTimer(m_model.rebootMs);
    *note = QStringLiteral("rebooting from image %1, silent for %2 ms").arg(image).arg(m_model.rebootMs);
    return reply(CMD_REBOOT, 0);
}

// Faults are applied in a fixed order: the reply is dropped first or else altered, and then its
// source, delay, duplicate and lateness are settled. By now the request has been carried out, so a
// lost or spoiled reply does not undo a write.
void SimHub::sendReply(QByteArray out, int command, const QHostAddress &requester, quint16 port, QJsonObject *record,
                       std::function<void()> *answerNow)
{
    const FaultModel &f = m_model.faults;
    const bool applies = f.any() && (f.commands.isEmpty() || f.commands.contains(command));
    auto drawn = [this](double share) { return share >= 1.0 || m_faultRng.generateDouble() < share; };
    QJsonArray applied;
    // A hub outside the requester's subnet can only answer discovery by broadcast. The hub's
    // socket is bound to its loopback address, so the broadcast leaves through loopback only.
    const bool broadcastReply = f.discoveryByBroadcast && command == CMD_DISCOVER;
    const QHostAddress to = broadcastReply ? QHostAddress(QHostAddress::Broadcast) : requester;
    if (broadcastReply)
        applied.append(QStringLiteral("discoveryByBroadcast"));
    if (applies && f.dropShare > 0) {
        // Deterministic share: exactly one reply in 1/dropShare goes missing.
        m_dropCredit += f.dropShare;
        // With dropShare at 0.25 the credit reaches 1.0 on the fourth reply, which is lost, and
        // starts again from 0. The small tolerance absorbs rounding: ten additions of 0.1 give
        // slightly less than 1.0 and still count.
        if (m_dropCredit >= 1.0 - 1e-9) {
            m_dropCredit -= 1.0;
            applied.append(QStringLiteral("drop"));
            record->insert(QStringLiteral("faults"), applied);
            record->insert(QStringLiteral("reply"), QJsonValue());
            return;
        }
    }
    // Only the answer claims a refusal: a config write that arrives under this fault has already
    // replaced m_model.config.
    if (applies && f.refuseStatus != 0) {
        out[HDR_STATUS] = char(f.refuseStatus);
        applied.append(QStringLiteral("refuseStatus"));
    }
    if (applies && f.wrongMagic) {
        out[0] = '#';
        applied.append(QStringLiteral("wrongMagic"));
    }
    if (applies && f.zeroCommandByte && out.size() > HDR_COMMAND) {
        out[HDR_COMMAND] = '\0';
        applied.append(QStringLiteral("zeroCommandByte"));
    }
    // Later alterations build on earlier ones: for a longer reply, truncateTo 10 with oversizeBy 4
    // yields 14 bytes, the last four 0xEE. The length field in the header is not adjusted to any
    // of this.
    if (applies && f.truncateTo >= 0 && out.size() > f.truncateTo) {
        out.truncate(f.truncateTo);
        applied.append(QStringLiteral("truncateTo"));
    }
    if (applies && f.oversizeBy > 0) {
        out.append(QByteArray(f.oversizeBy, char(0xEE)));
        applied.append(QStringLiteral("oversizeBy"));
    }
    const bool fromOther = applies && f.replyFrom != 0 && drawn(f.replyFromShare);
    if (fromOther)
        applied.append(QStringLiteral("replyFrom"));
    const int delay = applies && f.delayMs > 0 && drawn(f.delayShare) ? f.delayMs : 0;
    if (delay > 0)
        applied.append(QStringLiteral("delayMs"));
    const int duplicate = applies && f.duplicateAfterMs >= 0 && drawn(f.duplicateShare) ? f.duplicateAfterMs : -1;
    if (duplicate >= 0)
        applied.append(QStringLiteral("duplicateAfterMs"));
    // A broadcast discovery reply is not held, because the store is keyed by the requester's
    // address and a broadcast destination would never match one.
    const bool late = applies && f.lateShare > 0 && !broadcastReply && m_faultRng.generateDouble() < f.lateShare;
    if (late)
        applied.append(QStringLiteral("late"));
    if (!applied.isEmpty())
        record->insert(QStringLiteral("faults"), applied);
    record->insert(QStringLiteral("reply"), QString::fromLatin1(out.toHex()));

    if (late) {
        // Past the requester's time-out by construction: it goes out only once the requester
        // has moved on to its next request, just ahead of that request's answer.
        QList<QByteArray> &held = m_held[(quint64(to.toIPv4Address()) << 16) | port];
        if (held.size() < 8)
            held.append(out);
        return;
    }

    if (delay > 0) {
        // Owed to a request sent to this hub alone; a broadcast discovery is every hub's.
        const int owed = record->value(QStringLiteral("via")).toString() == QLatin1String("unicast") ? 1 : 0;
        m_repliesOwed += owed;
        QTimer::singleShot(delay, this, [this, out, to, port, fromOther, owed] {
            m_repliesOwed -= owed;
            sendNow(out, to, port, fromOther);
        });
    } else {
        *answerNow = [this, out, to, port, fromOther] { sendNow(out, to, port, fromOther); };
    }
    // Timed from now and not from the first copy, so the delay is added: delayMs 200 with
    // duplicateAfterMs 50 sends at about 200 and 250 ms.
    if (duplicate >= 0)
        QTimer::singleShot(delay + duplicate, this, [this, out, to, port, fromOther] { sendNow(out, to, port, fromOther); });
}

void SimHub::sendNow(const QByteArray &bytes, const QHostAddress &to, quint16 port, bool fromOther)
{
    // The socket is chosen at the moment of sending, so a delayed reply that outlasts a move
    // leaves from the new address. Without a second socket the choice falls back to m_udp.
    QUdpSocket *s = fromOther && m_other ? m_other : m_udp;
    // The limited broadcast is allowed: from a socket bound to a loopback address the system
    // sends it through loopback only.
    if (!s || !(isLoopback(to) || to == QHostAddress(QHostAddress::Broadcast)))
        return;
    if (s->writeDatagram(bytes, to, port) != bytes.size())
        qWarning("zoq-hub-sim: hub %d could not send %d bytes to %s:%u: %s", m_index, int(bytes.size()),
                 qPrintable(to.toString()), port, qPrintable(s->errorString()));
}

// Fills a whole slot of fixed size itself instead of going through reply. Bytes not set here stay
// zero, such as the rest of a short name; a name of the full DISC_NAME_SIZE has no zero behind it
// within the field.
QByteArray SimHub::discoveryReply() const
{
    QByteArray r(DISCOVERY_SLOT_SIZE, '\0');
    quint8 *b = bytes(r);
    std::memcpy(b, DISCOVERY_MAGIC, MAGIC_SIZE);
    HubBytes::setU16(b, HDR_LENGTH, quint16(DISCOVERY_SLOT_SIZE));
    b[HDR_COMMAND] = CMD_DISCOVER;
    HubBytes::setU32(b, DISC_SERIAL, m_model.serial);
    HubBytes::setU32(b, DISC_HUB_ID2, m_model.id2);
    b[DISC_FW_MAJOR] = quint8(m_model.fw[0]);
    b[DISC_FW_MINOR] = quint8(m_model.fw[1]);
    b[DISC_FW_BUILD] = quint8(m_model.fw[2]);
    b[DISC_KIND] = quint8(m_model.kind);
    const QByteArray name = m_model.name.left(DISC_NAME_SIZE);
    std::memcpy(b + DISC_NAME, name.constData(), size_t(name.size()));
    return r;
}

QByteArray SimHub::statusPayload() const
{
    const bool twelve = m_model.isTwelvePort();
    const int size = twelve ? REPLY_GET_STATUS_TWELVE - HEADER_SIZE : STATUS_BLOCK_SIZE;
    // The buffer has the twelve-port size for all kinds, and the return copies the first size
    // bytes, so STATUS_BLOCK_SIZE must not exceed it. It starts zeroed, so fields that a kind does
    // not have are sent as 0.
    quint8 b[REPLY_GET_STATUS_TWELVE - HEADER_SIZE] = {};
    const BaseModel &base = m_model.base;
    const bool rack = !twelve && !m_model.isMini();

    b[StatusBlock::REVISION] = quint8(base.revision);
    b[StatusBlock::READY] = quint8(base.ready);
    if (!twelve)
        HubBytes::setU16(b, StatusBlock::CONNECTOR_MV, quint16(base.voltage));
    if (rack) {
        HubBytes::setU16(b, StatusBlock::AUX_MV, quint16(base.auxVoltage));
        HubBytes::setU16(b, StatusBlock::BACKUP14_MV, quint16(base.backupRail));
        HubBytes::setU16(b, StatusBlock::DC14_MV, quint16(base.rail14));
        HubBytes::setU16(b, StatusBlock::DC48_MV, quint16(base.rail48));
        b[StatusBlock::POWER_STATUS] = quint8(base.powerStatus);
    }
    b[StatusBlock::BOARD_TEMP] = quint8(base.temperature);
    b[StatusBlock::REMOTE_TEMP_LOW] = quint8(base.remoteTemperatureLow);
    b[StatusBlock::REMOTE_TEMP_HIGH] = quint8(base.remoteTemperatureHigh);
    b[StatusBlock::ERROR] = quint8(base.error);
    b[StatusBlock::ENABLE_BITS] = quint8(base.enableBits);
    for (int i = 0; i < StatusBlock::SIGNAL_REG_COUNT; ++i)
        b[StatusBlock::SIGNAL_REGS + i] = quint8(base.signalRegs[i]);
    b[StatusBlock::COMM_ROUTER] = quint8(base.routerStatus);
    for (int i = 0; i < 3; ++i)
        b[StatusBlock::CONFIG_REGS + i] = quint8(base.configRegs[i]);
    b[StatusBlock::IMPACT_COUNT] = quint8(base.impactCount);
    b[StatusBlock::CONFIG_REG4] = quint8(base.configReg4);
    if (m_model.isMini())
        b[StatusBlock::MINI_FLAGS] = quint8(base.flags);
    if (twelve)
        b[StatusBlock::TWELVE_FLAGS] = quint8(base.flags);

    const int slotCount = twelve ? 3 : StatusBlock::SLOT_COUNT;
    for (int i = 0; i < slotCount; ++i) {
        const ModuleModel &m = m_model.modules[i];
        quint8 *e = b + StatusBlock::slotOffset(i);
        if (m.type == 0)
            continue;
        e[StatusBlock::SLOT_TYPE] = quint8(m.type);
        if (HubSetParser::isRackBattery(m.type)) {
            e[StatusBlock::RBAT_REVISION] = quint8(m.revision);
            e[StatusBlock::RBAT_STATUS] = quint8(m.statusRegister);
            e[StatusBlock::RBAT_MODULE_TEMP] = quint8(m.temperature);
            e[StatusBlock::RBAT_CELLS_TEMP] = quint8(m.cellsTemperature);
            // The current is signed and goes out in two's complement: -500 is sent as 0xFE0C, or
            // 65036 unsigned.
            HubBytes::setU16(e, StatusBlock::RBAT_CURRENT, quint16(qint16(m.current)));
            HubBytes::setU16(e, StatusBlock::RBAT_VOLTAGE, quint16(m.voltage));
            e[StatusBlock::RBAT_LEVEL] = quint8(m.level);
        } else if (HubSetParser::isMiniBattery(m.type)) {
            HubBytes::setU16(e, StatusBlock::MBAT_SERIAL, quint16(m.serial));
            HubBytes::setU16(e, StatusBlock::MBAT_DATE, quint16(m.date));
            e[StatusBlock::MBAT_MODULE_TEMP] = quint8(m.temperature);
            HubBytes::setU16(e, StatusBlock::MBAT_CURRENT, quint16(qint16(m.current)));
            HubBytes::setU16(e, StatusBlock::MBAT_VOLTAGE, quint16(m.voltage));
            e[StatusBlock::MBAT_LEVEL] = quint8(m.level);
            HubBytes::setU16(e, StatusBlock::MBAT_REMAINING, quint16(m.remaining));
            HubBytes::setU16(e, StatusBlock::MBAT_FULL, quint16(m.full));
            e[StatusBlock::MBAT_FLAGS] = quint8(m.flags);
        } else {
            e[StatusBlock::SLOT_REVISION] = quint8(m.revision);
            e[StatusBlock::SLOT_GLOBAL_READY] = quint8(m.ready);
            e[StatusBlock::SLOT_PORT_READY] = quint8(m.readyRegister);
            e[StatusBlock::SLOT_TEMP1] = quint8(m.temperature1);
            e[StatusBlock::SLOT_TEMP2] = quint8(m.temperature2);
            HubBytes::setU16(e, StatusBlock::SLOT_MAIN_MA, quint16(m.mainCurrent));
            HubBytes::setU16(e, StatusBlock::SLOT_AUX_MA, quint16(m.auxCurrent));
            e[StatusBlock::SLOT_ERROR] = quint8(m.error);
            for (int k = 0; k < 4; ++k)
                e[StatusBlock::SLOT_CONFIG_REGS + k] = quint8(m.configRegs[k]);
        }
    }

    // A twelve-port hub sends its two battery packs as big-endian records where a fourth
    // slot entry would be.
    if (twelve && m_model.modules[3].type == MODULE_TWELVE_BATTERY) {
        for (int j = 0; j < 2; ++j) {
            const PackModel &pk = m_model.modules[3].packs[j];
            quint8 *r = b + TWELVE_BATTERY_RECORD + j * TWELVE_BATTERY_RECORD_SIZE;
            HubBytes::setU16be(r, 0, quint16(pk.full));
            r[2] = quint8(pk.level);
            HubBytes::setU16be(r, 3, quint16(pk.remaining));
            HubBytes::setU16be(r, 5, quint16(pk.voltage));
            HubBytes::setU16be(r, 7, quint16(qint16(pk.current)));
            r[9] = quint8(pk.temperature);
        }
    }

    // Laid on last, so a patched byte wins over anything the model supplied, battery records
    // included. The keys are offsets into b and have to stay within it.
    for (auto it = m_model.statusPatch.begin(); it != m_model.statusPatch.end(); ++it)
        b[it.key()] = quint8(it.value());
    return QByteArray(reinterpret_cast<const char *>(b), size);
}

// One call is one step in time: temperatures make a small bounded move around m_origin, batteries
// go through drift. m_origin itself is not updated, as a moving centre would let the temperatures
// creep away from where they began.
void SimHub::tick()
{
    if (!m_model.living)
        return;
    ++m_ticks;
    BaseModel &b = m_model.base;
    const BaseModel &ob = m_origin.base;
    wander(b.temperature, ob.temperature, m_rng);
    wander(b.remoteTemperatureLow, ob.remoteTemperatureLow, m_rng);
    wander(b.remoteTemperatureHigh, ob.remoteTemperatureHigh, m_rng);
    for (int i = 0; i < 4; ++i) {
        ModuleModel &m = m_model.modules[i];
        const ModuleModel &o = m_origin.modules[i];
        if (m.type == 0)
            continue;
        if (HubSetParser::isTwelveBattery(m.type)) {
            for (int j = 0; j < 2; ++j) {
                PackModel &p = m.packs[j];
                drift(p.level, p.current, p.voltage, p.remaining, p.full, o.packs[j].current, m_ticks, m_rng, 20);
                wander(p.temperature, o.packs[j].temperature, m_rng);
            }
        } else if (HubSetParser::isRackBattery(m.type) || HubSetParser::isMiniBattery(m.type)) {
            // Only mini batteries report a remaining charge, so a rack battery passes 0 and drift
            // skips that part. One percent is worth 25 mV on a mini battery and 20 on the rack
            // type: from 50 to 51 % the mini voltage rises by 25.
            const int full = HubSetParser::isMiniBattery(m.type) ? m.full : 0;
            drift(m.level, m.current, m.voltage, m.remaining, full, o.current, m_ticks, m_rng,
                  HubSetParser::isMiniBattery(m.type) ? 25 : 20);
            wander(m.temperature, o.temperature, m_rng);
            wander(m.cellsTemperature, o.cellsTemperature, m_rng);
        } else {
            wander(m.temperature1, o.temperature1, m_rng);
            wander(m.temperature2, o.temperature2, m_rng);
            wander(m.mainCurrent, o.mainCurrent, m_rng, 12);
            wander(m.auxCurrent, o.auxCurrent, m_rng, 6);
        }
    }
}

void SimHub::onTelnetConnection()
{
    while (m_telnet && m_telnet->hasPendingConnections()) {
        QTcpSocket *s = m_telnet->nextPendingConnection();
        // The server owns its pending sockets by default. The hub takes them over, because an
        // accepted session leads to moveTo, which deletes this server while the session's socket
        // is still in use.
        s->setParent(this);
        m_sessions.insert(s, TelnetSession());
        TelnetSession &session = m_sessions[s];
        if (!isLoopback(s->peerAddress())) {
            finishTelnet(s, false, QStringLiteral("refused: peer outside loopback"));
            continue;
        }
        // The console gives up on a client that never finishes its answers.
        session.timer = new QTimer(s);
        session.timer->setSingleShot(true);
        connect(session.timer, &QTimer::timeout, this,
                [this, s] { finishTelnet(s, false, QStringLiteral("rejected: incomplete answers after 10 s")); });
        session.timer->start(10000);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onTelnetData(s); });
        connect(s, &QTcpSocket::disconnected, this,
                [this, s] { finishTelnet(s, false, QStringLiteral("closed by the client")); });
        // IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD, then the greeting.
        s->write(QByteArray("\xFF\xFB\x01\xFF\xFB\x03", 6));
        s->write(QByteArray("ZOQ hub network console\r\nserial ") +
                 QByteArray::number(m_model.serial) + QByteArray("\r\n"));
    }
}

// TCP may deliver the answers in any number of pieces, so they gather in received, and their form
// is not judged until the closing NN9 line has arrived.
void SimHub::onTelnetData(QTcpSocket *s)
{
    auto it = m_sessions.find(s);
    if (it == m_sessions.end() || it->finished)
        return;
    it->received += s->readAll();
    // The answers the console takes: Enter, 0 (server settings), the address, N with the
    // number of host bits, NN and 9 (save and leave), each line ended by CR LF.
    static const QRegularExpression answers(
        QStringLiteral("^\\r\\n0\\r\\n(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\r\\nN(\\d{1,2})\\r\\nNN9\\r\\n$"));
    // Checked ahead of the ending, so an overlong input is rejected even if it closes correctly.
    // finishTelnet erases the session and leaves the iterator invalid, hence the immediate return.
    if (it->received.size() > 256) {
        finishTelnet(s, false, QStringLiteral("rejected: more than 256 bytes"));
        return;
    }
    if (!it->received.endsWith("NN9\r\n"))
        return;
    const QRegularExpressionMatch m = answers.match(QString::fromLatin1(it->received));
    if (!m.hasMatch()) {
        finishTelnet(s, false, QStringLiteral("rejected: answers not in the expected form"));
        return;
    }
    quint32 addr = 0;
    for (int i = 1; i <= 4; ++i) {
        const int part = m.captured(i).toInt();
        if (part > 255) {
            finishTelnet(s, false, QStringLiteral("rejected: address part %1 out of range").arg(part));
            return;
        }
        addr = (addr << 8) | quint32(part);
    }
    const int bits = m.captured(5).toInt();
    if (bits > 32) {
        finishTelnet(s, false, QStringLiteral("rejected: %1 host bits").arg(bits));
        return;
    }
    finishTelnet(s, true, QString(), addr, bits);
}

// The single end of a session, reached from the data, the timer, a disconnect or a foreign peer.
// Whichever comes first wins; later calls find no session and return.
void SimHub::finishTelnet(QTcpSocket *s, bool accepted, const QString &note, quint32 newAddress, int hostBits)
{
    auto it = m_sessions.find(s);
    if (it == m_sessions.end() || it->finished)
        return;
    it->finished = true;
    if (it->timer)
        it->timer->stop();
    QJsonObject rec;
    rec.insert(QStringLiteral("hub"), m_index);
    rec.insert(QStringLiteral("address"), formatAddress(m_model.address));
    rec.insert(QStringLiteral("sender"), QStringLiteral("%1:%2").arg(s->peerAddress().toString()).arg(s->peerPort()));
    rec.insert(QStringLiteral("via"), QStringLiteral("telnet"));
    rec.insert(QStringLiteral("command"), -1);
    rec.insert(QStringLiteral("bytes"), QString::fromLatin1(it->received.toHex()));
    rec.insert(QStringLiteral("accepted"), accepted);
    // Erased before the socket is closed: disconnectFromHost can emit disconnected at once, which
    // calls back into this method, and that call must find nothing. rec already holds what the
    // record needs from the session.
    m_sessions.erase(it);

    if (s->state() == QAbstractSocket::ConnectedState) {
        s->write(accepted ? QByteArray("\r\nParameters stored, restarting the network.\r\n")
                          : QByteArray("\r\nInvalid input, nothing changed.\r\n"));
        s->disconnectFromHost();
    }
    // deleteLater and not delete, since this may run inside one of the socket's own signals. If
    // the socket is already unconnected, its disconnected signal has passed and will not come
    // again, so the deletion is requested directly.
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    if (s->state() == QAbstractSocket::UnconnectedState)
        s->deleteLater();

    if (!accepted) {
        rec.insert(QStringLiteral("note"), note);
        m_recorder->write(rec);
        return;
    }
    const quint32 mask = hostBits >= 32 ? 0 : (0xFFFFFFFFu << hostBits);
    rec.insert(QStringLiteral("newAddress"), formatAddress(newAddress));
    rec.insert(QStringLiteral("newMask"), formatAddress(mask));
    // accepted says only that the answers were well formed. moveTo may still keep the old address;
    // its note in the record tells how it ended.
    moveTo(newAddress, mask, &rec);
    m_recorder->write(rec);
}

void SimHub::moveTo(quint32 address, quint32 mask, QJsonObject *record)
{
    QString error;
    if (address == m_model.address) {
        // Returns without new sockets: bindSockets opens the new pair while the old one is still
        // listening, and on the same address the two would collide.
        m_model.mask = mask;
        record->insert(QStringLiteral("note"), QStringLiteral("address unchanged, mask set"));
        return;
    }
    if ((address >> 24) != 127 || (address & 0xFFFFFF) == 0 || (address & 0xFFFFFF) == 0xFFFFFF) {
        // An emulated hub never leaves loopback.
        record->insert(QStringLiteral("note"), QStringLiteral("kept the old address: new address outside loopback"));
        return;
    }
    if (m_addressInUse && m_addressInUse(address)) {
        record->insert(QStringLiteral("note"), QStringLiteral("kept the old address: another hub uses the new one"));
        return;
    }
    // No probe here: the discovery socket shares port 8887 on every address already.
    if (!bindSockets(address, &error)) {
        record->insert(QStringLiteral("note"), QStringLiteral("kept the old address: ") + error);
        return;
    }
    // The model follows only after both sockets are bound, so it names an address the hub really
    // answers on. The signal comes last, and its receivers find the move complete.
    m_model.address = address;
    m_model.mask = mask;
    record->insert(QStringLiteral("note"), QStringLiteral("now answering on ") + formatAddress(address));
    emit addressChanged(m_index, address);
}
