#pragma once

// A tiny scripted hub on a loopback address for the device and thread suites: answers the
// read commands from blocks the test sets, accepts writes, and records every request with the
// time it arrived. Plain sockets on a thread of its own, so blocking exchanges of the code
// under test can run on the test's thread.

#include "hub/HubBlocks.h"

#include <QByteArray>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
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
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            return false;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(HUB_PORT);
        local.sin_addr.s_addr = htonl(address);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
            ::close(fd);
            fd = -1;
            return false;
        }
        running = true;
        worker = std::thread([this] { loop(); });
        return true;
    }

    void stop()
    {
        running = false;
        if (worker.joinable())
            worker.join();
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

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
    void loop()
    {
        while (running) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            quint8 in[MAX_DATAGRAM];
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(fd, in, sizeof in, 0, reinterpret_cast<sockaddr *>(&from),
                                         &fromLength);
            if (n <= 0)
                continue;
            Request request{QByteArray(reinterpret_cast<const char *>(in), int(n)),
                            std::chrono::steady_clock::now()};
            QByteArray reply;
            {
                std::lock_guard<std::mutex> guard(lock);
                received.push_back(request);
                if (mode == Mode::Silent || request.command() == CMD_RELEASE)
                    continue;
                reply = answer(request.command());
                if (mode == Mode::Refuse)
                    reply[HDR_STATUS] = 1;
            }
            ::sendto(fd, reply.constData(), size_t(reply.size()), 0,
                     reinterpret_cast<sockaddr *>(&from), fromLength);
        }
    }

    // Caller holds lock.
    QByteArray answer(int command) const
    {
        QByteArray reply(HEADER_SIZE, '\0');
        std::memcpy(reply.data(), REQUEST_MAGIC, MAGIC_SIZE);
        reply[HDR_COMMAND] = char(command);
        if (command == CMD_GET_STATUS)
            reply.append(reinterpret_cast<const char *>(status.bytes), STATUS_BLOCK_SIZE);
        else if (command == CMD_GET_CONFIG)
            reply.append(reinterpret_cast<const char *>(config.bytes), CONFIG_BLOCK_SIZE);
        else if (command == CMD_GET_TIMING)
            reply.append(QByteArray(TIMING_RECORD_SIZE, '\0'));
        HubBytes::setU16(reinterpret_cast<quint8 *>(reply.data()), HDR_LENGTH, quint16(reply.size()));
        return reply;
    }

    int fd = -1;
    std::atomic<bool> running{false};
    std::thread worker;
    std::mutex lock; // guards everything below
    Mode mode = Mode::Answer;
    StatusBlock status;
    ConfigBlock config;
    std::vector<Request> received;
};
