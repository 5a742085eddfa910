/*
 * Builds a small modal form for an FTP user name and password, with OK tied to the name field. The
 * caller runs the dialog and reads user() and password() after it is accepted.
 */
#include "devicelist/FtpLoginDialog.h"

#include "gui/Placement.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FtpLoginDialog::FtpLoginDialog(const QString &host, const QString &user, QWidget *parent)
    : QDialog(parent)
    , m_user(new QLineEdit(this))
    , m_password(new QLineEdit(this))
{
    setWindowTitle(tr("FTP login"));
    setObjectName(QStringLiteral("FtpLoginDialog"));

    auto *intro = new QLabel(tr("Log in to the FTP server of the hub at %1.").arg(host), this);
    intro->setObjectName(QStringLiteral("Lbl1"));
    intro->setWordWrap(true);

    m_user->setObjectName(QStringLiteral("FtpUser"));
    m_user->setText(user);
    m_password->setObjectName(QStringLiteral("FtpPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    // Keep the typed password out of the clipboard and out of input-method history.
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);

    auto *form = new QFormLayout;
    form->addRow(tr("User name:"), m_user);
    form->addRow(tr("Password:"), m_password);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The button box owns this button; the pointer is kept for updateWidgets and must be set
    // before that first runs.
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_user, &QLineEdit::textChanged, this, &FtpLoginDialog::updateWidgets);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Focus starts on the first field that still needs typing.
    if (user.isEmpty())
        m_user->setFocus();
    else
        m_password->setFocus();
    // The name was filled in before textChanged was connected, so the initial state of OK has to
    // be set by hand.
    updateWidgets();

    adjustSize();
    PlaceDialog(this, parent);
}

QString FtpLoginDialog::user() const
{
    return m_user->text();
}

QString FtpLoginDialog::password() const
{
    return m_password->text();
}

void FtpLoginDialog::updateWidgets()
{
    // Only the name is required: an empty password is accepted, as some servers allow one.
    m_ok->setEnabled(!m_user->text().isEmpty());
}
