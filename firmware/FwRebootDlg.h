#pragma once

#include <QDialog>

namespace Ui {
class FwRebootDlg;
}

// Asks which configuration image a twelve-port hub should restart from. The upload dialog
// runs it modally and sends the reboot itself.
class FwRebootDlg : public QDialog
{
    Q_OBJECT

public:
    explicit FwRebootDlg(QWidget *parent = nullptr);
    ~FwRebootDlg() override;

    // The image to boot from: the list's position, 0 for CFM0, 1 for CFM1.
    int SelectedImage() const;

private:
    Ui::FwRebootDlg *ui;
};
