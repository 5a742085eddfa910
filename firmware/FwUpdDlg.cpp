#include "firmware/FwUpdDlg.h"
#include "ui_FwUpdDlg.h"

#include "firmware/FwRebootDlg.h"
#include "gui/Modal.h"
#include "gui/Placement.h"
#include "hub/session/HubSession.h"
#include "hub/protocol/Logging.h"

#include <QPointer>


FwUpdDlg::FwUpdDlg(HubSession &live, QWidget *parent) : QDialog(parent), ui(new Ui::FwUpdDlg), hub(&live)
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

    PlaceDialog(this, parent);
}

FwUpdDlg::~FwUpdDlg()
{
    // Destroyed without a close (its parent went first): the upload, a child, goes with it,
    // and the answer to its block under way reaches nobody.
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
    if (!closing && (!upload || !upload->IsRunning() || aborted))
        ui->btnProgram->setEnabled(true);
}

void FwUpdDlg::OnProgramFile()
{
    // Without a running hub nothing would ever answer.
    if (closing || !hub->IsRefreshing())
        return;
    ui->btnAbort->setEnabled(true);
    ui->btnProgram->setEnabled(false);
    ui->fwloadList->setEnabled(false);
    // A reboot sent between two blocks would restart the hub on a half-written image.
    ui->btnReboot->setEnabled(false);

    FirmwareImage image;
    switch (image.Load(filePath)) {
    case FirmwareImage::Check::Ok:
        break;
    case FirmwareImage::Check::Unreadable:
        EndUpload(tr("Unable to open the firmware file."));
        return;
    case FirmwareImage::Check::TooLarge:
        EndUpload(tr("The firmware file is too large: at most %1 blocks of %2 bytes.")
                      .arg(kMaxBlocks).arg(FW_BLOCK_SIZE));
        return;
    case FirmwareImage::Check::Empty:
        // Nothing to send: a hub told of zero blocks has no image either.
        EndUpload(tr("The firmware file is empty: nothing was sent."));
        return;
    }
    ui->firmwareStatusLabel->setText(tr("Uploading firmware. please wait!"));
    ui->firmwareProgress->setRange(0, image.BlockCount());
    ui->firmwareProgress->setValue(0);
    // An aborted upload still waiting for its last answer ends on its own, after which this
    // one's begin goes to the hub.
    if (upload && !upload->IsRunning())
        delete upload;
    upload = new FirmwareUpload(hub->Device().Identity(), image, ui->fwloadList->currentIndex(), this);
    aborted = false;
    FirmwareUpload *started = upload;
    connect(upload, &FirmwareUpload::progress, this, [this, started](int sent) {
        if (started == upload && !aborted)
            ui->firmwareProgress->setValue(qMax(0, sent - 1));
    });
    connect(upload, &FirmwareUpload::finished, this, [this, started](FirmwareUpload::Result result, int failedBlock) {
        if (started != upload) {
            hub->Hold(false);
            started->deleteLater();
            JobFinished();
            return;
        }
        UploadFinished(result, failedBlock);
    });
    ++jobsUnderWay;
    // The status reads wait while the blocks go, so that nothing comes between two of them.
    hub->Hold(true);
    upload->Start();
}

void FwUpdDlg::UploadFinished(FirmwareUpload::Result result, int failedBlock)
{
    hub->Hold(false);
    if (result == FirmwareUpload::Result::Done) {
        // Every block was acknowledged, even if Abort came too late to stop any of them.
        ui->firmwareProgress->setValue(upload->Total() - 1);
        EndUpload(tr("The firmware has been successfully uploaded."));
    } else if (result == FirmwareUpload::Result::Aborted || aborted) {
        ui->firmwareProgress->setValue(0);
    } else if (result == FirmwareUpload::Result::BeginRefused) {
        ui->firmwareProgress->setValue(0);
        EndUpload(tr("The hub refused the upload."));
    } else {
        // The bar ends on the last block the hub took.
        ui->firmwareProgress->setValue(qMax(0, upload->Acknowledged()));
        EndUpload(tr("Error sending packet #%1.").arg(failedBlock + 1));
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
    aborted = true;
    if (upload)
        upload->Abort();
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
    hub->Reboot(image, [self, program, select](int result) {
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
    if (upload && upload->IsRunning() && !aborted)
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
