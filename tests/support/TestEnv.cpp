/*
 * Gives the suites a known starting point: empty settings, paths into the build folder and
 * hand-made discovery records. The text form of emulatedHub() only parses its address and hands
 * over to the numeric form.
 */
#include "support/TestEnv.h"

#include "hub/protocol/NetHelpers.h"

#include <QDir>
#include <QSettings>

#include <cstring>

namespace TestEnv {

void clearSettings()
{
    QSettings s(QStringLiteral("ZOQ"), QStringLiteral("VX"));
    s.clear();
    s.sync();
}

QString builtProgram(const QString &relativePath)
{
    return QDir(QStringLiteral(ZOQ_BINARY_DIR)).filePath(relativePath);
}

HubInfo emulatedHub(quint32 kind, const char *address, quint32 serial, const char *name)
{
    return emulatedHub(kind, ParseIPv4(QLatin1String(address)), serial, name);
}

HubInfo emulatedHub(quint32 kind, quint32 address, quint32 serial, const char *name)
{
    HubInfo info;
    // Zeroes the whole record first, so fields not set below read as 0.
    std::memset(&info, 0, sizeof info);
    info.recordSize = sizeof info;
    info.serial = serial;
    info.kind = kind;
    info.hubAddress = address;
    info.hubMask = 0xFF000000;
    info.adapterAddress = 0x7F000001;
    info.adapterMask = 0xFF000000;
    // Cuts a long name to NAME_SIZE - 1 characters and ends it with a zero byte.
    qstrncpy(info.name, name, HubInfo::NAME_SIZE);
    return info;
}

} // namespace TestEnv
