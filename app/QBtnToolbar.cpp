/*
 * Builds a row of two picture buttons and forwards their clicks as the toolbar's own signals,
 * leaving the response to whoever connects to them. The enumerate button switches between blocked
 * and enabled through BlockEnumerate, which the constructor also calls to set the starting state.
 */
#include "app/QBtnToolbar.h"

#include "gui/QHubApplication.h"
#include "devicelist/QPushButtonNF.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>

QBtnToolbar::QBtnToolbar(QWidget *parent) : QLabel(parent)
{
    const QSize bar = hubApp->FrameSize(3);
    setMinimumSize(bar);
    setMaximumHeight(bar.height());
    setStyleSheet(QStringLiteral("QLabel { border-top: 1px solid #444; border-radius:0px; }"));

    QPushButtonNF *options = makeButton(QStringLiteral("system"), tr("General options"), QStringLiteral("options"));
    enumerate = makeButton(QStringLiteral("enum"), QString(), QStringLiteral("enumerate"));
    // Must follow the creation of enumerate, which it dereferences. The empty reason enables the
    // button and fills in the tooltip left empty above.
    BlockEnumerate(QString());
    connect(options, &QPushButton::clicked, this, &QBtnToolbar::optionsPressed);
    connect(enumerate, &QPushButton::clicked, this, &QBtnToolbar::enumPressed);

    const int m = hubApp->Margin();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(m, m, m, m);
    row->setSpacing(m);
    row->addWidget(options);
    row->addWidget(enumerate);
    row->addStretch();
}

QPushButtonNF *QBtnToolbar::makeButton(const QString &picture, const QString &toolTip, const QString &name)
{
    // Square side that leaves one margin above and one below: a bar 40 high with a margin of 5
    // gives 30.
    const int side = hubApp->FrameSize(3).height() - 2 * hubApp->Margin();
    auto *button = new QPushButtonNF(this);
    button->setObjectName(name);
    button->setFixedSize(side, side);
    button->setToolTip(toolTip);
    button->setStyleSheet(QStringLiteral("QPushButton { border-image: url(:/res/%1.png); } "
                                         "QPushButton:hover { background-color: #595959; } "
                                         "QPushButton:pressed { background-color: #4A4949; }")
                              .arg(picture));
    return button;
}

void QBtnToolbar::BlockEnumerate(const QString &reason)
{
    const bool blocked = !reason.isEmpty();
    enumerate->setEnabled(!blocked);
    enumerate->setToolTip(blocked ? reason : tr("Enumerate Devices"));
    // The button is a picture: dim it so that it reads as unavailable.
    if (blocked) {
        // setGraphicsEffect takes ownership and deletes the effect set before, so blocking twice
        // in a row leaves one effect, not two.
        auto *dim = new QGraphicsOpacityEffect(enumerate);
        dim->setOpacity(0.35);
        enumerate->setGraphicsEffect(dim);
    } else {
        enumerate->setGraphicsEffect(nullptr);
    }
}
