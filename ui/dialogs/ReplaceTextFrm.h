#pragma once
// The small window that asks for the text to replace and its replacement.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pinlore {

class TFrmReplaceText : public QDialog {
    Q_OBJECT
public:
    explicit TFrmReplaceText(QWidget* parent = nullptr);

    QLabel *lblAText, *lblReplaceText;
    QLineEdit *edtATExt, *edtReplace;
    QPushButton *BtnOk, *BtnCancel;

private:
    void BtnOkClick();  // refuses an empty text to replace
};

// Asks for the two texts: on OK from and to receive the window's texts and
// the result is true; otherwise both stay as they were.
bool AskReplaceTexts(const QString& caption, QString& from, QString& to);

}  // namespace pinlore
