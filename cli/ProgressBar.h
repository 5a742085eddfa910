#pragma once

#include <QElapsedTimer>
#include <QString>

// A one-line progress bar on standard error, redrawn in place; drawn only when standard error
// is a terminal, so scripts and logs see the final messages alone.
class ProgressBar
{
public:
    explicit ProgressBar(const QString &label);
    ~ProgressBar();

    void Show(int done, int total);
    // Ends the line the bar was drawn on.
    void Finish();
    // Draws "[#####-----]  50 %  1234/2468 label" for width cells of bar (no terminal needed).
    static QString Line(const QString &label, int done, int total, int width);

private:
    QString label;
    bool terminal = false;
    bool drawn = false;
    int lastPercent = -1;
    QElapsedTimer sinceDraw;
};
