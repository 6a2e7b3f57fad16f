#pragma once
// The file marker list window ("Browse"): the markers the library holds for
// one file; choosing one closes the window so that the caller can open it.
#include <QDialog>
#include <memory>
#include <string>

class QFrame;
class QLabel;
class QPushButton;
class QStatusBar;
class QTreeWidget;

namespace pinlore {

class TCodeInfoObj;

class TFrmLiuLan : public QDialog {
    Q_OBJECT
public:
    explicit TFrmLiuLan(QWidget* parent = nullptr);

    QFrame* pnlLv;
    QTreeWidget* lvCodeInfo;  // columns and rows are the caller's
    QStatusBar* statBar;
    QLabel* statPanel0;
    QPushButton* btnCannel;

    // Closes with OK when a row is selected.
    void ChooseStep();
    // The selected row's marker (owned by the row), null when none.
    TCodeInfoObj* SelectedMarker() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The window over the markers of the file; after OK with a row selected, a
// copy of that row's marker, else null. Nothing for an empty file name.
std::unique_ptr<TCodeInfoObj> ShowMarkersOfFile(const std::string& fileName, QWidget* parent = nullptr);

}  // namespace pinlore
