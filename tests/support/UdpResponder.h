#pragma once

// Small stand-ins for hubs on loopback, built on plain POSIX sockets so that they run on
// threads of their own without an event loop. Only ever bound to 127.0.0.x or to 0.0.0.0
// inside the test's private network namespace.

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace TestNet {

inline quint32 ip(const char *text)
{
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return ntohl(a.s_addr);
}

inline int openUdp(quint32 address, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline void sendTo(int fd, const QByteArray &bytes, quint32 address, quint16 port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    ::sendto(fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
}

// Receives on address:port until stopped; every datagram goes to onDatagram with its sender.
class UdpListener
{
public:
    using OnDatagram = std::function<void(int fd, const QByteArray &, quint32 fromAddress, quint16 fromPort)>;

    UdpListener(quint32 address, quint16 port, OnDatagram onDatagram)
        : m_fd(openUdp(address, port)), m_on(std::move(onDatagram))
    {
        if (m_fd >= 0)
            m_thread = std::thread([this] { loop(); });
    }
    virtual ~UdpListener()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }

private:
    void loop()
    {
        std::vector<char> buffer(65536);
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(m_fd, buffer.data(), buffer.size(), 0,
                                         reinterpret_cast<sockaddr *>(&from), &len);
            if (n < 0)
                continue;
            m_on(m_fd, QByteArray(buffer.data(), int(n)), ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
        }
    }

    int m_fd;
    OnDatagram m_on;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Plays one hub on address:8887: records every request and answers it through a handler
// (return false to stay silent), after delayMs.
class UdpResponder
{
public:
    using Handler = std::function<bool(const QByteArray &request, QByteArray *reply)>;

    UdpResponder(const char *address, Handler handler, int delayMs = 0, quint16 port = 8887)
        : m_handler(std::move(handler)), m_delayMs(delayMs),
          m_listener(ip(address), port, [this](int fd, const QByteArray &req, quint32 from, quint16 fromPort) {
              {
                  std::lock_guard<std::mutex> g(m_mutex);
                  m_requests.push_back(req);
              }
              QByteArray reply;
              if (!m_handler(req, &reply))
                  return;
              if (m_delayMs > 0)
                  std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs));
              sendTo(fd, reply, from, fromPort);
          })
    {
    }
    bool ok() const { return m_listener.ok(); }
    std::vector<QByteArray> requests() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_requests;
    }

private:
    Handler m_handler;
    int m_delayMs;
    mutable std::mutex m_mutex;
    std::vector<QByteArray> m_requests;
    UdpListener m_listener;  // last: its thread starts once the rest is built
};

// Up to maxSize random bytes, as a flood of stray datagrams brings them.
template <class Random>
QByteArray randomDatagram(Random &rng, int maxSize)
{
    QByteArray junk(int(rng.bounded(maxSize)), '\0');
    for (char &c : junk)
        c = char(rng.bounded(256));
    return junk;
}

// A reply header: "$ZOQ" then zeros, status byte at 9, the payload from 10.
inline QByteArray replyWith(quint8 status, const QByteArray &payload = QByteArray())
{
    QByteArray r("$ZOQ\0\0\0\0\0\0", 10);
    r[9] = char(status);
    r += payload;
    // Hubs fill the length field; a reply whose field is not its size is never taken.
    r[4] = char(r.size() & 0xFF);
    r[5] = char(r.size() >> 8);
    return r;
}

}  // namespace TestNet
