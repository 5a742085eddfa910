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
