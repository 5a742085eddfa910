#include "app/DemoShots.h"
#include "app/MainWindow.h"
#include "gui/QHubApplication.h"

int main(int argc, char *argv[])
{
    QHubApplication::AnswerHelpAndVersion(argc, argv);
    QHubApplication::PreparePlatform();
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // always on in Qt 6
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
    // Whole scale factors on Qt 6 as on Qt 5: a 150 % screen draws at 2, not 1.5, so the
    // pictures and window sizes stay what they were made for.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    QHubApplication app(argc, argv);
    app.Init();
    DemoShots::armFromEnvironment();
    MainWindow window;
    return app.Run(window);
}
