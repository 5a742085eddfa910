/*
 * Measures labels and push buttons against the room they have and gathers a line of text for each
 * one that is cut. Cut() puts on the program's style sheet, checks the visible widgets, repeats
 * this for the other enabled tab pages and then restores pages and style sheet. Each widget goes
 * through two steps: its text must fit its own size, and only then does checkParents() follow the
 * text's rectangle up to root. Report() joins the lines into one message.
 */
#include "support/TextFit.h"

#include "support/ViewProbe.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTextDocument>

namespace {

QString nameOf(const QWidget *w)
{
    // Widgets without an object name go by their class name, so a message still says what was
    // measured.
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    return name;
}

QString shown(const QString &text)
{
    // Rich text is reduced to what a reader sees, and line breaks become " / " so that each
    // finding stays on one line.
    QString plain = Qt::mightBeRichText(text) ? [&] {
        QTextDocument doc;
        doc.setHtml(text);
        return doc.toPlainText();
    }()
                                              : text;
    plain.replace(QLatin1Char('\n'), QLatin1String(" / "));
    plain.replace(QChar::LineSeparator, QLatin1String(" / "));
    return QLatin1Char('"') + plain + QLatin1Char('"');
}

QString sizeText(const QSize &s)
{
    return QStringLiteral("%1 x %2").arg(s.width()).arg(s.height());
}

// The rect the text takes inside its widget must show inside every parent up to root; a
// scroll area's viewport ends the chain, since what it holds may be scrolled out of view.
void checkParents(QWidget *w, const QRect &text, QWidget *root, const QString &what, QStringList &cut)
{
    for (QWidget *parent = w == root ? nullptr : w->parentWidget(); parent; parent = parent->parentWidget()) {
        // A viewport is a child of its scroll area, so the area is looked for one level above the
        // parent at hand.
        if (auto *area = qobject_cast<QAbstractScrollArea *>(parent->parentWidget())) {
            if (area->viewport() == parent)
                return;
        }
        // For example, a text 20 wide at x 5 of a widget that sits at x 90 starts at 95 in the
        // parent; if that is 100 wide, the text is cut although it fits its own widget.
        const QRect inParent(w->mapTo(parent, text.topLeft()), text.size());
        if (!parent->rect().contains(inParent)) {
            cut << QStringLiteral("%1 runs outside %2: %3 at (%4, %5) in %6")
                       .arg(what, nameOf(parent), sizeText(inParent.size()))
                       .arg(inParent.x())
                       .arg(inParent.y())
                       .arg(sizeText(parent->size()));
            // The first parent that cuts the text is enough; going on would report the same text
            // again.
            return;
        }
        if (parent == root)
            return;
    }
}

void checkLabel(QLabel *label, QWidget *root, QStringList &cut)
{
    if (label->text().isEmpty())
        return;
    const QString what = nameOf(label) + QLatin1Char(' ') + shown(label->text());
    // QLabel's own measure, which its layout uses: the text's natural size, or with word wrap
    // the longest word across and the lines at this width down, margins included.
    QSize need = label->sizeHint();
    if (label->wordWrap())
        need = QSize(label->minimumSizeHint().width(), label->heightForWidth(label->width()));
    if (need.width() > label->width() || need.height() > label->height()) {
        cut << QStringLiteral("%1 needs %2, has %3").arg(what, sizeText(need), sizeText(label->size()));
        return;
    }
    // The hint includes frame and margins, which are taken off to get the text alone. A label of
    // 100 x 20 with a contents rect of 96 x 16 has a frame of 4 x 4, so a hint of 54 x 20 means a
    // text of 50 x 16. Wrapped text is taken to fill the contents width.
    const QSize frame = label->size() - label->contentsRect().size();
    const QSize text(label->wordWrap() ? label->contentsRect().width() : need.width() - frame.width(),
                     need.height() - frame.height());
    // Placed by the label's alignment, because a small text in a label that is partly covered may
    // still show whole.
    const QRect at = QStyle::alignedRect(label->layoutDirection(), label->alignment(), text, label->contentsRect());
    checkParents(label, at, root, what, cut);
}

void checkButton(QPushButton *button, QWidget *root, QStringList &cut)
{
    if (button->text().isEmpty())
        return;
    const QString what = nameOf(button) + QLatin1Char(' ') + shown(button->text());
    // QPushButton's own initStyleOption() is protected, so the option is filled in here. The flat
    // and menu features matter because a style may lay out the contents differently for them.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (button->isFlat())
        option.features |= QStyleOptionButton::Flat;
    if (button->menu())
        option.features |= QStyleOptionButton::HasMenu;
    // the room inside the button's frame and padding, as the style lays out its label
    const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    // With this flag the "&" of a shortcut takes no room: "&OK" measures as "OK".
    QSize need = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    // Icon and text stand side by side with 4 pixels between them: a 40 x 14 text and a 16 x 16
    // icon need 60 x 16.
    if (!button->icon().isNull())
        need = QSize(need.width() + button->iconSize().width() + 4, qMax(need.height(), button->iconSize().height()));
    if (need.width() > room.width() || need.height() > room.height()) {
        cut << QStringLiteral("%1 needs %2, has %3").arg(what, sizeText(need), sizeText(room.size()));
        return;
    }
    checkParents(button, QStyle::alignedRect(button->layoutDirection(), Qt::AlignCenter, need, room), root, what, cut);
}

} // namespace

namespace TextFit {

QStringList Cut(QWidget *root)
{
    QStringList cut;
    // The style sheet belongs to the whole application, so it is put back before returning.
    const QString before = qApp->styleSheet();
    // The check goes on without the sheet, but this line keeps the result from being empty, so the
    // caller does not take it for a pass.
    if (!ViewProbe::UseProgramStyle(true))
        cut << QStringLiteral("the program's style sheet could not be read");
    auto checkShown = [&] {
        QList<QWidget *> widgets = root->findChildren<QWidget *>();
        // findChildren() leaves out root itself.
        widgets.prepend(root);
        // Polishing gives each widget its style sheet font and padding; sizes taken earlier would
        // be those of the old style.
        for (QWidget *w : widgets)
            w->ensurePolished();
        QApplication::processEvents(); // layouts settle in the new style
        for (QWidget *w : qAsConst(widgets)) {
            // Asks whether the widget would show if root did, so root need not be on screen;
            // widgets on hidden tab pages are passed over.
            if (w != root && !w->isVisibleTo(root))
                continue;
            QStringList found;
            if (auto *label = qobject_cast<QLabel *>(w))
                checkLabel(label, root, found);
            else if (auto *button = qobject_cast<QPushButton *>(w))
                checkButton(button, root, found);
            for (const QString &f : qAsConst(found)) {
                // Widgets outside the tab pages are measured again on each pass, so repeated
                // findings are dropped.
                if (!cut.contains(f))
                    cut << f;
            }
        }
    };
    // every page of every tab widget in turn, then as it was
    checkShown();
    const QList<QTabWidget *> tabs = root->findChildren<QTabWidget *>();
    for (QTabWidget *t : tabs) {
        const int current = t->currentIndex();
        for (int i = 0; i < t->count(); ++i) {
            // The current page was covered by the first pass, so three enabled pages take three
            // passes in all.
            if (i == current || !t->isTabEnabled(i))
                continue;
            t->setCurrentIndex(i);
            checkShown();
        }
        t->setCurrentIndex(current);
    }
    qApp->setStyleSheet(before);
    return cut;
}

QString Report(QWidget *root, const QString &where)
{
    const QStringList cut = Cut(root);
    if (cut.isEmpty())
        return QString();
    return (where.isEmpty() ? QString() : where + QStringLiteral(": ")) + QStringLiteral("cut texts:\n  ") +
           cut.join(QStringLiteral("\n  "));
}

} // namespace TextFit
