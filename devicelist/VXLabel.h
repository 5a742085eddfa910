#pragma once

#include "devicelist/QPushLabel.h"
#include "hub/protocol/HubInfo.h"

class QLineEdit;
class QPushButtonNF;
class SendTelnetWidget;

// One discovered hub in the main window's list: picture, name, identity, address and mask.
// A click opens the hub; the edit button turns the tile into an editor for the name, the
// address and the mask. A new name stays in the tile until the hub is next opened; a new
// address is sent to the hub at once.
class VXLabel : public QPushLabel
{
    Q_OBJECT
public:
    VXLabel(const HubInfo &record, QWidget *parent = nullptr);

    // The name as the tile shows it (edited or as discovered).
    QString Name() const { return name; }
    // Set once an address change was started from this tile; cleared when it failed.
    bool AddressChanged() const { return addressChanged; }
    // True from the moment an address change is confirmed until it has reported its end
    // (questions and messages included), so the list must not be rebuilt meanwhile.
    bool ChangingAddress() const { return changingAddress; }
    bool EditMode() const { return editMode; }
    // The address the hub was discovered with.
    quint32 Address() const { return address; }

    // Picture name for a hub kind.
    static QString IconName(quint32 kind);
    // "SN: ... - FW: a.b.c" for a record.
    static QString IdentityText(const HubInfo &record);

    // What a hub keeps as its name: at most 63 Latin-1 characters, the first one printable
    // ASCII (discovery shows any other name under a number).
    static bool NameAcceptable(const QString &text);

signals:
    // A telnet address change has ended; changed when the hub took the new address.
    void addressChangeFinished(bool changed);
    // An address change (telnet or FTP) has started or ended; see ChangingAddress().
    void changingAddressChanged(bool changing);

public slots:
    void EditInfo();
    void Clicked();
    void TelnetStatusChange(int status);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildCaption();
    void setChangingAddress(bool changing);
    void setEditorsVisible(bool visible);
    // Sends a new address and mask to the hub; the tile's own address stays as discovered.
    void StartAddressChange(quint32 newAddress, quint32 newMask);
    // Refuses an address the hub cannot use and lets the operator confirm a risky one.
    bool AddressAccepted(quint32 newAddress, quint32 newMask);

    QPushButtonNF *iconButton = nullptr;
    QPushLabel *caption = nullptr;
    QPushButtonNF *editButton = nullptr;
    QPushLabel *cover = nullptr;
    QPushLabel *nameLabel = nullptr;
    QLineEdit *nameEdit = nullptr;
    QPushLabel *addressLabel = nullptr;
    QLineEdit *addressEdit = nullptr;
    QPushLabel *maskLabel = nullptr;
    QLineEdit *maskEdit = nullptr;
    SendTelnetWidget *session = nullptr;
    bool editMode = false;
    bool addressChanged = false;
    bool changingAddress = false;
    bool telnetPath = true;
    QString name;
    QString identity;
    quint32 address = 0;
    quint32 mask = 0;
};
