#pragma once
// The file import window: confirms the import of files the user chose. The
// caller scans the files, adds their rows and shows the window; Add replaces
// the library's markers and file entries of those files by the listed ones.
#include <QDialog>
#include <vector>

#include "import/DirectoryImport.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTreeWidget;

namespace pinlore {

class TFrmOpenFile : public QDialog {
    Q_OBJECT
public:
    explicit TFrmOpenFile(QWidget* parent = nullptr);

    QWidget* pnlLv;
    QTreeWidget* Lvcodeinfo;
    QStatusBar* statBar;
    QLabel* statPanel0;
    QPushButton *btnSave, *btnCannel;
    QProgressBar* pbBar;

    // The chosen files, file i = row i; filled by the caller before showing.
    std::vector<TScannedFile> Files;
    int MarkerTotal = 0;

    // Scans each path (its marker lines may be normalised and the file
    // rewritten) and adds its row. A file that cannot be read is reported
    // and left out.
    void AddFiles(const std::vector<std::string>& paths);

public slots:
    void btnSaveClick();
    void btnCannelClick();

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace pinlore
