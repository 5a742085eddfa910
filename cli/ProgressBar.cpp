/*
 * Draws a bar in place on standard error: Show returns to the start of the line and overwrites it
 * with the text Line builds, and Finish closes it with a line feed.
 */
#include "ProgressBar.h"

#include <cstdio>

#include <unistd.h>

ProgressBar::ProgressBar(const QString &text) : label(text), terminal(::isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar()
{
    Finish();
}

QString ProgressBar::Line(const QString &label, int done, int total, int width)
{
    const int percent = total > 0 ? int(qint64(done) * 100 / total) : 100;
    // 1234 of 2468 at width 40 fills 20 cells; a total of 0 gives a full bar instead of a division
    // by zero.
    const int filled = total > 0 ? int(qint64(done) * width / total) : width;
    return QStringLiteral("[%1%2] %3 %  %4/%5 %6")
        .arg(QString(filled, QLatin1Char('#')), QString(width - filled, QLatin1Char('-')))
        .arg(percent, 3)
        .arg(done)
        .arg(total)
        .arg(label);
}

void ProgressBar::Show(int done, int total)
{
    if (!terminal)
        return;
    // Redraw when the figure changes, and at most every 100 ms otherwise.
    const int percent = total > 0 ? int(qint64(done) * 100 / total) : 100;
    // A call with done equal to total is drawn regardless of the clock, so the bar reaches its
    // final figure.
    if (drawn && percent == lastPercent && sinceDraw.isValid() && sinceDraw.elapsed() < 100 && done != total)
        return;
    lastPercent = percent;
    sinceDraw.start();
    std::fprintf(stderr, "\r%s", Line(label, done, total, 40).toUtf8().constData());
    std::fflush(stderr);
    drawn = true;
}

void ProgressBar::Finish()
{
    if (!drawn)
        return;
    std::fputc('\n', stderr);
    std::fflush(stderr);
    // Keeps the destructor's own Finish from adding a second line feed.
    drawn = false;
}
