/*
 * Stands in for the user while it exists: the constructor installs answer() as the program's modal
 * responder and the destructor puts the earlier one back. Tests queue answers first, then trigger
 * the dialogs. Dialogs and file choosers draw on separate queues, so their order relative to each
 * other is not checked.
 */
#include "support/ModalResponder.h"

#include <QDialog>
#include <QMessageBox>

ModalResponder::ModalResponder()
{
    // The lambda holds this, so the responder must be taken out before the object dies.
    m_previous = Modal::setResponder([this](const Modal::Request &r) { return answer(r); });
}

ModalResponder::~ModalResponder()
{
    Modal::setResponder(m_previous);
}

void ModalResponder::expectDialog(std::function<int(QDialog *)> handler)
{
    m_dialogHandlers.append(std::move(handler));
}

void ModalResponder::expectDialog(int result)
{
    m_dialogHandlers.append([result](QDialog *) { return result; });
}

void ModalResponder::expectFile(const QString &file)
{
    m_files.append(file);
}

void ModalResponder::clear()
{
    m_dialogHandlers.clear();
    m_files.clear();
    m_seen.clear();
    m_unexpected = 0;
}

Modal::Answer ModalResponder::answer(const Modal::Request &request)
{
    Modal::Answer a;
    Seen seen;
    if (request.kind == Modal::Request::OpenFile || request.kind == Modal::Request::SaveFile) {
        seen.className = request.kind == Modal::Request::OpenFile ? QStringLiteral("OpenFile") : QStringLiteral("SaveFile");
        seen.title = request.caption;
        if (m_files.isEmpty())
            ++m_unexpected;
        else
            a.file = m_files.takeFirst();
        seen.file = a.file;
        m_seen.append(seen);
        return a;
    }
    QDialog *dialog = request.dialog;
    seen.className = QString::fromLatin1(dialog->metaObject()->className());
    seen.title = dialog->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        seen.text = box->text();
        seen.hasIcon = !box->iconPixmap().isNull();
    }
    // Noted before the handler runs, since the handler may change the dialog or open another,
    // whose entry then follows this one.
    m_seen.append(seen);
    if (m_dialogHandlers.isEmpty()) {
        ++m_unexpected;
        return a;
    }
    // The handler leaves the queue before it is called, so a dialog opened from inside it gets the
    // next handler.
    a.result = m_dialogHandlers.takeFirst()(dialog);
    return a;
}
