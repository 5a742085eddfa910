/*
 * Fills a list with two reboot choices in image order, so that the list's position is the image
 * number; the caller reads SelectedImage once the dialog is accepted and before it is destroyed.
 */
#include "firmware/FwRebootDlg.h"
#include "ui_FwRebootDlg.h"

#include "gui/Placement.h"

FwRebootDlg::FwRebootDlg(QWidget *parent) : QDialog(parent), ui(new Ui::FwRebootDlg)
{
    ui->setupUi(this);
    for (int image = 0; image < 2; ++image)
        ui->rebootList->addItem(tr("Reboot firmware from CFM%1").arg(image));
    ui->rebootList->setCurrentIndex(0);
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    PlaceDialog(this, parent);
}

FwRebootDlg::~FwRebootDlg()
{
    delete ui;
}

int FwRebootDlg::SelectedImage() const
{
    return ui->rebootList->currentIndex();
}
