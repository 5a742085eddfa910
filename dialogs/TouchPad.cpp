/*
 * Lets the user enter a whole number by button or key and hands it back only if it differs from
 * the one shown at the start. The text of the value label is the number being edited; typing,
 * deleting and clearing rewrite it, and Value parses it. The replace flag decides whether a digit
 * starts a new number or extends the old one.
 */
#include "dialogs/TouchPad.h"
#include "ui_TouchPad.h"

#include "gui/Modal.h"
#include "gui/Placement.h"

#include <QKeyEvent>
#include <QPushButton>

namespace {
// Nine digits are the most a 32-bit value can always hold.
constexpr int MaxDigits = 9;
}

TouchPad::TouchPad(const QString &title, qint32 value, QWidget *parent) : QDialog(parent), ui(new Ui::TouchPad), initial(value)
{
    ui->setupUi(this);

    const QList<QPushButton *> digits = {ui->Btn_0, ui->Btn_1, ui->Btn_2, ui->Btn_3, ui->Btn_4,
                                         ui->Btn_5, ui->Btn_6, ui->Btn_7, ui->Btn_8, ui->Btn_9};
    for (QPushButton *button : digits)
        connect(button, &QPushButton::clicked, this, &TouchPad::DigitClicked);
    connect(ui->Btn_C, &QPushButton::clicked, this, &TouchPad::ClearAll);
    connect(ui->Btn_D, &QPushButton::clicked, this, &TouchPad::DigitDeleted);
    connect(ui->Btn_Ok, &QPushButton::clicked, this, &QDialog::accept);

    setWindowTitle(title);
    ui->LblTitle->setText(title);
    SetText(QString::number(value));
    replace = true;

    PlaceDialog(this, parent);
}

TouchPad::~TouchPad()
{
    // The Ui object is a plain struct outside Qt's parent ownership; the widgets themselves go
    // with the dialog.
    delete ui;
}

int TouchPad::Value() const
{
    return Text().toInt(nullptr, 10);
}

bool TouchPad::Changed() const
{
    // Compares numbers, not keystrokes: retyping the opening value counts as unchanged.
    return Value() != initial;
}

std::optional<int> TouchPad::Ask(const QString &title, qint32 value, QWidget *parent)
{
    TouchPad pad(title, value, parent);
    // The dialog's result is not used; the text alone decides what is returned.
    Modal::exec(&pad);
    if (!pad.Changed())
        return std::nullopt;
    return pad.Value();
}

QString TouchPad::Text() const
{
    return ui->LblValue->text();
}

void TouchPad::SetText(const QString &text)
{
    ui->LblValue->setText(text);
}

void TouchPad::TypeDigit(int digit)
{
    const QString d = QString::number(digit);
    const QString text = Text();
    // A lone 0 is replaced whatever the flag says, so no leading zeros build up.
    if (text == QLatin1String("0")) {
        if (digit != 0)
            SetText(d);
    } else if (replace) {
        // Opened at 50, typing 1 then 2 shows 1, then 12.
        SetText(d);
    } else if (text.size() < MaxDigits) {
        SetText(text + d);
    }
    replace = false;
}

void TouchPad::DigitClicked()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    bool ok = false;
    // The digit is the button's own text, so the form must label these buttons 0 to 9.
    const int digit = button->text().toInt(&ok);
    if (ok && digit >= 0 && digit <= 9)
        TypeDigit(digit);
}

void TouchPad::DigitDeleted()
{
    QString text = Text();
    text.chop(1);
    SetText(text.isEmpty() ? QStringLiteral("0") : text);
    // Deleting keeps the rest for editing: 50 becomes 5, and typing 7 then gives 57.
    replace = false;
}

void TouchPad::ClearAll()
{
    // The flag can stay as it is, since TypeDigit replaces a 0 anyway.
    SetText(QStringLiteral("0"));
}

void TouchPad::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
        DigitDeleted();
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        TypeDigit(key - Qt::Key_0);
    else if (key == Qt::Key_C && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        ClearAll();
    // Escape and the rest still get the dialog's own handling.
    QDialog::keyPressEvent(event);
}
