#pragma once

#include "gui/Modal.h"

#include <QList>
#include <QString>
#include <functional>

class QDialog;
class QMessageBox;

// Answers the program's modal dialogs inside a test. Every request is recorded; queued
// handlers answer them in order, and a request with no handler left is answered with the
// default result and counted as unexpected.
class ModalResponder
{
public:
    struct Seen {
        QString className;   // e.g. "QMessageBox", "TouchPad"
        QString title;
        QString text;        // message box text
        bool hasIcon = false; // message box showed an icon pixmap
        QString file;        // OpenFile, SaveFile: the answer given
    };

    ModalResponder();
    ~ModalResponder();

    // Handler for the next dialog; it may drive the dialog and returns its result.
    void expectDialog(std::function<int(QDialog *)> handler);
    // Answer the next dialog with a fixed result.
    void expectDialog(int result = 0);
    // Answer the next file chooser with this file (empty = cancel).
    void expectFile(const QString &file);

    const QList<Seen> &seen() const { return m_seen; }
    int unexpected() const { return m_unexpected; }
    int pending() const { return m_dialogHandlers.size() + m_files.size(); }
    void clear();

private:
    Modal::Answer answer(const Modal::Request &request);

    QList<std::function<int(QDialog *)>> m_dialogHandlers;
    QList<QString> m_files;
    QList<Seen> m_seen;
    int m_unexpected = 0;
    Modal::Responder m_previous;
};
