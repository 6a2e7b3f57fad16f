#pragma once
// The favourites window: every favourite marker in a tree by type; OK jumps
// to the chosen one, Remove takes it out of the favourites.
#include <QDialog>
#include <functional>

class QPushButton;
class QTreeWidget;

namespace pinlore {

class TCodeInfoObj;
class TMarkerViews;

class TFrmCodeInfoBookMarkList : public QDialog {
    Q_OBJECT
public:
    // views: the main window, which shows the file and the marker list again
    // after a removal (none: nothing to show).
    explicit TFrmCodeInfoBookMarkList(TMarkerViews* views = nullptr, QWidget* parent = nullptr);

    QTreeWidget* tv;
    QPushButton *btnRemove, *btnOk, *btnClose;

    // A marker leaf is selected.
    bool MarkerSelected = false;
    // The selected leaf's marker (owned by the window), null when none.
    TCodeInfoObj* SelectedMarker() const;

    // Called when a command found its marker's row changed by another
    // program: the window's own tree is filled again, and the main window's
    // views follow through this.
    std::function<void()> LibraryChanged;

    void btnRemoveClick();
    void OkStep();

private:
    void SelectionChanged();

    TMarkerViews* Views_;
};

}  // namespace pinlore
