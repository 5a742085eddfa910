#pragma once

#include <QDialog>
#include <QString>
#include <optional>

namespace Ui {
class TouchPad;
}

// The on-screen keypad every module dialog opens to type a whole number. It knows no units
// or limits: the caller runs it modally, reads Value() however it was closed, and clamps.
class TouchPad : public QDialog
{
    Q_OBJECT

public:
    TouchPad(const QString &title, qint32 value, QWidget *parent = nullptr);
    ~TouchPad() override;

    // Whole-number reading of the text shown; a text that is not a number reads as 0.
    int Value() const;
    // True when Value() differs from the value the keypad opened with.
    bool Changed() const;

    // Runs a keypad over parent through the modal seam. The number it was closed with, or
    // nothing when it shows the value it opened with: a keypad closed untouched must not
    // hand back a value that the caller's rounding for display already changed.
    static std::optional<int> Ask(const QString &title, qint32 value, QWidget *parent);

public slots:
    void DigitClicked();
    void DigitDeleted();
    void ClearAll();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void TypeDigit(int digit);
    QString Text() const;
    void SetText(const QString &text);

    Ui::TouchPad *ui;
    qint32 initial = 0;
    // Set on opening: the first digit typed replaces the value shown instead of extending it.
    bool replace = true;
};
