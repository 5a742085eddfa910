#pragma once

#include <QTranslator>

class QLocale;

// The program's compiled translation (zoq-hub-control_<language>.qm) and Qt's own texts in the
// same language, installed into the running application. The window and zoq-hub share it, so
// both find the same files: next to the program in a build folder, or where the package
// installs them.
class AppTranslation
{
public:
    // Loads and installs the translation for locale; false when none is installed (the texts
    // stay English). A translation loaded before is removed first.
    bool Load(const QLocale &locale);
    // Takes the texts out of the application, or puts the loaded ones back.
    void Remove();
    void Install();
    bool IsInstalled() const { return installed; }

private:
    QTranslator translator;
    QTranslator qtTranslator;
    bool loaded = false;
    bool qtLoaded = false;
    bool installed = false;
};
