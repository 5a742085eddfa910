/*
 * Runs dialogs and file pickers through Qt or, when one is set, through a shared responder that
 * answers in their place. Without a responder both calls open the real dialog and block until it
 * closes.
 */
#include "app/Modal.h"

#include <QDialog>
#include <QFileDialog>

namespace Modal {
namespace {
Responder &current()
{
    static Responder responder;
    return responder;
}
} // namespace

Responder setResponder(Responder responder)
{
    // The old responder goes back to the caller, who can restore it later.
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
        // Stored so that dialog->result() agrees with the returned code, since exec() is skipped
        // here.
        dialog->setResult(result);
        return result;
    }
    return dialog->exec();
}

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &directory, const QString &filter)
{
    if (current()) {
        Request request;
        request.kind = Request::OpenFile;
        request.parent = parent;
        request.caption = caption;
        request.directory = directory;
        request.filter = filter;
        return current()(request).file;
    }
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

} // namespace Modal
