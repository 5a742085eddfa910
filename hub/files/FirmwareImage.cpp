/*
 * Load reads a firmware file into memory once it passes the checks, and Block then hands it out
 * piece by piece; after a failed Load there are no blocks.
 */
#include "hub/files/FirmwareImage.h"

#include "hub/protocol/HubBlocks.h"

#include <QFile>
#include <QFileInfo>

FirmwareImage::Check FirmwareImage::Load(const QString &filePath)
{
    path = filePath;
    data.clear();
    QFile file(filePath);
    if (QFileInfo(filePath).isDir() || !file.open(QIODevice::ReadOnly))
        return Check::Unreadable;
    // The size decides before the whole file is read.
    const qint64 size = file.size();
    // With 256-byte blocks the limit is 65535 * 256 = 16776960 bytes.
    if (size > qint64(kMaxBlocks) * FW_BLOCK_SIZE)
        return Check::TooLarge;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Check::Unreadable;
    if (bytes.isEmpty())
        return Check::Empty;
    // a file that grew while it was read
    if (bytes.size() > qint64(kMaxBlocks) * FW_BLOCK_SIZE)
        return Check::TooLarge;
    data = bytes;
    return Check::Ok;
}

QString FirmwareImage::CheckText(Check check) const
{
    switch (check) {
    case Check::Ok:
        return QString();
    case Check::Unreadable:
        return tr("cannot read the firmware file %1").arg(path);
    case Check::Empty:
        return tr("the firmware file %1 is empty").arg(path);
    case Check::TooLarge:
        return tr("the firmware file %1 is larger than %2 blocks of %3 bytes")
            .arg(path)
            .arg(kMaxBlocks)
            .arg(FW_BLOCK_SIZE);
    }
    // Reached only by a value outside the enum; with no default above, a compiler can warn about a
    // Check that lacks a text.
    return QString();
}

int FirmwareImage::BlockCount() const
{
    // Rounds up: 257 bytes make two blocks, 256 make one, none make 0.
    return int((data.size() + FW_BLOCK_SIZE - 1) / FW_BLOCK_SIZE);
}

QByteArray FirmwareImage::Block(int i) const
{
    if (i < 0 || i >= BlockCount())
        return QByteArray();
    // mid stops at the end of the data, so block 1 of 257 bytes holds one byte.
    return data.mid(i * FW_BLOCK_SIZE, FW_BLOCK_SIZE);
}

QString FirmwareImage::ImageName(int image)
{
    static const char *const names[kImageCount] = {"CFM0", "CFM1", "UFM0", "UFM1"};
    return image >= 0 && image < kImageCount ? QLatin1String(names[image]) : QString();
}
