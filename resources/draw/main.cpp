// zoq-draw: renders every picture of the resource collection to PNG files and writes the
// .qrc file that lists them together with the style sheet and the interface font.
#include "Paint.h"
#include "Picture.h"
#include "Preview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <cstdio>
#include <cstring>

namespace {

// The font files given after the folders: the pictures print in their face, as the program
// does, so the machine's fonts do not change them.
bool loadFonts(int argc, char **argv, int first, QStringList &files)
{
    for (int i = first; i < argc; ++i) {
        const QString file = QString::fromLocal8Bit(argv[i]);
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0) {
            std::fprintf(stderr, "zoq-draw: cannot load the font %s\n", argv[i]);
            return false;
        }
        if (files.isEmpty())
            Paint::setFace(QFontDatabase::applicationFontFamilies(id).value(0));
        files << file;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QStringList fonts;
    if (argc >= 3 && std::strcmp(argv[1], "--preview") == 0)
        return loadFonts(argc, argv, 3, fonts) && writePreviews(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (argc < 3) {
        std::fprintf(stderr, "usage: zoq-draw OUTPUT_DIR QRC_FILE [FONT_FILE...]\n"
                             "       zoq-draw --preview OUTPUT_DIR [FONT_FILE...]\n");
        return 2;
    }
    if (!loadFonts(argc, argv, 3, fonts))
        return 1;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());

    QFile qrc(QString::fromLocal8Bit(argv[2]));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "zoq-draw: cannot write %s\n", argv[2]);
        return 1;
    }
    QTextStream list(&qrc);
    list << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/res\">\n";
    list << "  <file alias=\"csstyle.qss\">" << out.filePath("csstyle.qss") << "</file>\n";
    for (const QString &font : fonts)
        list << "  <file alias=\"fonts/" << QFileInfo(font).fileName() << "\">" << QFileInfo(font).absoluteFilePath() << "</file>\n";

    // Each picture also comes at twice its size as "name@2x.png", which Qt picks by itself on
    // screens with a device pixel ratio above 1, so that lamps and print stay sharp there.
    for (const Picture &pic : allPictures()) {
        for (int scale : {1, 2}) {
            QImage img(pic.size * scale, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            {
                QPainter p(&img);
                p.setRenderHint(QPainter::Antialiasing);
                p.setRenderHint(QPainter::TextAntialiasing);
                p.scale(scale, scale);
                pic.draw(p, pic.size);
            }
            const QString name = pic.name + (scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale)) + ".png";
            const QString file = out.filePath(name);
            if (!img.save(file, "PNG")) {
                std::fprintf(stderr, "zoq-draw: cannot write %s\n", qPrintable(file));
                return 1;
            }
            list << "  <file alias=\"" << name << "\">" << file << "</file>\n";
        }
    }
    list << "</qresource>\n</RCC>\n";
    return 0;
}
