#include "hub/files/AppTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>

namespace {

QString qtTranslationsPath()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

}  // namespace

bool AppTranslation::Load(const QLocale &locale)
{
    Remove();
    loaded = qtLoaded = false;
    // Next to the program when run from its build folder (the window in build/, zoq-hub in
    // build/cli/), or where the package puts them.
    const QString appDir = QCoreApplication::applicationDirPath();
    const QStringList folders{appDir + QStringLiteral("/translations"),
                              appDir + QStringLiteral("/../translations"),
                              appDir + QStringLiteral("/../share/zoq-hub-control/translations"),
                              QStringLiteral(ZOQ_TRANSLATIONS_DIR)};
    for (const QString &folder : folders) {
        if (translator.load(locale, QStringLiteral("zoq-hub-control"), QStringLiteral("_"), folder)) {
            loaded = true;
            // Qt's own texts (standard buttons, the command line parser) in the same language.
            qtLoaded = qtTranslator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), qtTranslationsPath());
            Install();
            return true;
        }
    }
    return false;
}

void AppTranslation::Remove()
{
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::removeTranslator(&qtTranslator);
    installed = false;
}

void AppTranslation::Install()
{
    if (loaded)
        QCoreApplication::installTranslator(&translator);
    if (qtLoaded)
        QCoreApplication::installTranslator(&qtTranslator);
    installed = loaded;
}
