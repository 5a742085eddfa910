#include "support/TestEnv.h"

#include <QDir>
#include <QSettings>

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

} // namespace TestEnv
