#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>



// A firmware image file cut into the 256-byte blocks of CMD_FW_DATA, with the checks made
// before anything is sent (readable, not empty, a block count that fits the u16 of
// CMD_FW_BEGIN). FirmwareUpload sends it.
class FirmwareImage
{
    Q_DECLARE_TR_FUNCTIONS(FirmwareImage)
public:
    static constexpr int kMaxBlocks = 65535;
    // Image areas of a twelve-port hub, by their numbers on the wire.
    static constexpr int kImageCount = 4;
    static constexpr int kRebootImageCount = 2;  // a hub boots from CFM0 or CFM1

    enum class Check { Ok, Unreadable, Empty, TooLarge };

    // Reads the whole file; nothing is kept when a check fails.
    Check Load(const QString &path);
    // Why Load refused the file, for the operator.
    QString CheckText(Check check) const;

    int BlockCount() const;
    qint64 Size() const { return data.size(); }
    // Block i: 256 bytes, the last one may be shorter (the request pads it with zeros).
    QByteArray Block(int i) const;

    // "CFM0", "CFM1", "UFM0", "UFM1"; empty for other numbers.
    static QString ImageName(int image);

private:
    QString path;
    QByteArray data;
};
