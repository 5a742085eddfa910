#pragma once

// A tiny scripted hub on a loopback address for the device and thread suites: answers the
// read commands from blocks the test sets, accepts writes, and records every request with the
// time it arrived. Plain sockets on a thread of its own, so blocking exchanges of the code
// under test can run on the test's thread.

#include "hub/protocol/HubBlocks.h"
#include "support/UdpResponder.h"

#include <QByteArray>
#include <QList>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

class FakeHub
{
public:
    struct Request
    {
        QByteArray bytes;
        std::chrono::steady_clock::time_point arrived;
        int command() const { return bytes.size() > HDR_COMMAND ? quint8(bytes[HDR_COMMAND]) : -1; }
        QByteArray payload() const { return bytes.mid(HDR_PAYLOAD); }
    };

    enum class Mode { Answer, Refuse, Silent };

    FakeHub() { clearBlocks(); }
    ~FakeHub() { stop(); }

    // Binds address:8887 (address in host order, e.g. 0x7F000002) and starts answering.
    bool start(quint32 address)
    {
        listener = std::make_unique<TestNet::UdpListener>(
            address, HUB_PORT, [this](int fd, const QByteArray &bytes, quint32 from, quint16 fromPort) {
                onDatagram(fd, bytes, from, fromPort);
            });
        if (!listener->ok())
            listener.reset();
        return listener != nullptr;
    }

    void stop() { listener.reset(); }

    void setMode(Mode m)
    {
        std::lock_guard<std::mutex> guard(lock);
        mode = m;
    }
    void setStatus(const StatusBlock &block)
    {
        std::lock_guard<std::mutex> guard(lock);
        status = block;
    }
    void setConfig(const ConfigBlock &block)
    {
        std::lock_guard<std::mutex> guard(lock);
        config = block;
    }
    void clearBlocks()
    {
        std::lock_guard<std::mutex> guard(lock);
        status.clear();
        config.clear();
    }

    // Copies made under the lock: the list itself is never shared between threads.
    QList<Request> requests(int command = -1)
    {
        std::lock_guard<std::mutex> guard(lock);
        QList<Request> out;
        for (const Request &r : received)
            if (command < 0 || r.command() == command)
                out.append(r);
        return out;
    }
    void clearRequests()
    {
        std::lock_guard<std::mutex> guard(lock);
        received.clear();
    }

private:
    void onDatagram(int fd, const QByteArray &bytes, quint32 from, quint16 fromPort)
    {
        if (bytes.isEmpty())
            return;
        const Request request{bytes, std::chrono::steady_clock::now()};
        QByteArray reply;
        {
            std::lock_guard<std::mutex> guard(lock);
            received.push_back(request);
            if (mode == Mode::Silent || request.command() == CMD_RELEASE)
                return;
            reply = answer(request);
            if (mode == Mode::Refuse)
                reply[HDR_STATUS] = 1;
        }
        TestNet::sendTo(fd, reply, from, fromPort);
    }

    // Caller holds lock.
    QByteArray answer(const Request &request) const
    {
        const int command = request.command();
        QByteArray reply(HEADER_SIZE, '\0');
        std::memcpy(reply.data(), REQUEST_MAGIC, MAGIC_SIZE);
        reply[HDR_COMMAND] = char(command);
        if (command == CMD_GET_STATUS)
            reply.append(reinterpret_cast<const char *>(status.bytes), STATUS_BLOCK_SIZE);
        else if (command == CMD_GET_CONFIG)
            reply.append(reinterpret_cast<const char *>(config.bytes), CONFIG_BLOCK_SIZE);
        else if (command == CMD_GET_TIMING) {
            // an empty record that names itself, as a hub's does
            QByteArray record(TIMING_RECORD_SIZE, '\0');
            record.replace(TimingWire::INDEX, 4, request.bytes.mid(GET_TIMING_INDEX, 4));
            reply.append(record);
        }
        HubBytes::setU16(reinterpret_cast<quint8 *>(reply.data()), HDR_LENGTH, quint16(reply.size()));
        return reply;
    }

    std::mutex lock; // guards everything below
    Mode mode = Mode::Answer;
    StatusBlock status;
    ConfigBlock config;
    std::vector<Request> received;
    std::unique_ptr<TestNet::UdpListener> listener; // last: its thread uses everything above
};
