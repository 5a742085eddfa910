#pragma once

#include <QSize>
#include <QString>
#include <functional>
#include <vector>

class QPainter;

// One picture of the resource collection: its file name under :/res/ (without ".png"),
// its size in pixels and the code that draws it.
struct Picture {
    QString name;
    QSize size;
    std::function<void(QPainter &, const QSize &)> draw;
};

// All pictures the program uses, in the order they are written.
std::vector<Picture> allPictures();

// The families, one source file each.
std::vector<Picture> chromePictures();     // splash, application icon, logo, bar buttons
std::vector<Picture> buttonPictures();     // edit, arrows, message box icons
std::vector<Picture> tilePictures();       // the hub icons of the device tiles
std::vector<Picture> lampPictures();       // status lamps
std::vector<Picture> rackPictures();       // rack hub chassis and modules
std::vector<Picture> miniPictures();       // mini hub chassis and modules
std::vector<Picture> twelvePortPictures(); // twelve-port hub chassis and modules
