#pragma once

#include <QCoreApplication>
#include <QStringList>

class CliContext;

// Firmware maintenance of twelve-port hubs: upload an image file and reboot from an image,
// with the checks of the program's firmware dialog.
class FirmwareCommands
{
    Q_DECLARE_TR_FUNCTIONS(FirmwareCommands)
public:
    static int Firmware(CliContext &ctx, const QStringList &args);
    static int Reboot(CliContext &ctx, const QStringList &args);
    // "0" to "3" or "CFM0", "CFM1", "UFM0", "UFM1"; count limits the numbers accepted.
    static bool ParseImage(const QString &text, int count, int *image);
};
