/*
 * Lays out a logo, a two-coloured title and an empty label in one row on a gradient bar. The label
 * sizes and side margins derive from the bar height that the application object gives, so they
 * scale together with it.
 */
#include "app/QCaptionToolbar.h"

#include "gui/QHubApplication.h"

#include <QHBoxLayout>

QCaptionToolbar::QCaptionToolbar(QWidget *parent) : QLabel(parent)
{
    const QSize bar = hubApp->FrameSize(1);
    setMinimumSize(bar);
    setMaximumHeight(bar.height());
    setStyleSheet(QStringLiteral("QLabel { color:#fff; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                                 "stop:0 #777, stop: 0.6 #111, stop:1 #111); border:none; border-radius:1px; }"));

    // Integer arithmetic, left to right: a bar 80 high gives labels 40 high, a logo 40 * 8 / 5 =
    // 64 wide and side margins of 20. Dividing 8 / 5 first would give 1 and a square logo.
    const int labelHeight = bar.height() / 2;
    const int logoWidth = labelHeight * 8 / 5;
    const int side = bar.height() / 4;

    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo"));
    // The bar's QLabel rule reaches its child labels too, so each child sets a transparent
    // background; otherwise it would draw the gradient again.
    logo->setStyleSheet(QStringLiteral("QLabel { border-image: url(:/res/logo.png); background: transparent; }"));
    logo->setMinimumSize(logoWidth, labelHeight);
    logo->setMaximumHeight(labelHeight);

    auto *caption = new QLabel(this);
    caption->setObjectName(QStringLiteral("caption"));
    caption->setText(QStringLiteral("<p><font color=#fff>ZOQ</font><font color=#FFAA34> Hub Control</font></p>"));
    caption->setStyleSheet(QStringLiteral("QLabel { background: transparent; font: bold 14pt; }"));
    caption->setMinimumSize(labelHeight, labelHeight);
    caption->setMaximumHeight(labelHeight);

    auto *balance = new QLabel(this);
    balance->setObjectName(QStringLiteral("balance"));
    balance->setStyleSheet(QStringLiteral("QLabel { background:transparent; border: none; border-radius:0px; }"));
    balance->setMinimumSize(logoWidth, labelHeight);
    balance->setMaximumHeight(labelHeight);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(side, 0, side, 0);
    row->setSpacing(0);
    row->addWidget(logo);
    row->addStretch();
    row->addWidget(caption);
    row->addStretch();
    row->addWidget(balance);
}
