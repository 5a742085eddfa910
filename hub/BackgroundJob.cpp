#include "hub/BackgroundJob.h"

#include "hub/QueueCall.h"

bool BackgroundJob::Start(std::function<void()> work, QObject *receiver, std::function<void()> done)
{
    if (Running())
        return false;
    thread = std::thread([work = std::move(work), receiver, done = std::move(done)]() mutable {
        work();
        // done was made in receiver's thread and is only moved here, never copied: nothing
        // reaches the other side that this thread wrote outside the hand-over.
        QueueCall(receiver, [done = std::move(done)] {
            if (done)
                done();
        });
    });
    return true;
}

void BackgroundJob::Wait()
{
    if (thread.joinable())
        thread.join();
}
