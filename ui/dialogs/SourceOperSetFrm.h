#pragma once
// The file type editor: name, extension list and comment delimiters of one
// file type.
#include <QDialog>
#include <QStringList>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pinlore {

class TFrmSourceOperSet : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSourceOperSet(QWidget* parent = nullptr);

    QLabel *lblSourceTitle, *lblFileExt, *lblHintLineStartStr, *lblHintLineEndStr;
    QLineEdit *edtSourceTitle, *edtFileExt, *edtHintLineStartStr, *edtHintLineEndStr;
    QFrame* bvl;
    QPushButton *BtnOk, *BtnCancel;

    // Names of the other file types of the table: a name equal to one of them
    // ignoring letter case is refused.
    QStringList OtherNames;

    // The four texts: name, extension list, comment start, comment finish.
    QStringList Texts() const;
    void SetTexts(const QStringList& texts);

public slots:
    void BtnOkClick();
    void BtnCancelClick();
};

// An empty editor; the four texts on OK.
std::optional<QStringList> NewFileTypeDialog(QWidget* parent, const QStringList& otherNames = {});
// The editor filled from texts; on OK texts takes the edited ones.
bool EditFileTypeDialog(QWidget* parent, QStringList& texts, const QStringList& otherNames = {});

}  // namespace pinlore
