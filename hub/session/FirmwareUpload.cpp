/*
 * Sends a firmware image to a hub as a chain of callbacks. Start submits the begin request, its
 * answer starts a timer, and from there SendBlock is called again from the answer to its own
 * request, so one block at most is outstanding. Abort only sets a flag that the callbacks look at.
 * End is the one way out and emits finished once per run.
 */
#include "hub/session/FirmwareUpload.h"

#include "hub/protocol/ExchangeResult.h"
#include "hub/protocol/HubCommands.h"
#include "hub/protocol/Logging.h"
#include "hub/wire/HubRequests.h"
#include "hub/wire/TimingPolicy.h"

#include <QTimer>

FirmwareUpload::FirmwareUpload(const HubInfo &target, const FirmwareImage &file, int imageArea, QObject *parent)
    : QObject(parent), hub(target), image(file), area(imageArea)
{
}

void FirmwareUpload::Start()
{
    if (running)
        return;
    running = true;
    aborted = false;
    beginRefused = false;
    acknowledged = -1;
    qCDebug(lcHub) << "firmware upload:" << Total() << "blocks to image" << area;
    HubRequests::Submit(hub, HubCommands::BuildFwBegin(quint16(Total()), quint16(area)), HubLink::Priority::Operator,
                        this, [this](int code, const QByteArray &datagram) {
        QByteArray reply;
        // A refusal is remembered: it explains a first block the hub does not take.
        beginRefused = code == SENDRECV_OK &&
                       (HubRequests::TakeReply(code, datagram, REPLY_FW_BEGIN, &reply) != SENDRECV_OK ||
                        !HubCommands::ReplyAccepted(reply));
        QTimer::singleShot(TimingPolicy::AfterWriteMs(), Qt::PreciseTimer, this, [this] {
            // An abort during the begin or the pause ends the job here, before any block has gone
            // out.
            if (aborted) {
                End(Result::Aborted);
                return;
            }
            emit progress(0, Total());
            SendBlock(0);
        });
    });
}

void FirmwareUpload::SendBlock(int i)
{
    // Also ends an image with no blocks, as Done.
    if (i >= Total()) {
        End(Result::Done);
        return;
    }
    const QByteArray block = image.Block(i);
    HubRequests::Submit(hub, HubCommands::BuildFwData(quint32(i), block.constData(), block.size()),
                        HubLink::Priority::Operator, this, [this, i](int code, const QByteArray &datagram) {
        QByteArray reply;
        if (HubRequests::TakeReply(code, datagram, REPLY_FW_DATA, &reply) != SENDRECV_OK ||
            !HubCommands::DecodeFwDataReply(reply, quint32(i))) {
            // A begin that got no answer leaves beginRefused false, so a failing block 0 is then
            // reported as BlockFailed.
            End(beginRefused && i == 0 ? Result::BeginRefused : Result::BlockFailed, i);
            return;
        }
        acknowledged = i;
        emit progress(i + 1, Total());
        // Looked at after the signal, so a slot that calls Abort() directly stops the next block.
        // With 10 blocks, an abort seen at i = 4 gives Aborted, but at i = 9 the image is complete
        // and the result is Done.
        if (aborted) {
            End(i + 1 >= Total() ? Result::Done : Result::Aborted);
            return;
        }
        SendBlock(i + 1);
    });
}

void FirmwareUpload::Abort()
{
    aborted = true;
}

void FirmwareUpload::End(Result result, int failedBlock)
{
    if (!running)
        return;
    // Cleared before the signal, so that a handler of finished may call Start() again.
    running = false;
    qCDebug(lcHub) << "firmware upload ended:" << int(result) << "after block" << acknowledged;
    emit finished(result, failedBlock);
}
