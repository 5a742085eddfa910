/*
 * Shows one hub as a tile and turns it into an editor on request. The constructor copies the
 * record's values into members and builds the children; rebuildCaption() renders those members,
 * and setEditorsVisible() swaps the caption for the fields. EditInfo() both opens and closes the
 * editor: closing takes the name over at once and passes a changed address or mask through
 * AddressAccepted() to StartAddressChange(). The session reports back through signals, whose
 * handlers clear addressChanged on failure and end the changing state that was set before the
 * first question.
 */
#include "devicelist/VXLabel.h"

#include "gui/Modal.h"
#include "gui/QHubApplication.h"
#include "devicelist/AddressCheck.h"
#include "devicelist/QPushButtonNF.h"
#include "devicelist/SendTelnetWidget.h"
#include "hub/protocol/NetHelpers.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QTextDocument>

namespace {

const char *const plainStyle =
    "QLabel {background: transparent; border-style: none; border: none; text-align: left top; }";

QString buttonStyle(const QString &picture)
{
    return QStringLiteral("QPushButton { border-image: url(:/res/%1.png); border:none; border-radius: 3px; }"
                          "QPushButton:hover { background-color: #4A4949; }"
                          "QPushButton:checked { background-color:#3A3939; border-image: url(:/res/%1_chk.png); }"
                          "QPushButton:checked:hover { background-color:#4A4949; }")
        .arg(picture);
}

// A name the hub keeps and discovery shows back unchanged: Latin-1 without the terminating
// zero, first character printable ASCII, no longer than the record's name field holds.
const QRegularExpression &nameRule()
{
    // The first character has its own class, so the rest may number NAME_SIZE - 2, one place being
    // left for the zero. The whole group is optional, so an empty text matches too; EditInfo()
    // tests for that separately.
    static const QRegularExpression rule(
        QStringLiteral("^([\\x{20}-\\x{7E}][\\x{01}-\\x{FF}]{0,%1})?$").arg(HubInfo::NAME_SIZE - 2));
    return rule;
}

} // namespace

bool VXLabel::NameAcceptable(const QString &text)
{
    return nameRule().match(text).hasMatch();
}

QString VXLabel::IconName(quint32 kind)
{
    // The limits are tested in rising order, so the third test covers kinds 11 to 13 and 14
    // upwards falls through to the last picture.
    if (kind <= 9)
        return QStringLiteral("vx2");
    if (kind == 10)
        return QStringLiteral("mh3");
    if (kind <= 13)
        return QStringLiteral("mh2");
    return QStringLiteral("twp");
}

QString VXLabel::IdentityText(const HubInfo &record)
{
    // One placeholder at a time, lowest first: the third version number lands on %6.
    return QStringLiteral("SN: %1 - FW: %2.%3.%6")
        .arg(FormatSerial(record.serial))
        .arg(record.fwMajor)
        .arg(record.fwMinor)
        .arg(record.fwBuild);
}

VXLabel::VXLabel(const HubInfo &record, QWidget *parent) : QPushLabel(parent)
{
    name = record.nameText();
    identity = IdentityText(record);
    address = record.hubAddress;
    mask = record.hubMask;
    // Kinds 10 to 19 take a new address through the start-up file, every other kind through the
    // console.
    telnetPath = !(record.kind >= 10 && record.kind <= 19);

    QHubApplication *app = hubApp;
    const int m = app->Margin();
    const QSize icon = app->FrameSize(4);
    const QSize edit = app->FrameSize(5);
    const int width = app->FrameSize(0).width();

    setStyleSheet(QStringLiteral("QLabel {background: transparent; border: 1px solid #444; text-align: left top; margin:1px; }"));
    setMinimumSize(app->Scaled(392), app->Scaled(80));

    iconButton = new QPushButtonNF(this);
    iconButton->setObjectName(QStringLiteral("icon"));
    iconButton->setStyleSheet(buttonStyle(IconName(record.kind)));
    iconButton->setGeometry(m, m, icon.width(), icon.height());

    caption = new QPushLabel(this);
    caption->setObjectName(QStringLiteral("caption"));
    caption->setStyleSheet(QLatin1String(plainStyle) + QStringLiteral("QLabel { font-size:%1pt; }").arg(app->dialogFontPt));
    caption->setTextFormat(Qt::RichText);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    caption->setGeometry(app->Scaled(80), m, app->Scaled(316), icon.height());

    // Lies over the hidden caption while editing, so a click beside the fields ends the edit. It
    // is created before the edit button and the fields, which therefore stack above it and still
    // get their own clicks.
    cover = new QPushLabel(this);
    cover->setObjectName(QStringLiteral("cover"));
    cover->setStyleSheet(QLatin1String(plainStyle));
    cover->setGeometry(caption->geometry());

    editButton = new QPushButtonNF(this);
    editButton->setObjectName(QStringLiteral("edit"));
    editButton->setCheckable(true);
    editButton->setStyleSheet(buttonStyle(QStringLiteral("edit")));
    editButton->setToolTip(tr("Edit device name"));
    // A starting position only: resizeEvent() moves the button to the right edge the tile really
    // has.
    editButton->setGeometry(width - edit.width() - m, app->Scaled(9), edit.width(), edit.height());

    const QString fieldStyle = QStringLiteral("QLabel { border: none; margin: 0px; background: transparent; color: rgba(255,170,52,192);}");
    // Fills the two member pointers it is given. The labels show during an edit only, so a click
    // on one of them makes Clicked() finish the edit.
    auto makeField = [&](QPushLabel *&label, QLineEdit *&editor, const QString &text, const char *base, int y) {
        label = new QPushLabel(text, this);
        label->setObjectName(QLatin1String(base) + QStringLiteral("Label"));
        label->setStyleSheet(fieldStyle);
        label->setGeometry(app->Scaled(80), app->Scaled(y), app->Scaled(72), app->Scaled(18));
        editor = new QLineEdit(this);
        editor->setObjectName(QLatin1String(base) + QStringLiteral("Edit"));
        editor->setGeometry(app->Scaled(152), app->Scaled(y), app->Scaled(100), app->Scaled(18));
        connect(label, &QPushLabel::clicked, this, &VXLabel::Clicked);
    };
    makeField(nameLabel, nameEdit, tr("Name:"), "name", 8);
    makeField(addressLabel, addressEdit, tr("IP address:"), "address", 30);
    makeField(maskLabel, maskEdit, tr("SN mask:"), "mask", 52);
    // What the operator types is what the hub stores: anything else is refused as typed, so
    // the name the tile shows matches the record after a rename and is sent only once.
    nameEdit->setMaxLength(HubInfo::NAME_SIZE - 1);
    nameEdit->setValidator(new QRegularExpressionValidator(nameRule(), nameEdit));

    connect(iconButton, &QPushButton::clicked, this, &VXLabel::Clicked);
    connect(caption, &QPushLabel::clicked, this, &VXLabel::Clicked);
    connect(cover, &QPushLabel::clicked, this, &VXLabel::Clicked);
    connect(editButton, &QPushButton::clicked, this, &VXLabel::EditInfo);

    session = new SendTelnetWidget(this);
    session->hide();
    connect(session, &SendTelnetWidget::statusChanged, this, &VXLabel::TelnetStatusChange);
    // The tile counts as changing until the message call has returned. A success leaves
    // addressChanged set, and no addressChangeFinished() is sent on this path.
    connect(session, &SendTelnetWidget::ftpFinished, this, [this](int result) {
        if (result == 0) {
            Modal::message(parentWidget(),
                           tr("The IP address has been changed. In order to apply the new settings, please power cycle the hub."), 1);
        } else {
            addressChanged = false;
            Modal::message(parentWidget(), tr("Unable to change the device IP address."), 0);
        }
        setChangingAddress(false);
    });
    connect(session, &SendTelnetWidget::telnetFinished, this, [this](bool changed) {
        // A change that did not happen leaves the hub where it was: open it as before.
        if (!changed)
            addressChanged = false;
        // Sent before the flag drops, so a directly connected slot still finds ChangingAddress()
        // true.
        emit addressChangeFinished(changed);
        setChangingAddress(false);
    });

    // Has to follow the creation of the caption and the edit button, whose positions it measures.
    rebuildCaption();
    setEditorsVisible(false);
}

void VXLabel::rebuildCaption()
{
    // A long name stops short of the edit button; the whole name is in the tooltip.
    caption->ensurePolished();
    // The name is drawn bold and so is measured bold. Polishing first gives the label the font
    // size of its style sheet; without it the width would be that of the default font.
    QFont bold = caption->font();
    bold.setBold(true);
    const int room = editButton->x() - caption->x() - hubApp->Margin();
    // The name is shortened before it is escaped, so an entity such as &amp; is neither measured
    // as five characters nor cut in half. The four texts then go in by a single arg() call, which
    // leaves a "%2" inside a name as it is.
    const QString shown = QFontMetrics(bold).elidedText(name, Qt::ElideRight, room);
    // The name comes from the network: shown as text, never interpreted as markup.
    caption->setText(QStringLiteral("<p><font color=#FFAA34><b>%1</b></font><br/><font color=white>%2<br/>IP: %3 - %4</p>")
                         .arg(shown.toHtmlEscaped(), identity.toHtmlEscaped(), FormatIPv4(address), FormatIPv4(mask)));
    // Tooltips detect rich text by themselves, so the name is converted to escaped rich text to
    // keep tags in it from being interpreted.
    caption->setToolTip(shown == name ? QString()
                                      : Qt::convertFromPlainText(name, Qt::WhiteSpacePre));
}

void VXLabel::setChangingAddress(bool changing)
{
    // Repeated calls with the same value stay silent, so each signal marks a real start or end.
    if (changingAddress == changing)
        return;
    changingAddress = changing;
    emit changingAddressChanged(changing);
}

void VXLabel::setEditorsVisible(bool visible)
{
    // The casts give the list one element type, as the fields are of different classes.
    for (QWidget *w : {static_cast<QWidget *>(nameLabel), static_cast<QWidget *>(nameEdit),
                       static_cast<QWidget *>(addressLabel), static_cast<QWidget *>(addressEdit),
                       static_cast<QWidget *>(maskLabel), static_cast<QWidget *>(maskEdit),
                       static_cast<QWidget *>(cover)})
        w->setVisible(visible);
    caption->setVisible(!visible);
    // An edit can also end by a click on a label or the cover, which does not toggle the button.
    // setChecked() emits no clicked(), so EditInfo() is not entered again.
    editButton->setChecked(visible);
}

void VXLabel::Clicked()
{
    if (editMode)
        EditInfo();
    else
        emit clicked();
}

void VXLabel::EditInfo()
{
    // The first call opens the editor and the next one closes it. There is no cancelling: closing
    // always reads the fields.
    if (!editMode) {
        editMode = true;
        nameEdit->setText(name);
        addressEdit->setText(FormatIPv4(address));
        maskEdit->setText(FormatIPv4(mask));
        setEditorsVisible(true);
        nameEdit->setFocus();
        return;
    }

    editMode = false;
    setEditorsVisible(false);

    // The check is repeated because setText() puts in a discovered name without asking the
    // validator. An empty or unacceptable name leaves the old one. This comes before the address
    // tests, so a rename survives a refused address.
    if (!nameEdit->text().isEmpty() && NameAcceptable(nameEdit->text())) {
        name = nameEdit->text();
        rebuildCaption();
    }

    const quint32 newAddress = ParseIPv4(addressEdit->text());
    const quint32 newMask = ParseIPv4(maskEdit->text());
    // A zero or all-ones value in either field drops the address change without a message.
    if (newAddress == 0xFFFFFFFFu || newMask == 0xFFFFFFFFu || newAddress == 0 || newMask == 0)
        return;
    if (newAddress == address && newMask == mask)
        return;
    // From the first question on, the list around this tile must stay as it is.
    setChangingAddress(true);
    if (!AddressAccepted(newAddress, newMask)) {
        setChangingAddress(false);
        return;
    }

    // Set before the start, because a start that fails clears it again inside the call.
    addressChanged = true;
    StartAddressChange(newAddress, newMask);
}

void VXLabel::StartAddressChange(quint32 newAddress, quint32 newMask)
{
    // Telnet console for most hubs, start-up file over FTP for the mini hubs; both run by
    // the tile's address session, which reports the end of a telnet change through
    // TelnetStatusChange().
    if (telnetPath) {
        Modal::message(parentWidget(),
                       tr("The IP address is going to be changed and the devices list will be updated."), 1);
        // The connection goes to the discovered address, where the hub still answers. The end
        // arrives by telnetFinished().
        session->TelnetSetAddress(address, 9999, newAddress, newMask);
        return;
    }
    // False means this change never started, so both flags are taken back here instead of in the
    // ftpFinished() handler.
    if (!session->StartFtpSetAddress(address, newAddress, newMask)) {
        addressChanged = false;
        Modal::message(parentWidget(), tr("Unable to change the device IP address."), 0);
        setChangingAddress(false);
    }
}

bool VXLabel::AddressAccepted(quint32 newAddress, quint32 newMask)
{
    QVector<quint32> otherHubs;
    if (parentWidget()) {
        // Collects the addresses of the sibling tiles. This tile is left out, otherwise changing
        // just the mask would look like a clash with the hub's own address.
        for (const VXLabel *tile : parentWidget()->findChildren<VXLabel *>(QString(), Qt::FindDirectChildrenOnly))
            if (tile != this)
                otherHubs.append(tile->Address());
    }
    const AddressCheck::Result check =
        AddressCheck::Check(newAddress, newMask, otherHubs, AddressCheck::DiscoveryAdapters(hubApp->netAdapter));
    if (check.refused()) {
        Modal::message(parentWidget(), check.refusal, 0);
        return false;
    }
    if (check.warnings.isEmpty())
        return true;
    QMessageBox box(parentWidget());
    box.setWindowTitle(tr("ZOQ Hub Control"));
    box.setTextFormat(Qt::PlainText);
    box.setText(AddressCheck::Question(check));
    box.setIconPixmap(QPixmap(QStringLiteral(":/res/ico-wrn.png")));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    // Anything but Yes counts as a refusal, and No is the default button.
    return Modal::exec(&box) == QMessageBox::Yes;
}

void VXLabel::TelnetStatusChange(int status)
{
    // 1: the console answered; 0: it closed. The end of the change is reported by
    // addressChangeFinished(), which the main window answers with a new discovery.
    Q_UNUSED(status)
}

void VXLabel::resizeEvent(QResizeEvent *event)
{
    QPushLabel::resizeEvent(event);
    QHubApplication *app = hubApp;
    const int w = event->size().width();
    const int m = app->Margin();
    const QSize edit = app->FrameSize(5);
    editButton->move(w - edit.width() - m, app->Scaled(9));
    caption->resize(w, caption->height());
    cover->resize(w, cover->height());
    // The fields start at Scaled(152) and end three margins before the edit button, which itself
    // stands one margin from the edge.
    const int editorWidth = w - app->Scaled(152) - 4 * m - edit.width();
    for (QLineEdit *e : {nameEdit, addressEdit, maskEdit})
        e->resize(editorWidth, e->height());
    // Comes last: the room for the name depends on the edit button's new position.
    rebuildCaption();
}
