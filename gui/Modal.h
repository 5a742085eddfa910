#pragma once

#include <QString>
#include <functional>

class QDialog;
class QWidget;

// Every modal thing the program shows (message boxes, keypads, module dialogs, file
// choosers) goes through here, so that tests can answer it without a nested event loop.
namespace Modal {

struct Request {
    enum Kind { Dialog, OpenFile, SaveFile };
    Kind kind = Dialog;
    QDialog *dialog = nullptr; // Dialog: the dialog, fully built (a QMessageBox is one too)
    QWidget *parent = nullptr; // OpenFile, SaveFile: the chooser's parent and texts
    QString caption;
    QString directory;
    QString filter;
};

struct Answer {
    int result = 0;  // Dialog: the value exec() would have returned
    QString file;    // OpenFile, SaveFile: the chosen file, empty for cancel
};

using Responder = std::function<Answer(const Request &)>;

// Installs a responder that answers every modal request instead of the user; an empty
// function restores the real dialogs. Returns the previous responder.
Responder setResponder(Responder responder);

// Runs the dialog modally (or asks the responder) and returns its result.
int exec(QDialog *dialog);

// The program's message box over parent: type 0 error, 1 information, 2 warning icon, any
// other type none; one OK button. Returns the box's result.
int message(QWidget *parent, const QString &text, int type);

// Asks for an existing file to open; empty when cancelled.
QString getOpenFileName(QWidget *parent, const QString &caption, const QString &directory, const QString &filter);
// Asks where to save a file (directory may name a proposed file); empty when cancelled.
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &directory, const QString &filter);

} // namespace Modal
