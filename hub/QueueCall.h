#pragma once

#include "hub/QtHandOver.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

// Queues call to run in receiver's thread, from any thread. Whatever call captured was copied
// when call was made, before the hand-over, and stays checked. A call whose receiver is
// destroyed before it runs is dropped with it.
template <class Call>
void QueueCall(QObject *receiver, Call &&call)
{
    QtHandOver handOver;
    QMetaObject::invokeMethod(receiver, std::forward<Call>(call), Qt::QueuedConnection);
}
