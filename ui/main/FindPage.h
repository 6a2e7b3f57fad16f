#pragma once
// The Find page of the main window (the third page beside the trees): the
// key, the Find button, "Find in List" and the type drop-down, laid out in
// two rows that follow the page's width. The marker list's area runs the
// search it asks for.
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pinlore {

class TTreeComboBox;

class TFindPage : public QWidget {
    Q_OBJECT
public:
    explicit TFindPage(QWidget* parent = nullptr);

    // Places the controls for the page's width and the controls' fonts.
    void LayoutControls();

    QLabel *lblKey, *lblCodeType;
    QLineEdit* edtSearchKey;
    QPushButton* btnSearch;
    QCheckBox* chkSearchInList;
    TTreeComboBox* CbbCodeTypePath;

signals:
    // Find, or Enter in the key: the key, the type text, "Find in List".
    void searchRequested(const QString& key, const QString& typeText, bool inList);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace pinlore
