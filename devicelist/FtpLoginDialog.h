#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// Asks for the login of a hub's FTP server when none is configured. The password is typed
// masked and lives only as long as the dialog and the change that asked for it.
class FtpLoginDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FtpLoginDialog(const QString &host, const QString &user, QWidget *parent = nullptr);

    QString user() const;
    QString password() const;

private:
    void updateWidgets();

    QLineEdit *m_user;
    QLineEdit *m_password;
    QPushButton *m_ok;
};
