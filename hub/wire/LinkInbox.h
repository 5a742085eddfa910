#pragma once

#include "hub/wire/HubLink.h"

#include <QObject>

#include <map>
#include <memory>
#include <mutex>

// Where answers cross from the link's thread into the thread of whoever asked: every hand-over
// between the link and the rest of the program is in this file and its source.
//
// A context object that submits requests gets one inbox, a child object in its thread that
// keeps the callbacks by ticket. The link holds only the inbox's gate: it posts an answer
// through the gate while the inbox lives, and the gate shuts when the inbox goes (with its
// context), before Qt drops what was posted to it, so no answer ever reaches a gone object.
class LinkInbox : public QObject
{
    Q_OBJECT
public:
    class Gate
    {
    public:
        explicit Gate(LinkInbox *inbox) : open(inbox) {}
        // The link's thread.
        void Answer(quint64 ticket, int code, const QByteArray &reply);
        void Discovered(quint64 ticket, int count, const QVector<HubLink::Collected> &replies);
        // The inbox's thread, as the inbox goes.
        void Shut();

    private:
        std::mutex lock;
        LinkInbox *open;
    };

    // The inbox of context, made on first use; context's thread only.
    static LinkInbox *Of(QObject *context);
    // Without making one.
    static LinkInbox *Find(QObject *context);
    ~LinkInbox() override;

    const std::shared_ptr<Gate> &GateOf() const { return gate; }
    void Expect(quint64 ticket, HubLink::Callback done) { waiting.emplace(ticket, std::move(done)); }
    void ExpectDiscovery(quint64 ticket, HubLink::DiscoveryCallback done) { discoveries.emplace(ticket, std::move(done)); }
    // Forgets the callbacks; returns the tickets forgotten.
    bool Forget(quint64 ticket);
    std::vector<quint64> ForgetAll();

    // Marks a hand-over to Qt's event queue for ThreadSanitizer (see the source) and its
    // arrival on the other side.
    class HandOver
    {
    public:
        HandOver();
        ~HandOver();
        HandOver(const HandOver &) = delete;
        HandOver &operator=(const HandOver &) = delete;
        static void Arrived();
    };

private:
    explicit LinkInbox(QObject *context);
    void Take(quint64 ticket, int code, const QByteArray &reply);
    void TakeDiscovery(quint64 ticket, int count, const QVector<HubLink::Collected> &replies);

    std::shared_ptr<Gate> gate;
    std::map<quint64, HubLink::Callback> waiting;
    std::map<quint64, HubLink::DiscoveryCallback> discoveries;
};
