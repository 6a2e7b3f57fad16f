#pragma once
// The save question asked for each changed page when several pages close at
// once: Yes, No, All, AllNot and Cancel, all texts given by the caller.
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace pinlore {

// Answer codes.
enum : unsigned char { kSaveYes = 0, kSaveNo = 1, kSaveAll = 2, kSaveAllNot = 3, kSaveCancel = 4 };

class TFrmSaveFile : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSaveFile(QWidget* parent = nullptr);

    QLabel* lblhint;
    QPushButton *BtnYes, *BtnNo, *BtnAll, *BtnAllNot, *BtnCancel;
    unsigned char Code = kSaveCancel;

protected:
    void keyPressEvent(QKeyEvent* event) override;  // Escape does nothing
};

// Shows the question modally and returns the answer code (4 when the window
// was closed by its close box).
unsigned char AskSaveModified(const QString& question, const QString& caption, const QString& yesText,
                              const QString& noText, const QString& allText, const QString& allNotText,
                              const QString& cancelText);

}  // namespace pinlore
