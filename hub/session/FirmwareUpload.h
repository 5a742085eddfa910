#pragma once

#include "hub/files/FirmwareImage.h"
#include "hub/protocol/HubInfo.h"

#include <QObject>

// A firmware upload to a twelve-port hub as a job on its answers, for the firmware dialog and
// zoq-hub alike: CMD_FW_BEGIN with the block count, the pause after a write, then blocks 0, 1,
// ... in order, each sent as soon as the hub acknowledged the one before with its number. No
// block is sent twice. The blocks follow whatever the hub said to the begin: a hub that
// refused it or said nothing may still take them, and a refused begin explains a first block
// it does not take (BeginRefused).
class FirmwareUpload : public QObject
{
    Q_OBJECT
public:
    enum class Result { Done, BeginRefused, BlockFailed, Aborted };
    Q_ENUM(Result)

    // image: checked already (FirmwareImage::Load); area: the image number on the hub.
    FirmwareUpload(const HubInfo &hub, const FirmwareImage &image, int area, QObject *parent = nullptr);

    void Start();
    // Nothing more is sent once the block under way has been answered.
    void Abort();
    bool IsRunning() const { return running; }
    int Total() const { return image.BlockCount(); }
    // The last block the hub acknowledged, -1 before the first.
    int Acknowledged() const { return acknowledged; }

signals:
    // After the begin (sent 0) and after every acknowledged block.
    void progress(int sent, int total);
    // failedBlock: the 0-based block that failed, for BlockFailed and BeginRefused.
    void finished(FirmwareUpload::Result result, int failedBlock);

private:
    void SendBlock(int i);
    void End(Result result, int failedBlock = -1);

    HubInfo hub;
    FirmwareImage image;
    int area;
    bool running = false;
    bool aborted = false;
    bool beginRefused = false;
    int acknowledged = -1;
};
