#pragma once
// The options window: the file types (check box = enabled; New, Edit,
// Remove) and the custom type list. Nothing is written before OK.
#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace pinlore {

class TFrmSystemSetup : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSystemSetup(QWidget* parent = nullptr);

    QTabWidget* pgcSetup;
    QWidget *tsLanguage, *tsCustomPath;
    class TExcludeOptionsPage* tsFolders;  // folders left out, the external editor
    QTreeWidget* LvSourceOper;
    QPushButton *BtnAdd, *BtnEdit, *BtnDelete;
    QPlainTextEdit* mmoCustomPath;
    QPushButton *BtnOk, *BtnCancel;

    bool TypesChanged() const { return TypesChanged_; }
    bool CustomTypesChanged() const { return CustomTypesChanged_; }

    // The four texts of a row: caption, then the three sub-items.
    static QStringList RowTexts(const QTreeWidgetItem* row);

public slots:
    void BtnAddClick();
    void BtnEditClick();
    void BtnDeleteClick();
    void BtnOkClick();
    void BtnCancelClick();
    void LvSourceOperChange();
    void LvSourceOperDblClick();
    void LvSourceOperCheckStateChange();
    void mmoCustomPathChange();

private:
    void FormCreate();
    void Load();
    QStringList OtherNames(const QTreeWidgetItem* except) const;
    QTreeWidgetItem* NewRow(const QStringList& texts, bool enabled);

    bool TypesChanged_ = false;
    bool CustomTypesChanged_ = false;
    bool Loading_ = false;
};

}  // namespace pinlore
