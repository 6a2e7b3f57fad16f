#pragma once
// The search path window: lists the library's search paths; adds, removes and
// replaces them (nothing is scanned or deleted under a path) and reloads one
// or all of them.
#include <QDialog>
#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace pinlore {

class TSelectDirectoryButton;

class Tfrmtem : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmtem(QWidget* parent = nullptr);
    ~Tfrmtem() override;

    QTreeWidget* lvPath;
    QLabel* lbl1;
    QLineEdit* edtPath;
    TSelectDirectoryButton* dirbtn;
    QPushButton *btnReplace, *btnAdd, *btnDelete, *btnReLoad, *btnReloadAll, *btnOk;
    QFrame* bvl1;

    // Rebuilds the main window's trees after a reload.
    std::function<void()> RebuildTrees;

    void UpdateButtons();

public slots:
    void lvPathChange();
    void btnAddClick();
    void btnDeleteClick();
    void btnReplaceClick();
    void btnReLoadClick();
    void btnReloadAllClick();
    void btnOkClick();

private:
    void FormCreate();
    void ReloadAndClose(const std::vector<std::string>& paths);
    std::vector<std::string> Listed() const;
};

}  // namespace pinlore
