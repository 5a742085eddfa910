// zoq-hub: the hubs from the command line, for scripts and for a shell beside the rig.
#include "CliApp.h"
#include "ZoqVersion.h"
#include "hub/wire/TimingPolicy.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zoq-hub"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZOQ_VERSION));
    TimingPolicy::ScaleFromEnvironment();
    return CliApp::Run(app.arguments());
}
