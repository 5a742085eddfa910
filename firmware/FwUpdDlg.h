#pragma once

#include "hub/protocol/HubBlocks.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <memory>

class LiveHub;
struct HubInfo;

namespace Ui {
class FwUpdDlg;
}

// Uploads an FPGA image file into one of the four image areas of a twelve-port hub, then
// offers to reboot the hub from a configuration image.
//
// The upload is one job in the hub's refresh thread: FwBegin, then the blocks in order, each
// waiting for its acknowledgement, with the abort flag checked after every block. The window
// stays live meanwhile: the progress bar reads the blocks acknowledged on a timer, and the
// outcome comes back by a queued call that finds out first whether the dialog still exists. Closing the dialog during an upload aborts it and
// closes once the block under way has been answered, so nothing is sent for a dialog that is
// gone.
class FwUpdDlg : public QDialog
{
    Q_OBJECT

public:
    // The block count travels as 16 bits: a larger file cannot be announced to the hub.
    static constexpr int kMaxBlocks = 65535;
    static constexpr qint64 kMaxFileSize = qint64(kMaxBlocks) * FW_BLOCK_SIZE;

    FwUpdDlg(LiveHub &live, QWidget *parent = nullptr);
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
    struct Upload;
    // The job in the refresh thread; returns one of the results in FwUpdDlg.cpp.
    static int RunUpload(const std::shared_ptr<Upload> &upload, const HubInfo &info);

    void EndUpload(const QString &text);  // the buttons after an upload that was not aborted
    void ShowProgress();  // the bar follows the blocks acknowledged so far
    void UploadFinished(const std::shared_ptr<Upload> &upload, int result);
    void RebootFinished(int result, bool programWasEnabled, bool selectWasEnabled);
    void JobFinished();

    Ui::FwUpdDlg *ui;
    LiveHub *hub;  // not owned; its refresh thread carries every exchange
    QString filePath;
    std::shared_ptr<Upload> upload;  // the upload under way, with its abort flag
    QTimer progressTimer;            // runs while an upload is under way

    int jobsUnderWay = 0;
    bool closing = false;  // a close waits for the jobs under way
    int closeResult = 0;
};
