#pragma once

#include <QtGlobal>

#include <cstring>
#include <mutex>
#include <type_traits>

// A ring of snapshots between one thread that pushes and one that takes only the newest.
// Push fills the position at the write index and only then advances it, so the taker, which
// copies the position just behind the write index while holding the lock, never sees a half
// copied snapshot, and the pusher cannot be refilling that position meanwhile, even after a
// full turn of the ring. Snapshots overtaken before the taker looks are skipped.
//
// The pushed/taken counters decide whether anything new is waiting: positions alone cannot
// tell N new snapshots from none, which would drop the newest after a full turn.
template <class T, int N = 256>
class WriteRing
{
    static_assert(std::is_trivially_copyable<T>::value, "the ring is zero-filled with memset");
    static_assert(N > 1, "a ring needs room for the write position and the one behind it");

public:
    WriteRing() { Reset(); }
    WriteRing(const WriteRing &) = delete;
    WriteRing &operator=(const WriteRing &) = delete;

    void Push(const T &snapshot)
    {
        int position;
        {
            std::lock_guard<std::mutex> guard(lock);
            position = write;
        }
        ring[position] = snapshot;
        std::lock_guard<std::mutex> guard(lock);
        write = (write + 1) % N;
        ++pushed;
    }

    // Copies the newest snapshot into out; false (out untouched) when nothing was pushed
    // since the last take or reset.
    bool TakeNewest(T *out)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (pushed == taken)
            return false;
        const int last = write == 0 ? N - 1 : write - 1;
        sent = last;
        taken = pushed;
        *out = ring[last];
        return true;
    }

    // Makes the snapshot last taken the newest again, unless a newer one was pushed since:
    // a write that never reached the hub is sent once more, a superseded one is not.
    void Retry()
    {
        std::lock_guard<std::mutex> guard(lock);
        if (taken > 0 && pushed == taken)
            --taken;
    }

    void Reset()
    {
        std::lock_guard<std::mutex> guard(lock);
        write = 1;
        sent = 0;
        pushed = taken = 0;
        std::memset(static_cast<void *>(ring), 0, sizeof ring);
    }

    // Something pushed has not been taken yet (or was put back by Retry).
    bool HasNew() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return pushed != taken;
    }

    int WritePosition() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return write;
    }

    int SentPosition() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return sent;
    }

private:
    mutable std::mutex lock; // guards everything below but the contents of ring
    T ring[N];
    int write = 1;
    int sent = 0;
    quint64 pushed = 0; // snapshots pushed since the last reset
    quint64 taken = 0;  // value of pushed at the last take
};
