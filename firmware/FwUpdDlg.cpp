#include "firmware/FwUpdDlg.h"
#include "ui_FwUpdDlg.h"

#include "firmware/FwRebootDlg.h"
#include "gui/Modal.h"
#include "gui/Placement.h"
#include "hub/wire/HubRequests.h"
#include "hub/session/LiveHub.h"
#include "hub/protocol/Logging.h"

#include <QFile>
#include <QPointer>

#include <atomic>

namespace {

// What an upload job hands back to the dialog.
enum UploadResult { UploadDone = 0, UploadFailed = 1, UploadAborted = 2 };

} // namespace

// One upload, shared by the dialog and its job in the refresh thread. The image is written
// before the job is posted and only read after; the job reports through the atomics, which the
// dialog reads on its progress timer and when the job has ended.
struct FwUpdDlg::Upload
{
    QByteArray image;
    quint16 blocks = 0;
    quint16 area = 0;  // image number on the hub: position in the list
    std::atomic<bool> abort{false};
    std::atomic<bool> beginRefused{false};
    std::atomic<int> acknowledged{-1};  // last block the hub acknowledged
    std::atomic<int> failedBlock{-1};
};

namespace {
// How often the bar looks at the blocks acknowledged: smooth to the eye, and the window stays
// out of the way of the blocks, which come far faster than it could paint each one.
constexpr int kProgressMs = 40;
} // namespace

FwUpdDlg::FwUpdDlg(LiveHub &live, QWidget *parent) : QDialog(parent), ui(new Ui::FwUpdDlg), hub(&live)
{
    ui->setupUi(this);
    static const char *const areas[] = {"CFM0", "CFM1", "UFM0", "UFM1"};
    for (const char *area : areas)
        ui->fwloadList->addItem(tr("Upload firmware to %1").arg(QLatin1String(area)));
    ui->fwloadList->setCurrentIndex(0);
    ui->btnAbort->setEnabled(false);
    ui->btnProgram->setEnabled(false);
    ui->btnReboot->setEnabled(false);

    connect(ui->exitButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnSelectFile, &QPushButton::clicked, this, &FwUpdDlg::OnSelectFile);
    connect(ui->btnProgram, &QPushButton::clicked, this, &FwUpdDlg::OnProgramFile);
    connect(ui->btnAbort, &QPushButton::clicked, this, &FwUpdDlg::OnAbort);
    connect(ui->btnReboot, &QPushButton::clicked, this, &FwUpdDlg::OnReboot);
    progressTimer.setInterval(kProgressMs);
    connect(&progressTimer, &QTimer::timeout, this, &FwUpdDlg::ShowProgress);

    PlaceDialog(this, parent);
}

FwUpdDlg::~FwUpdDlg()
{
    // Destroyed without a close (its parent went first): the job stops after its block.
    if (upload)
        upload->abort = true;
    delete ui;
}

void FwUpdDlg::OnSelectFile()
{
    const QString file = Modal::getOpenFileName(this, QString(), QString(),
                                                tr("Firmware files (*.rpd);;All files (*.*)"));
    if (file.isEmpty())
        return;
    filePath = file;
    ui->filePath->setText(file);
    // The upload under way keeps its image; the new file is for the next one.
    if (!closing && (!upload || upload->abort))
        ui->btnProgram->setEnabled(true);
}

void FwUpdDlg::OnProgramFile()
{
    // Without a running hub no job would ever run.
    if (closing || !hub->IsRefreshing())
        return;
    ui->btnAbort->setEnabled(true);
    ui->btnProgram->setEnabled(false);
    ui->fwloadList->setEnabled(false);
    // A reboot sent between two blocks would restart the hub on a half-written image.
    ui->btnReboot->setEnabled(false);

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        EndUpload(tr("Unable to open the firmware file."));
        return;
    }
    const QString tooLarge = tr("The firmware file is too large: at most %1 blocks of %2 bytes.")
                                 .arg(kMaxBlocks).arg(FW_BLOCK_SIZE);
    if (file.size() > kMaxFileSize) {
        EndUpload(tooLarge);
        return;
    }
    ui->firmwareStatusLabel->setText(tr("Uploading firmware. please wait!"));
    auto up = std::make_shared<Upload>();
    up->image = file.read(kMaxFileSize + 1);
    const bool readFailed = file.error() != QFileDevice::NoError;
    file.close();
    if (readFailed) {
        EndUpload(tr("Unable to open the firmware file."));
        return;
    }
    if (up->image.size() > kMaxFileSize) {
        EndUpload(tooLarge);
        return;
    }
    // Nothing to send: a hub told of zero blocks has no image either.
    if (up->image.isEmpty()) {
        EndUpload(tr("The firmware file is empty: nothing was sent."));
        return;
    }

    up->blocks = quint16((up->image.size() + FW_BLOCK_SIZE - 1) / FW_BLOCK_SIZE);
    up->area = quint16(ui->fwloadList->currentIndex());
    ui->firmwareProgress->setRange(0, up->blocks);
    ui->firmwareProgress->setValue(0);
    upload = up;
    progressTimer.start();
    ++jobsUnderWay;
    qCDebug(lcHub) << "firmware upload:" << up->blocks << "blocks to image" << up->area;
    QPointer<FwUpdDlg> self(this);
    hub->Request([up](const HubInfo &info) { return RunUpload(up, info); },
                 [self, up](int result) {
                     if (self)
                         self->UploadFinished(up, result);
                 });
}

int FwUpdDlg::RunUpload(const std::shared_ptr<Upload> &up, const HubInfo &info)
{
    // Aborted while waiting behind an earlier request: the hub hears nothing of it.
    if (up->abort)
        return UploadAborted;
    // Only a hub that answered the begin with a refusal has refused the upload; one that said
    // nothing may still take the blocks.
    bool unanswered = false;
    up->beginRefused = HubRequests::FwBegin(info, up->blocks, up->area, &unanswered) != 0 && !unanswered;
    const char *data = up->image.constData();
    const int size = up->image.size();
    for (int i = 0; i < int(up->blocks); ++i) {
        const int offset = i * FW_BLOCK_SIZE;
        if (HubRequests::FwWriteBlock(info, quint32(i), data + offset, qMin(size - offset, FW_BLOCK_SIZE)) != 0) {
            up->failedBlock = i;
            return UploadFailed;
        }
        up->acknowledged.store(i, std::memory_order_relaxed);
        if (up->abort)
            return UploadAborted;
    }
    return UploadDone;
}

void FwUpdDlg::ShowProgress()
{
    // After an abort the bar stays at 0.
    if (upload && !upload->abort)
        ui->firmwareProgress->setValue(upload->acknowledged.load(std::memory_order_relaxed));
}

void FwUpdDlg::UploadFinished(const std::shared_ptr<Upload> &up, int result)
{
    if (up == upload) {
        upload.reset();
        progressTimer.stop();
        qCDebug(lcHub) << "firmware upload ended:" << result << "after block" << up->acknowledged.load();
        if (result == UploadDone) {
            // Every block was acknowledged, even if Abort came too late to stop any of them.
            ui->firmwareProgress->setValue(up->blocks - 1);
            EndUpload(tr("The firmware has been successfully uploaded."));
        } else if (up->abort) {
            ui->firmwareProgress->setValue(0);
        } else {
            // The bar ends on the last block the hub took, not wherever its timer left it.
            ui->firmwareProgress->setValue(qMax(0, up->acknowledged.load()));
            // A refused begin explains a failure at the first block only: a hub that took a
            // block had begun the upload after all.
            if (up->beginRefused && up->failedBlock == 0)
                EndUpload(tr("The hub refused the upload."));
            else
                EndUpload(tr("Error sending packet #%1.").arg(up->failedBlock + 1));
        }
    }
    JobFinished();
}

void FwUpdDlg::EndUpload(const QString &text)
{
    ui->btnAbort->setEnabled(false);
    ui->btnProgram->setEnabled(!closing);
    ui->fwloadList->setEnabled(true);
    ui->btnReboot->setEnabled(!closing);
    ui->firmwareStatusLabel->setText(text);
}

void FwUpdDlg::OnAbort()
{
    if (upload)
        upload->abort = true;
    progressTimer.stop();
    ui->firmwareProgress->setValue(0);
    ui->firmwareStatusLabel->setText(tr("The process has been aborted."));
    ui->btnAbort->setEnabled(false);
    ui->btnProgram->setEnabled(!closing);
}

void FwUpdDlg::OnReboot()
{
    if (closing)
        return;
    FwRebootDlg dialog(this);
    if (Modal::exec(&dialog) != QDialog::Accepted)
        return;
    const quint16 image = quint16(dialog.SelectedImage());
    // Nothing else starts while the hub is asked to restart.
    const bool program = ui->btnProgram->isEnabled();
    const bool select = ui->btnSelectFile->isEnabled();
    ui->btnProgram->setEnabled(false);
    ui->btnReboot->setEnabled(false);
    ui->btnSelectFile->setEnabled(false);
    ++jobsUnderWay;
    QPointer<FwUpdDlg> self(this);
    hub->Request([image](const HubInfo &info) { return HubRequests::Reboot(info, image); },
                 [self, program, select](int result) {
                     if (self)
                         self->RebootFinished(result, program, select);
                 });
}

void FwUpdDlg::RebootFinished(int result, bool programWasEnabled, bool selectWasEnabled)
{
    if (result == 0) {
        // The hub goes away: only Exit is left to do.
        ui->firmwareStatusLabel->setText(tr("Reboot command sent. Please restart the software."));
    } else {
        ui->firmwareStatusLabel->setText(tr("Unable to send reboot command."));
        ui->btnProgram->setEnabled(programWasEnabled && !closing);
        ui->btnSelectFile->setEnabled(selectWasEnabled && !closing);
        ui->btnReboot->setEnabled(!closing);
    }
    JobFinished();
}

void FwUpdDlg::done(int result)
{
    if (jobsUnderWay == 0) {
        QDialog::done(result);
        return;
    }
    // Stop the upload after the block under way and close once the hub has answered it; the
    // window keeps painting and answering meanwhile.
    closeResult = result;
    if (closing)
        return;
    closing = true;
    if (upload && !upload->abort)
        OnAbort();
    ui->btnProgram->setEnabled(false);
    ui->btnReboot->setEnabled(false);
    ui->btnSelectFile->setEnabled(false);
}

void FwUpdDlg::JobFinished()
{
    if (--jobsUnderWay > 0 || !closing)
        return;
    closing = false;
    QDialog::done(closeResult);
}
