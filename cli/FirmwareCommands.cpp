/*
 * Uploads a firmware image to a hub or makes the hub restart from one. Both commands check their
 * options first, then find the hub and its kind, and only then open a session. The upload runs as
 * an asynchronous job, with a local event loop holding the command until the job reports its
 * result; that result and the last reply seen then choose the message and exit code. The reboot is
 * a single request.
 */
#include "FirmwareCommands.h"

#include "CliContext.h"
#include "CommandHub.h"
#include "HubTarget.h"
#include "ProgressBar.h"

#include "hub/files/FirmwareImage.h"
#include "hub/session/FirmwareUpload.h"
#include "hub/wire/HubRequests.h"

#include <QEventLoop>
#include "hub/files/HubSetup.h"
#include "hub/model/ModuleStatus.h"

namespace {

// Only twelve-port hubs take firmware from the program, and only they reboot from an image.
// refusal: the command's own words, %1 the hub, %2 its kind.
int requireTwelvePort(const HubTarget &target, const QString &refusal)
{
    // Returns an exit code instead of a bool, so that callers can chain it with Resolve and pass
    // the result on.
    if (ModuleStatus::KindOf(target.info.kind) == ModuleStatus::HubKind::TwelvePort)
        return ExitOk;
    return CliContext::Fail(ExitBadArgument, refusal.arg(target.Describe(), HubSetup::KindName(target.info.kind)));
}

}  // namespace

// Takes a name in any case or the plain number, so "cfm1" and "1" both give 1, while "01" matches
// nothing. With a count of 2, "2" is refused. On failure image is left as it was.
bool FirmwareCommands::ParseImage(const QString &text, int count, int *image)
{
    for (int i = 0; i < count; ++i) {
        if (text.compare(FirmwareImage::ImageName(i), Qt::CaseInsensitive) == 0 || text == QString::number(i)) {
            *image = i;
            return true;
        }
    }
    return false;
}

int FirmwareCommands::Firmware(CliContext &ctx, const QStringList &args)
{
    if (!ctx.hasImage)
        return CliContext::Fail(ExitBadArgument, tr("say which image area to write with --image (0 CFM0, 1 CFM1, 2 UFM0, 3 UFM1)"));
    // Every check on the file comes before anything is sent.
    FirmwareImage image;
    const FirmwareImage::Check check = image.Load(args.value(1));
    // A file that cannot be read is a file error; one that is read but does not pass the checks
    // counts as a bad argument.
    if (check != FirmwareImage::Check::Ok)
        return CliContext::Fail(check == FirmwareImage::Check::Unreadable ? ExitFile : ExitBadArgument, image.CheckText(check));

    HubTarget target;
    int rc = HubTarget::Resolve(ctx, args.value(0), false, &target);
    // The kind is checked only if Resolve succeeded, because target is not usable otherwise;
    // whichever step fails leaves its code in rc.
    if (rc != ExitOk || (rc = requireTwelvePort(target, tr("firmware is for twelve-port hubs; %1 is a %2"))) != ExitOk)
        return rc;
    CommandHub session(ctx, target);
    const int total = image.BlockCount();
    const QString area = FirmwareImage::ImageName(ctx.image);
    int failed = -1;
    FirmwareUpload::Result result = FirmwareUpload::Result::Done;
    {
        // The bar lives in this inner block together with the upload and the loop, so it is gone
        // before any result message is written.
        ProgressBar bar(tr("blocks to %1").arg(area));
        bar.Show(0, total);
        ctx.Begin();
        // The tool waits where the window would paint: the same job, the same answers.
        FirmwareUpload upload(session.Target().info, image, ctx.image);
        QEventLoop loop;
        QObject::connect(&upload, &FirmwareUpload::progress, &upload, [&ctx, &bar](int done, int all) {
            bar.Show(done, all);
            ctx.Begin();  // a failure is explained by the next block's exchange
        });
        // Captures result, failed and loop by reference, which holds because all three outlive the
        // upload.
        QObject::connect(&upload, &FirmwareUpload::finished, &upload, [&](FirmwareUpload::Result r, int block) {
            result = r;
            failed = block;
            loop.quit();
        });
        upload.Start();
        // The job may already have ended inside Start. Its quit would then have come before exec,
        // where it has no effect, and the loop would wait for a signal that does not come again.
        if (upload.IsRunning())
            loop.exec();
    }
    switch (result) {
    case FirmwareUpload::Result::Done:
    case FirmwareUpload::Result::Aborted:
        break;
    case FirmwareUpload::Result::BeginRefused:
        return ctx.Explain(target.info, tr("the start of an upload of %1 blocks to %2").arg(total).arg(area));
    case FirmwareUpload::Result::BlockFailed: {
        // Blocks are counted from 1 in every message, as the firmware dialog counts them;
        // on the wire the first block is number 0.
        const int number = failed + 1;
        CliContext::Note(tr("Error sending packet #%1.").arg(number));
        // A block can fail although the hub reported success, namely when the echoed block number
        // is a different one. The length is checked before those four bytes are read. An echo of 6
        // when block 4 was sent reads "block 7 instead of block 5"; the sum is made in 64 bits, so
        // the highest number does not wrap to 0.
        const QByteArray reply = ctx.watch.LastReply();
        // accepted, but for another block
        if (reply.size() >= FW_DATA_ECHO + 4 && reply[HDR_STATUS] == 0)
            return CliContext::Fail(ExitRefused, tr("the hub acknowledged block %1 instead of block %2")
                                                     .arg(qint64(HubBytes::u32(reinterpret_cast<const quint8 *>(reply.constData()), FW_DATA_ECHO)) + 1)
                                                     .arg(number));
        // Everything else, such as silence or an error status, is left to Explain.
        return ctx.Explain(target.info, tr("firmware block %1 of %2").arg(number).arg(total));
    }
    }
    CliContext::Print(tr("The firmware has been successfully uploaded.\n%1 bytes in %2 blocks to image %3 (%4) of %5.")
                          .arg(image.Size())
                          .arg(total)
                          .arg(ctx.image)
                          .arg(area, target.Describe()));
    return ExitOk;
}

int FirmwareCommands::Reboot(CliContext &ctx, const QStringList &args)
{
    if (!ctx.hasImage)
        return CliContext::Fail(ExitBadArgument, tr("say which image to boot from with --image (0 CFM0, 1 CFM1)"));
    // The option itself also takes the upload areas, so the narrower limit for booting is applied
    // here.
    if (ctx.image >= FirmwareImage::kRebootImageCount)
        return CliContext::Fail(ExitBadArgument, tr("a hub boots from CFM0 or CFM1 only"));
    HubTarget target;
    int rc = HubTarget::Resolve(ctx, args.value(0), false, &target);
    if (rc != ExitOk ||
        (rc = requireTwelvePort(target, tr("only twelve-port hubs reboot from a firmware image; %1 is a %2"))) != ExitOk)
        return rc;
    CommandHub session(ctx, target);
    const QString area = FirmwareImage::ImageName(ctx.image);
    // A reboot is sent once: the hub may already be restarting.
    if ((rc = session.Run([&] { return HubRequests::Reboot(session.Target().info, quint16(ctx.image)); }, tr("the reboot from %1").arg(area),
                          CommandHub::Retry::Never)) != ExitOk)
        return rc;
    // Nothing here waits for the hub to come back, so the message only says that the command was
    // sent.
    CliContext::Print(tr("Reboot command sent: %1 restarts from %2.").arg(target.Describe(), area));
    return ExitOk;
}
