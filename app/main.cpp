#include "app/DemoShots.h"
#include "app/MainWindow.h"
#include "gui/QHubApplication.h"

int main(int argc, char *argv[])
{
    QHubApplication::PreparePlatform();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QHubApplication app(argc, argv);
    app.Init();
    DemoShots::armFromEnvironment();
    MainWindow window;
    return app.Run(window);
}
