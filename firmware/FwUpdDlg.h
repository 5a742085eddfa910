#pragma once

#include "hub/protocol/HubBlocks.h"
#include "hub/session/FirmwareUpload.h"

#include <QDialog>
#include <QString>


class HubSession;
struct HubInfo;

namespace Ui {
class FwUpdDlg;
}

// Uploads an FPGA image file into one of the four image areas of a twelve-port hub, then
// offers to reboot the hub from a configuration image.
//
// The upload is a FirmwareUpload job on the hub's answers, so the window stays live: the bar
// follows each acknowledged block, and Abort and Exit take effect after the block under way.
// Closing the dialog during an upload aborts it and closes once that block has been answered,
// so nothing is sent for a dialog that is gone.
class FwUpdDlg : public QDialog
{
    Q_OBJECT

public:
    // The block count travels as 16 bits: a larger file cannot be announced to the hub.
    static constexpr int kMaxBlocks = FirmwareImage::kMaxBlocks;
    static constexpr qint64 kMaxFileSize = qint64(kMaxBlocks) * FW_BLOCK_SIZE;

    FwUpdDlg(HubSession &live, QWidget *parent = nullptr);
    ~FwUpdDlg() override;

    // An upload or a reboot request is still with the hub.
    bool IsBusy() const { return jobsUnderWay > 0; }

public slots:
    void OnSelectFile();
    void OnProgramFile();
    void OnAbort();
    void OnReboot();

    // Every way of closing (Exit, Escape, the window's close box) comes here.
    void done(int result) override;

private:
    void EndUpload(const QString &text);  // the buttons after an upload that was not aborted
    void UploadFinished(FirmwareUpload::Result result, int failedBlock);
    void RebootFinished(int result, bool programWasEnabled, bool selectWasEnabled);
    void JobFinished();

    Ui::FwUpdDlg *ui;
    HubSession *hub;  // not owned: the open hub's session
    QString filePath;
    FirmwareUpload *upload = nullptr;  // the last upload, a child
    bool aborted = false;              // the operator aborted the upload under way

    int jobsUnderWay = 0;
    bool closing = false;  // a close waits for the jobs under way
    int closeResult = 0;
};
