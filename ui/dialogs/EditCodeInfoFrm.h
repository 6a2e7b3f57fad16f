#pragma once
// The marker editor: title, type path and hint of a marker in one window,
// and EditMarker, through which the marker commands use it.
#include <QDialog>
#include <QString>

#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace pinlore {

class TCodeInfoObj;

class TfrmEditCodeInfo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEditCodeInfo(QWidget* parent = nullptr);

    QLabel *LblTitle, *LblType, *LblHint;
    QLabel* LblHintKeys;  // under the hint: what Enter and Ctrl+Enter do there
    QLineEdit* edtCaption;
    QLineEdit* edtTypePath;  // its button (at the right end) opens the type picker
    QAction* edtTypePathButton;
    QPlainTextEdit* mmoHint;
    QPushButton *btnOK, *btnCancel;

    // The file the marker belongs to: its type decides which texts would end
    // the marker's comment.
    std::string FileName;
    // The type path of the marker edited (empty for a new one): it may stay
    // as it is even where a new type path could not be so.
    std::optional<std::string> KeptTypePath;

    void btnOKClick();
    void edtTypePathButtonClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AlignUI();
    void Refuse(const QString& text, QWidget* focus);
};

// Shows the editor with the marker's Title, TypePath and Hint. OK copies them
// back (a "\" added to the type path when missing; hint line breaks as CR LF,
// as the marker line carries them) and returns true; Cancel leaves the marker
// as it was and returns false. Nothing is stored.
bool EditMarker(TCodeInfoObj& marker, QWidget* parent = nullptr);

}  // namespace pinlore
