#include "hub/wire/LinkInbox.h"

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

namespace {
const char *const kInboxName = "zoq-link-inbox";

#ifdef ZOQ_THREAD_SANITIZER
const volatile int &order()
{
    static volatile int token = 0;
    return token;
}
#endif
}  // namespace

// Qt's event queue is guarded by a lock that ThreadSanitizer sees, but the reference counts of
// the implicitly shared blocks that travel in an event are touched inside the distribution's Qt,
// which is not built with it. In such a build the memory Qt touches while queueing is kept out
// of its view for the scope of a hand-over, and the ordering the queue gives is told to it
// instead: the hand-over happens before whatever the receiving side does after Arrived().
LinkInbox::HandOver::HandOver()
{
#ifdef ZOQ_THREAD_SANITIZER
    AnnotateHappensBefore(__FILE__, __LINE__, &order());
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
#endif
}

LinkInbox::HandOver::~HandOver()
{
#ifdef ZOQ_THREAD_SANITIZER
    AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
#endif
}

void LinkInbox::HandOver::Arrived()
{
#ifdef ZOQ_THREAD_SANITIZER
    AnnotateHappensAfter(__FILE__, __LINE__, &order());
#endif
}

void LinkInbox::Gate::Answer(quint64 ticket, int code, const QByteArray &reply)
{
    std::lock_guard<std::mutex> locker(lock);
    if (!open)
        return;
    LinkInbox *inbox = open;
    HandOver handOver;
    // A block of its own, made and let go inside the hand-over, so that afterwards only the
    // receiver holds it: the bytes it was routed from are released in the link's thread.
    const QByteArray out(reply.constData(), reply.size());
    QMetaObject::invokeMethod(inbox, [inbox, ticket, code, out] {
        HandOver::Arrived();
        inbox->Take(ticket, code, out);
    }, Qt::QueuedConnection);
}

void LinkInbox::Gate::Discovered(quint64 ticket, int count, const QVector<HubLink::Collected> &replies)
{
    std::lock_guard<std::mutex> locker(lock);
    if (!open)
        return;
    LinkInbox *inbox = open;
    HandOver handOver;
    QVector<HubLink::Collected> out;
    for (const HubLink::Collected &c : replies)
        out.append({QByteArray(c.data.constData(), c.data.size()), c.source});
    QMetaObject::invokeMethod(inbox, [inbox, ticket, count, out] {
        HandOver::Arrived();
        inbox->TakeDiscovery(ticket, count, out);
    }, Qt::QueuedConnection);
}

void LinkInbox::Gate::Shut()
{
    std::lock_guard<std::mutex> locker(lock);
    open = nullptr;
}

LinkInbox::LinkInbox(QObject *context) : QObject(context), gate(std::make_shared<Gate>(this))
{
    setObjectName(QLatin1String(kInboxName));
}

LinkInbox *LinkInbox::Find(QObject *context)
{
    return context ? context->findChild<LinkInbox *>(QLatin1String(kInboxName), Qt::FindDirectChildrenOnly)
                   : nullptr;
}

LinkInbox *LinkInbox::Of(QObject *context)
{
    if (!context)
        return nullptr;
    LinkInbox *inbox = Find(context);
    return inbox ? inbox : new LinkInbox(context);
}

LinkInbox::~LinkInbox()
{
    // Shut before QObject's destructor drops what was posted here: nothing new can come after.
    gate->Shut();
    if (HubLink *link = HubLink::instance())
        link->CancelTickets(ForgetAll());
}

bool LinkInbox::Forget(quint64 ticket)
{
    return waiting.erase(ticket) + discoveries.erase(ticket) > 0;
}

std::vector<quint64> LinkInbox::ForgetAll()
{
    std::vector<quint64> tickets;
    for (const auto &w : waiting)
        tickets.push_back(w.first);
    for (const auto &d : discoveries)
        tickets.push_back(d.first);
    waiting.clear();
    discoveries.clear();
    return tickets;
}

void LinkInbox::Take(quint64 ticket, int code, const QByteArray &reply)
{
    const auto it = waiting.find(ticket);
    if (it == waiting.end())
        return;  // cancelled meanwhile
    const HubLink::Callback done = std::move(it->second);
    waiting.erase(it);
    if (done)
        done(code, reply);
}

void LinkInbox::TakeDiscovery(quint64 ticket, int count, const QVector<HubLink::Collected> &replies)
{
    const auto it = discoveries.find(ticket);
    if (it == discoveries.end())
        return;
    const HubLink::DiscoveryCallback done = std::move(it->second);
    discoveries.erase(it);
    if (done)
        done(count, replies);
}
