/*
 * Sets up the application around the main window: command line, translation, fonts, style sheet,
 * stored settings and the scaling of the fixed-size layouts. The constructor only registers
 * resources and a first font; Init() does the rest and needs the finished object.
 * AnswerHelpAndVersion() and PreparePlatform() are static steps for the time before that object
 * exists. Sizes designed in unscaled pixels go through Scaled(), so frames, elements and fitted
 * widgets share one factor and one rounding. Run() then shows the splash picture and enters the
 * event loop.
 */
#include "gui/QHubApplication.h"

#include "ZoqVersion.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFontDatabase>
#include <QLocale>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QSplashScreen>
#include <QTimer>
#include <QWidget>

namespace {

// The fallback counts only for a missing key. A value that is there but is no number reads as 0:
// with fallback 1, "abc" gives 0 and " 7 " gives 7.
int readInt(const QSettings &s, const char *key, int fallback)
{
    const QVariant v = s.value(QLatin1String(key));
    if (!v.isValid())
        return fallback;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : 0;
}

void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("ZOQ"));
    QCoreApplication::setApplicationName(QStringLiteral("ZOQ Hub Control"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZOQ_VERSION));
}

// The option texts are translated when built, so the translation comes first.
QCommandLineOption productionOption()
{
    return QCommandLineOption(QStringLiteral("p"), QCoreApplication::translate("main", "Enable production mode."));
}

// Shared by the probe in AnswerHelpAndVersion() and the real parser, so both accept the same
// command lines.
void declareOptions(QCommandLineParser &parser, const QCommandLineOption &production)
{
    // Letters after one dash are separate short options: "-pv" means -p and -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.setApplicationDescription(QCoreApplication::translate(
        "main", "Finds the camera synchronisation hubs on the network, shows their modules live and configures them."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(production);
}

QString &interfaceFamily()
{
    // This name stays in use when none of the font files can be registered.
    static QString family = QStringLiteral("Liberation Sans");
    return family;
}

// Registers the font files the build put into the resources.
void registerInterfaceFont()
{
    for (const char *face : {"Regular", "Bold"}) {
        const QString file = QStringLiteral(":/res/fonts/LiberationSans-%1.ttf").arg(QLatin1String(face));
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0)
            qWarning("The interface font %s could not be loaded", qPrintable(file));
        else if (!QFontDatabase::applicationFontFamilies(id).isEmpty())
            interfaceFamily() = QFontDatabase::applicationFontFamilies(id).first();
    }
    // A style that still names "Helvetica" gets the interface font too, not whatever the
    // machine's font configuration takes for it (Nimbus Sans, Liberation Sans, DejaVu Sans).
    QFont::insertSubstitution(QStringLiteral("Helvetica"), interfaceFamily());
}

} // namespace

QHubApplication::QHubApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // The fonts are read from ":/res", so the resources must be registered before them.
    Q_INIT_RESOURCE(zoq);
    registerInterfaceFont();
    applyFont();
}

QString QHubApplication::FontFamily()
{
    return interfaceFamily();
}

QString QHubApplication::WindowStyleSheet() const
{
    // Ends in "; " so that further declarations can be appended, as in: font: normal 10pt
    // "Liberation Sans"; color: red.
    return QStringLiteral("font: normal %1pt \"%2\"; ").arg(windowFontPt).arg(FontFamily());
}

void QHubApplication::applyFont()
{
    // Starting from the current font keeps the attributes that are not set here.
    QFont f = font();
    f.setFamily(FontFamily());
    f.setPointSize(windowFontPt);
    // The hinting the font is drawn with is ours too (light, Debian's default), not the
    // machine's font configuration's: it changes the width of every text.
    f.setHintingPreference(QFont::PreferVerticalHinting);
    setFont(f);
}

QHubApplication::~QHubApplication() = default;

// Call this before creating the application object, as Qt allows only one at a time and this may
// create its own. It returns without effect unless help or the version was asked for.
void QHubApplication::AnswerHelpAndVersion(int &argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    {
        // parse() only reports what it finds, whereas process() would print and exit; hence a
        // probe first.
        QCommandLineParser probe;
        declareOptions(probe, productionOption());
        // Qt's own options (-platform, -style, ...) are unknown here: a command line with one
        // of them is left to the application object, which takes them out first.
        const bool parsed = probe.parse(arguments);
        if (!parsed || !(probe.isSet(QStringLiteral("help")) || probe.isSet(QStringLiteral("version"))
                         || probe.optionNames().contains(QStringLiteral("help-all"))))
            return;
    }
    // A core application needs no window system, so the answer also works on a machine without a
    // display.
    QCoreApplication core(argc, argv);
    nameApplication();
    AppTranslation translation;
    translation.Load(QLocale());
    // prints the help or the version and ends the process
    ParseProductionMode(QCoreApplication::arguments());
}

// Has to run before the application object is created, because the xcb plugin reads the variable
// while it loads.
void QHubApplication::PreparePlatform()
{
    // An operator or a driver problem may still ask for an integration explicitly.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

// The cast is unchecked: it holds only while the running application object is a QHubApplication,
// not the plain core one of AnswerHelpAndVersion().
QHubApplication *QHubApplication::instance()
{
    return static_cast<QHubApplication *>(QCoreApplication::instance());
}

// The order matters: name and version must be set before the command line can print them, the
// translation before the option texts are built, and the font sizes before applyFont() uses them.
void QHubApplication::Init()
{
    nameApplication();
    LoadTranslation(QLocale());

    applyStyleSheet();

    productionMode = ParseProductionMode(arguments());

    // Without a screen the ratio and both font sizes keep the values they had.
    if (QScreen *screen = primaryScreen()) {
        devicePixelRatio = screen->devicePixelRatio();
        FontSizesFor(screen->logicalDotsPerInch(), devicePixelRatio, windowFontPt, dialogFontPt);
    }
    applyFont();
    LoadSettings();
}

bool QHubApplication::LoadTranslation(const QLocale &locale)
{
    return translation.Load(locale);
}

void QHubApplication::UnloadTranslation()
{
    translation.Remove();
}

void QHubApplication::applyStyleSheet()
{
    QFile file(QStringLiteral(":/res/csstyle.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray text = file.readAll();
    // The style sheet ends at its first zero byte, if it has one; the rest never reaches the
    // parser.
    const int nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    setStyleSheet(QString::fromUtf8(text));
}

bool QHubApplication::ParseProductionMode(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption production = productionOption();
    declareOptions(parser, production);
    // --help, --version and an unknown option end the program before any window opens
    parser.process(arguments);
    return parser.isSet(production);
}

// The resolution is tested first, so the pixel ratio matters only up to 96 dpi. 120 dpi gives 8
// and 9 points, 96 dpi at ratio 1 gives 10 and 10, and 96 dpi at ratio 2 gives 10 and 11.
void QHubApplication::FontSizesFor(double logicalDpi, double pixelRatio, int &windowPt, int &dialogPt)
{
    windowPt = 10;
    dialogPt = 11;
    if (logicalDpi > 96.0) {
        windowPt -= 2;
        dialogPt -= 2;
    } else if (pixelRatio == 1.0) {
        dialogPt = windowPt;
    }
}

void QHubApplication::LoadSettings()
{
    // The store is named explicitly, so it does not follow the application name. SaveSettings()
    // must keep the same pair and the same keys.
    QSettings s(QStringLiteral("ZOQ"), QStringLiteral("VX"));
    netAdapter = s.value(QStringLiteral("Settings/NetAdapter"), QStringLiteral("*ALL*")).toString();
    varUnits = readInt(s, "Settings/VarUnits", 1);
    localTrace = readInt(s, "Settings/LocalTrace", 0);
    language = readInt(s, "Settings/Language", 0);
}

void QHubApplication::SaveSettings()
{
    QSettings s(QStringLiteral("ZOQ"), QStringLiteral("VX"));
    s.setValue(QStringLiteral("Settings/NetAdapter"), netAdapter);
    s.setValue(QStringLiteral("Settings/VarUnits"), varUnits);
    s.setValue(QStringLiteral("Settings/LocalTrace"), localTrace);
    s.setValue(QStringLiteral("Settings/Language"), language);
    // Writes the values out now instead of leaving it to the event loop or the destructor.
    s.sync();
}

// Rounds halves up for values from 0: at scale 1.5, 25 becomes 37.5 and then 38.
int QHubApplication::Scaled(double v) const
{
    return int(v * scale + 0.5);
}

int QHubApplication::Margin() const
{
    return Scaled(4);
}

// Width and height are rounded separately. A number without a case gets the starting size, 400 by
// 560 before scaling.
QSize QHubApplication::FrameSize(int n) const
{
    int w = 400, h = 560;
    switch (n) {
    case 1: w = 400; h = 48; break;
    case 2: w = 400; h = 448; break;
    case 3: w = 400; h = 64; break;
    case 4: w = 72; h = 72; break;
    case 5: w = 32; h = 32; break;
    case 6: w = 400; h = 24; break;
    case 7: w = 640; h = 514; break;
    case 8: w = 92; h = 442; break;
    case 9: w = 98; h = 442; break;
    case 13: w = 400; h = 80; break;
    case 14: w = 400; h = 73; break;
    case 16: w = 640; h = 230; break;
    case 17: w = 160; h = 230; break;
    case 18: w = 96; h = 162; break;
    case 19: w = 90; h = 25; break;
    case 20: w = 400; h = 40; break;
    case 21: w = 11; h = 11; break;
    case 22: w = 94; h = 24; break;
    case 23: w = 640; h = 384; break;
    case 24: w = 238; h = 134; break;
    case 25: w = 402; h = 134; break;
    case 26: w = 76; h = 560; break;
    case 27:
    case 28: w = 640; h = 90; break;
    default: break;
    }
    return QSize(Scaled(w), Scaled(h));
}

// Numbered independently of FrameSize(): 8 is 77 by 36 here and 92 by 442 there. An unlisted
// number gives an empty size.
QSize QHubApplication::ElementSize(int n) const
{
    int w = 0, h = 0;
    switch (n) {
    case 8: w = 77; h = 36; break;
    case 10: w = 64; h = 36; break;
    case 11: w = 15; h = 55; break;
    case 12: w = 18; h = 55; break;
    case 13: w = 15; h = 133; break;
    case 14: w = 18; h = 140; break;
    case 15: w = 42; h = 324; break;
    case 18: w = 170; h = 18; break;
    case 20: w = 8; h = 16; break;
    case 24: w = 406; h = 132; break;
    case 25: w = 4; h = 132; break;
    case 26: w = 130; h = 42; break;
    case 27: w = 4; h = 40; break;
    case 28: w = 4; h = 268; break;
    case 29: w = 24; h = 16; break;
    default: break;
    }
    return QSize(Scaled(w), Scaled(h));
}

// Call it once per widget: a second call scales the already scaled geometry again. At scale 1 it
// only fixes the size.
void QHubApplication::FitWidget(QWidget *widget) const
{
    if (!widget)
        return;
    QSize size = widget->size();
    if (scale != 1.0) {
        // The search covers all descendants, not just direct children. Each geometry is relative
        // to its own parent, so one factor applied once to each keeps the layout in proportion.
        const QList<QWidget *> children = widget->findChildren<QWidget *>();
        for (QWidget *child : children) {
            const QRect g = child->geometry();
            child->setGeometry(Scaled(g.x()), Scaled(g.y()), Scaled(g.width()), Scaled(g.height()));
        }
        size = QSize(Scaled(size.width()), Scaled(size.height()));
    }
    widget->setFixedSize(size);
}

int QHubApplication::Run(QWidget &mainWindow)
{
    const QPixmap picture(QStringLiteral(":/res/splash.png"));
    // The window is shown fully transparent, so it already exists behind the splash picture
    // without being seen.
    mainWindow.setWindowOpacity(0.0);
    mainWindow.show();

    QSplashScreen splash(picture.scaled(Scaled(picture.width()), Scaled(picture.height()), Qt::IgnoreAspectRatio,
                                        Qt::SmoothTransformation));
    splash.show();
    // The splash object is both receiver and context, so the timer cannot reach it once it is
    // gone. It lives on this stack frame until exec() returns.
    QTimer::singleShot(1000, &splash, &QWidget::close);
    // The main window makes itself opaque and runs the first discovery.
    QTimer::singleShot(1000, &mainWindow, [&mainWindow] { QMetaObject::invokeMethod(&mainWindow, "ShowMainWindow"); });
    return exec();
}
