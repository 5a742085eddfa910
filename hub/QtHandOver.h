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
#endif

// Marks a worker thread's hand-over to Qt's event queue: posting an event, queueing a call or
// emitting a signal whose receivers live in another thread. The queue is guarded by a lock
// that ThreadSanitizer cannot see (the distribution's Qt is not built with it), so in such a
// build the memory Qt touches while queueing is kept out of its view for the scope of this
// object. Data of ours copied before the hand-over (a lambda's captures, a signal's
// arguments built by the caller) stays checked, and so does everything the receiving thread
// does with it.
class QtHandOver
{
public:
    QtHandOver()
    {
#ifdef ZOQ_THREAD_SANITIZER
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
};
