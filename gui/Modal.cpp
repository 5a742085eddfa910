/*
 * Sends each modal question either to the user or to one installed responder. The responder lives
 * in a single static slot that exec() and askFile() look at on each call, so installing or
 * removing one takes effect from the next question. message() builds its box and passes through
 * exec(), and both file choosers pass through askFile(), so a responder sees them all.
 */
#include "gui/Modal.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace Modal {
namespace {
Responder &current()
{
    // Built on first use, so a responder can be installed at any time, even during static
    // initialisation.
    static Responder responder;
    return responder;
}
} // namespace

Responder setResponder(Responder responder)
{
    // Moving out leaves the slot in an unspecified state; the assignment that follows makes it
    // defined again.
    Responder previous = std::move(current());
    current() = std::move(responder);
    return previous;
}

int exec(QDialog *dialog)
{
    if (current()) {
        Request request;
        request.kind = Request::Dialog;
        request.dialog = dialog;
        const int result = current()(request).result;
        // The dialog was never run, so its result is stored by hand for callers that read
        // dialog->result() afterwards.
        dialog->setResult(result);
        return result;
    }
    return dialog->exec();
}

int message(QWidget *parent, const QString &text, int type)
{
    QMessageBox box(parent);
    box.setStyleSheet(QStringLiteral("QPushButton { padding: 2px; min-width: 60px; min-height: 25px; }"));
    box.setWindowTitle(QCoreApplication::translate("MainWindow", "ZOQ Hub Control"));
    // Texts may carry a hub's name, which comes from the network: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    static const char *const icons[] = {":/res/ico-err.png", ":/res/ico-inf.png", ":/res/ico-wrn.png"};
    // The type is the index into icons, so the range is checked first; 3 or -1 gives a box without
    // an icon.
    if (type >= 0 && type <= 2)
        box.setIconPixmap(QPixmap(QLatin1String(icons[type])));
    // The box lives on this stack frame: a responder may use request.dialog only during its call.
    return exec(&box);
}

namespace {
QString askFile(Request::Kind kind, QWidget *parent, const QString &caption, const QString &directory,
                const QString &filter)
{
    if (current()) {
        Request request;
        request.kind = kind;
        request.parent = parent;
        request.caption = caption;
        request.directory = directory;
        request.filter = filter;
        // Only the file of the answer counts here; its result is ignored.
        return current()(request).file;
    }
    if (kind == Request::SaveFile)
        return QFileDialog::getSaveFileName(parent, caption, directory, filter);
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}
} // namespace

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &directory, const QString &filter)
{
    return askFile(Request::OpenFile, parent, caption, directory, filter);
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &directory, const QString &filter)
{
    return askFile(Request::SaveFile, parent, caption, directory, filter);
}

} // namespace Modal
