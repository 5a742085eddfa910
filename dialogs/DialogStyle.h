#pragma once

// Style sheets and heading markup the module dialogs share, so that every dialog of the
// program marks a choice, a field label and its heading the same way.

#include "gui/QHubApplication.h"

#include <QString>

namespace DialogStyle {

// A row of checkable push buttons, exactly one checked. The text is centred: a narrow padding
// leaves the bold text of a checked button its whole width, where the usual one would clip it.
inline QString ChoiceButtons()
{
    return QStringLiteral("QPushButton { padding: 4px 2px; }"
                          "QPushButton:checked { color: #FFAA34; font-weight:bold; }"
                          "QPushButton:checked:disabled { color: #444; font-weight:normal; }");
}

// Captions and messages in the accent colour.
inline QString FieldLabel()
{
    return QStringLiteral("QLabel { border: none; background: transparent; color: rgba(255,170,52,192);}");
}

// The heading label and the minus and plus buttons take the dialogs' font size.
inline QString HeadingLabel()
{
    return QStringLiteral("QLabel { font-size:%1pt; }").arg(hubApp->dialogFontPt);
}
inline QString StepButton()
{
    return QStringLiteral("QPushButton { font-size:%1pt; }").arg(hubApp->dialogFontPt);
}

// Picture buttons drawn by the arrow images ("arr_prv" or "arr_nxt") in their four states.
inline QString ArrowButton(const QString &picture)
{
    return QStringLiteral("QPushButton { border-image: url(:/res/%1.png); border:1px solid #3A3939; border-radius:2px; }"
                          "QPushButton:hover { background-color: #585959; }"
                          "QPushButton:checked { border-image: url(:/res/%1_chk.png); }"
                          "QPushButton:disabled { border-image: url(:/res/%1_dsb.png); }")
        .arg(picture);
}

// The heading text, centred, bold, in the accent colour.
inline QString Heading(const QString &text)
{
    return QStringLiteral("<p align=center><font color=#FFAA34><b>%1</b></font></p>").arg(text);
}

} // namespace DialogStyle
