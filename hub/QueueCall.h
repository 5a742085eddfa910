#pragma once

#include <QMetaObject>
#include <QObject>

#include <utility>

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

// Queues call to run in receiver's thread, from any thread. Qt's event queue hands the call
// over under a lock that ThreadSanitizer cannot see (the distribution's Qt is not built with
// it), so in such a build the queueing itself is kept out of its view. Whatever call captured
// was copied before this function runs and stays checked.
template <class Call>
void QueueCall(QObject *receiver, Call &&call)
{
#ifdef ZOQ_THREAD_SANITIZER
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
#endif
    QMetaObject::invokeMethod(receiver, std::forward<Call>(call), Qt::QueuedConnection);
#ifdef ZOQ_THREAD_SANITIZER
    AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
#endif
}
