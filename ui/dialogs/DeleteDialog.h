#pragma once
// The confirmation before markers are removed from the library, with the
// choice to cut their lines out of the source files too. It only asks.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace pinlore {

class TFrmDeleteDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFrmDeleteDialog(QWidget* parent = nullptr);

    QLabel* lblDelete;
    QCheckBox* chkDeleteFromFile;  // off every time the window opens
    QPushButton *btnYes, *btnNo;   // Accepted / Rejected (as is the close box)
};

// Shows the window modally: true on Yes; removeFromFile receives the box.
bool AskRemoveMarkers(bool& removeFromFile, QWidget* parent = nullptr);

}  // namespace pinlore
