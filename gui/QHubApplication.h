#pragma once

#include <QApplication>
#include <QSize>
#include <QString>

#include "hub/files/AppTranslation.h"

class QLocale;

class QWidget;

// The one application object: settings, font sizes, production mode and the size tables
// that every window of the program is laid out with.
class QHubApplication : public QApplication
{
public:
    QHubApplication(int &argc, char **argv);
    ~QHubApplication() override;

    // Call before the application object exists. The program draws only widgets, so the X11
    // platform loads no OpenGL integration (and with it no software GL driver).
    static void PreparePlatform();
    // Call first, before the application object exists: when the command line asks for the
    // help or the version, prints it and ends the process. Neither needs a screen, so both
    // answer on a machine without a display too. Returns when the program is to start.
    static void AnswerHelpAndVersion(int &argc, char **argv);

    // Names the application, applies the style sheet, reads the command line, derives the
    // font sizes from the primary screen and loads the settings.
    void Init();
    // Installs the program's compiled translation for locale, when one is installed (and
    // Qt's own for the same language); false when there is none: the texts stay English.
    bool LoadTranslation(const QLocale &locale);
    void UnloadTranslation();
    void LoadSettings();
    void SaveSettings();

    int Scaled(double v) const;
    int Margin() const;
    QSize FrameSize(int n) const;
    QSize ElementSize(int n) const;
    void FitWidget(QWidget *widget) const;

    // Font sizes for a screen: more than 96 logical DPI takes 2 points off both; at exactly
    // 96 DPI or less, a pixel ratio of 1.0 gives the dialogs the window size.
    static void FontSizesFor(double logicalDpi, double pixelRatio, int &windowPt, int &dialogPt);
    // True when the arguments (program name first) ask for production mode.
    static bool ParseProductionMode(const QStringList &arguments);

    // Shows the splash for one second, then the main window (by its ShowMainWindow slot),
    // which main() has built. Returns the event loop's result.
    int Run(QWidget &mainWindow);

    static QHubApplication *instance();

    // The interface font's family. The constructor registers the font from the resources and
    // makes it the application's, so every window, test and style draws with it whatever
    // fonts the machine has.
    static QString FontFamily();
    // The style of the main window and the hub views: the interface font at windowFontPt.
    QString WindowStyleSheet() const;

    double scale = 1.0;
    int windowFontPt = 10;
    int dialogFontPt = 11;
    QString netAdapter;
    int localTrace = 0;
    int varUnits = 1;
    int language = 0;
    bool productionMode = false;
    double devicePixelRatio = 1.0;

private:
    void applyStyleSheet();
    void applyFont();

    AppTranslation translation;
};

#define hubApp (QHubApplication::instance())
