// The resource collection: every picture the program names exists at the size of the widget
// that shows it, lamps are the colour their names say, module pictures seat their lamps where
// the views put them, and the style sheet parses and takes effect.
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace {

QImage picture(const QString &name)
{
    return QImage(QStringLiteral(":/res/%1.png").arg(name));
}

// Every picture the program names, with the size it is shown at: the geometry tables where a
// widget of that size shows it, otherwise the fixed size of its button or label.
struct Expected {
    const char *name;
    int frame;   // FrameSize number, or 0 when the size is given below
    QSize size;
};

const Expected kPictures[] = {
    {"splash", 0, QSize(400, 240)},
    {"jw-icon", 0, QSize(256, 256)},
    {"logo", 0, QSize(38, 24)},      // caption bar: half the bar height, 8/5 as wide
    {"system", 0, QSize(56, 56)},    // button bar: bar height less two margins
    {"enum", 0, QSize(56, 56)},
    {"edit", 5, QSize()},
    {"edit_chk", 5, QSize()},
    {"arr_prv", 0, QSize(50, 50)},   // option rows
    {"arr_prv_chk", 0, QSize(50, 50)},
    {"arr_prv_dsb", 0, QSize(50, 50)},
    {"arr_nxt", 0, QSize(50, 50)},
    {"arr_nxt_chk", 0, QSize(50, 50)},
    {"arr_nxt_dsb", 0, QSize(50, 50)},
    {"ico-err", 0, QSize(48, 48)},
    {"ico-inf", 0, QSize(48, 48)},
    {"ico-wrn", 0, QSize(48, 48)},
    {"vx2", 4, QSize()},
    {"vx2_chk", 4, QSize()},
    {"mh2", 4, QSize()},
    {"mh2_chk", 4, QSize()},
    {"mh3", 4, QSize()},
    {"mh3_chk", 4, QSize()},
    {"twp", 4, QSize()},
    {"twp_chk", 4, QSize()},
    {"led_gray", 21, QSize()},
    {"led_green", 21, QSize()},
    {"led_red", 21, QSize()},
    {"led_blue", 21, QSize()},
    {"bkg", 7, QSize()},
    {"bd-base", 8, QSize()},
    {"bd-cam-l", 9, QSize()},
    {"bd-cam-v", 9, QSize()},
    {"bd-led", 9, QSize()},
    {"bd-svr", 9, QSize()},
    {"bd-bat", 9, QSize()},
    {"bkg-tc1", 23, QSize()},
    {"bkg-tc2", 23, QSize()},
    {"bkg-tc3", 23, QSize()},
    {"bd-mbase1", 24, QSize()},
    {"bd-mbase2", 24, QSize()},
    {"bd-mbase3", 24, QSize()},
    {"bd-mcam1", 25, QSize()},
    {"bd-mcam2", 25, QSize()},
    {"bd-mcam3", 25, QSize()},
    {"bd-mbat-top", 27, QSize()},
    {"bd-mbat-bot", 28, QSize()},
    {"bkg-12p", 16, QSize()},
    {"bd-tbase", 17, QSize()},
    {"bd-tcam", 18, QSize()},
};

QSize expectedSize(const Expected &e)
{
    return e.frame ? hubApp->FrameSize(e.frame) : e.size;
}

int luminance(QRgb c)
{
    return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000;
}

} // namespace

class TestResources : public QObject
{
    Q_OBJECT
private slots:
    void pictureSizes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        for (const Expected &e : kPictures)
            QTest::newRow(e.name) << QString::fromLatin1(e.name) << expectedSize(e);
    }

    void pictureSizes()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QImage img = picture(name);
        QVERIFY2(!img.isNull(), qPrintable(name + " is missing from :/res/"));
        QCOMPARE(img.size(), size);
        // something is drawn: at least a tenth of the pixels are not fully transparent
        int inked = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                inked += qAlpha(img.pixel(x, y)) > 0;
        QVERIFY2(inked * 10 >= img.width() * img.height(), qPrintable(name + " is nearly empty"));
        // the variant for screens with twice the pixel density
        const QImage twice = picture(name + QStringLiteral("@2x"));
        QVERIFY2(!twice.isNull(), qPrintable(name + "@2x is missing from :/res/"));
        QCOMPARE(twice.size(), size * 2);
    }

    // A picture in the collection that no code names is a misspelt or stale name.
    void noUnknownPictures()
    {
        QSet<QString> known;
        for (const Expected &e : kPictures) {
            known.insert(QString::fromLatin1(e.name) + QStringLiteral(".png"));
            known.insert(QString::fromLatin1(e.name) + QStringLiteral("@2x.png"));
        }
        const QStringList files = QDir(QStringLiteral(":/res")).entryList({QStringLiteral("*.png")}, QDir::Files);
        QVERIFY(!files.isEmpty());
        for (const QString &file : files)
            QVERIFY2(known.contains(file), qPrintable(file + " is not used by the program"));
    }

    // Lamps are told apart by colour alone at 11 x 11; a swapped or washed-out lamp would
    // report the wrong state.
    void lampColours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("channel"); // 0 red, 1 green, 2 blue, -1 none dominant
        QTest::newRow("gray") << "led_gray" << -1;
        QTest::newRow("green") << "led_green" << 1;
        QTest::newRow("red") << "led_red" << 0;
        QTest::newRow("blue") << "led_blue" << 2;
    }

    void lampColours()
    {
        QFETCH(QString, name);
        QFETCH(int, channel);
        const QImage img = picture(name).convertToFormat(QImage::Format_ARGB32);
        // average over the lens below its glint
        long sum[3] = {0, 0, 0};
        int n = 0;
        for (int y = 5; y <= 8; ++y)
            for (int x = 4; x <= 7; ++x) {
                const QRgb c = img.pixel(x, y);
                QCOMPARE(qAlpha(c), 255);
                sum[0] += qRed(c);
                sum[1] += qGreen(c);
                sum[2] += qBlue(c);
                ++n;
            }
        const int rgb[3] = {int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)};
        if (channel < 0) {
            const int spread = qMax(rgb[0], qMax(rgb[1], rgb[2])) - qMin(rgb[0], qMin(rgb[1], rgb[2]));
            QVERIFY2(spread < 24, "the unlit lamp must stay gray");
            QVERIFY2(rgb[0] < 140, "the unlit lamp must not look lit");
            return;
        }
        for (int other = 0; other < 3; ++other)
            if (other != channel)
                QVERIFY2(rgb[channel] > rgb[other] + 60, qPrintable(name + " is not clearly its colour"));
    }

    // Under every place where a view puts a lamp, the module picture has a dark lamp seat;
    // a seat elsewhere means the picture and the view disagree.
    void lampSeatsUnderLamps_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("lamp");
        const auto add = [](const char *name, int x, int y) {
            QTest::addRow("%s %d,%d", name, x, y) << QString::fromLatin1(name) << QPoint(x, y);
        };
        add("bd-base", 64, 36);
        add("bd-base", 64, 55);
        for (const char *name : {"bd-cam-l", "bd-cam-v", "bd-svr"}) {
            add(name, 15, 55);
            for (int k = 0; k < 4; ++k)
                add(name, 15, 133 + 80 * k);
        }
        add("bd-led", 18, 55);
        add("bd-led", 18, 90);
        for (int k = 0; k < 4; ++k)
            add("bd-led", 18, 140 + 73 * k);
        for (int g = 0; g < 5; ++g)
            add("bd-bat", 42, 324 - 13 * g);
        for (const char *name : {"bd-mcam1", "bd-mcam2", "bd-mcam3"})
            for (int k = 0; k < 4; ++k)
                add(name, 130 + 76 * k, 42);
        for (int g = 0; g < 5; ++g) {
            add("bd-mbat-top", 24 + 15 * g, 63);
            add("bd-mbat-bot", 24 + 15 * g, 16);
        }
        for (int k = 0; k < 4; ++k)
            add("bd-tcam", 8, 16 + 40 * k);
    }

    void lampSeatsUnderLamps()
    {
        QFETCH(QString, name);
        QFETCH(QPoint, lamp);
        const QImage img = picture(name).convertToFormat(QImage::Format_ARGB32);
        const QPoint centre = lamp + QPoint(5, 5);
        QVERIFY(img.rect().contains(centre));
        // the seat is darker than the panel around it, all the way round the lamp
        QVERIFY2(luminance(img.pixel(centre)) < 30, "no lamp seat under the lamp");
        for (const QPoint &edge : {QPoint(-4, 0), QPoint(4, 0), QPoint(0, -4), QPoint(0, 4)})
            QVERIFY2(luminance(img.pixel(centre + edge)) < 30, "lamp seat is off centre");
    }

    void styleSheetLoadsAndApplies()
    {
        QFile file(QStringLiteral(":/res/csstyle.qss"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString sheet = QString::fromUtf8(file.readAll());
        QVERIFY(!sheet.trimmed().isEmpty());

        static QStringList warnings;
        warnings.clear();
        // Qt reports a sheet it cannot parse as a warning, then ignores the sheet
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
            if (m.contains(QLatin1String("stylesheet"), Qt::CaseInsensitive))
                warnings << m;
        });
        qApp->setStyleSheet(sheet);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *label = new QLabel(QStringLiteral("text"));
        auto *button = new QPushButton(QStringLiteral("button"));
        auto *disabled = new QPushButton(QStringLiteral("disabled"));
        disabled->setEnabled(false);
        auto *group = new QGroupBox(QStringLiteral("group"));
        auto *bar = new QProgressBar;
        bar->setValue(40);
        for (QWidget *w : std::initializer_list<QWidget *>{label, button, disabled, group, bar})
            layout->addWidget(w);
        window.show();
        const QImage shot = window.grab().toImage();
        const QColor text = label->palette().color(QPalette::WindowText);
        const QColor background = window.palette().color(QPalette::Window);
        const QColor greyedOut = disabled->palette().color(QPalette::Disabled, QPalette::ButtonText);
        qInstallMessageHandler(previous);
        qApp->setStyleSheet(QString());

        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
        QCOMPARE(text, QColor(QStringLiteral("silver")));
        QCOMPARE(background, QColor(0x20, 0x1F, 0x1F));
        QCOMPARE(greyedOut, QColor(0x40, 0x40, 0x40));
        // the window is painted in the dark background, not the platform's default grey
        QCOMPARE(shot.pixelColor(1, 1), QColor(0x20, 0x1F, 0x1F));
    }
};

ZOQ_TEST_MAIN(TestResources)
#include "tst_resources.moc"
