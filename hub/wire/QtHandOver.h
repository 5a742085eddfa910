#pragma once

#if defined(__SANITIZE_THREAD__)
#define ZOQ_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZOQ_THREAD_SANITIZER 1
#endif
#endif

#ifdef ZOQ_THREAD_SANITIZER
extern "C" void AnnotateIgnoreReadsBegin(const char *file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char *file, int line);
extern "C" void AnnotateIgnoreWritesBegin(const char *file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char *file, int line);
extern "C" void AnnotateHappensBefore(const char *file, int line, const volatile void *address);
extern "C" void AnnotateHappensAfter(const char *file, int line, const volatile void *address);
#endif

// Marks a worker thread's hand-over to Qt's event queue: posting an event, queueing a call or
// emitting a signal whose receivers live in another thread. The queue is guarded by a lock
// that ThreadSanitizer cannot see (the distribution's Qt is not built with it), so in such a
// build the memory Qt touches while queueing is kept out of its view for the scope of this
// object, and the ordering the lock gives is told to it instead: the hand-over happens before
// whatever the receiving side does after Arrived(), which every queued call and every slot
// reached across threads calls first. Everything each thread does on its own stays checked.
class QtHandOver
{
public:
    QtHandOver()
    {
#ifdef ZOQ_THREAD_SANITIZER
        AnnotateHappensBefore(__FILE__, __LINE__, &order());
        AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
        AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
#endif
    }
    ~QtHandOver()
    {
#ifdef ZOQ_THREAD_SANITIZER
        AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
        AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
#endif
    }
    QtHandOver(const QtHandOver &) = delete;
    QtHandOver &operator=(const QtHandOver &) = delete;

    // The receiving side of a hand-over: a queued call or a slot run for another thread.
    static void Arrived()
    {
#ifdef ZOQ_THREAD_SANITIZER
        AnnotateHappensAfter(__FILE__, __LINE__, &order());
#endif
    }

private:
    static const volatile int &order()
    {
        static volatile int token = 0;
        return token;
    }
};
