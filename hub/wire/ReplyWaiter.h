#pragma once

#include "hub/wire/HubLink.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

// Where a blocking exchange meets its end: the link's thread posts the result once, the thread
// that asked takes it. A reply on loopback or a quiet LAN comes back in tens of microseconds,
// about what putting a thread to sleep and waking it again costs, so the asking thread first
// watches for the result a short while (only on a machine with more than one core) and sleeps
// only when it is slower in coming; the link then wakes it. Shared by both sides, so that
// neither outlives what the other still touches.
class ReplyWaiter
{
public:
    ReplyWaiter() = default;
    ReplyWaiter(const ReplyWaiter &) = delete;
    ReplyWaiter &operator=(const ReplyWaiter &) = delete;

    // The link's thread, once.
    void Post(const HubLink::Result &result);
    // The asking thread: returns when Post has run.
    HubLink::Result Wait();

private:
    HubLink::Result posted;
    std::atomic<bool> ready{false};
    std::mutex lock;
    std::condition_variable wake;
};
