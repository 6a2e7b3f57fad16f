#pragma once
// The directory import wizard: Scan walks a folder and lists every file of an
// enabled file type with its markers; Add replaces the library's markers and
// files under the folder by what was found and keeps the folder as a search
// path. Also the row of the found-files list that the file import window
// shares.
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

#include "import/DirectoryImport.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace pinlore {

class TSelectDirectoryButton;

// A found-files row: path, marker count, file type, "Yes"/"No" for read.
// The caller keeps the file (and its markers) beside the row.
// typeByExt, when given, keeps the file type of each extension seen.
QTreeWidgetItem* NewFileListRow(const TScannedFile& file, std::map<std::string, QString>* typeByExt = nullptr);
void AddFileListRow(const TScannedFile& file, QTreeWidget* list);

class TLoadFrm : public QDialog {
    Q_OBJECT
public:
    explicit TLoadFrm(QWidget* parent = nullptr);
    ~TLoadFrm() override;

    QLabel *lblHint, *lblPath, *lblJinDu;
    QLineEdit* edtPath;
    TSelectDirectoryButton* DirBtnLoad;
    QPushButton *btnOK, *btnCannel, *btnSave;
    QWidget* pnlLv;
    QTreeWidget* LvCodeInfo;
    QStatusBar* statBar;
    QLabel *statPanel0, *statPanel1;
    QProgressBar* pbSearch;

    bool Added() const { return Added_; }
    bool Scanning() const { return Scanning_; }
    bool Expanded() const { return Expanded_; }
    const std::string& ScannedDirectory() const { return ScannedDir_; }
    int MarkerTotal() const { return MarkerTotal_; }
    // The files of the rows, row i = file i.
    const std::vector<TScannedFile>& Files() const { return Files_; }

    // The least time between two updates of the rows, the counts and the
    // current path while a scan runs.
    static constexpr int kUpdateIntervalMs = 50;

public slots:
    void btnOKClick();
    void btnCannelClick();
    void btnSaveClick();

protected:
    void reject() override;  // Escape and the close box: Stop while scanning, else Close

private:
    void FormCreate();
    void Collapse();
    void Expand();
    void EnterScanning();
    void EnterIdle();
    void RunScan(const std::string& path);
    void ShowScanState(bool force);
    void ClearRows();

    bool Added_ = false;
    bool Scanning_ = false;
    bool Expanded_ = true;
    std::string ScannedDir_;
    int MarkerTotal_ = 0;
    std::vector<TScannedFile> Files_;
    int ShownRows_ = 0;  // rows of Files_ already in the list
    std::string CurrentPath_;
    QStringList FileErrors_;
    std::map<std::string, QString> TypeByExt_;
    QElapsedTimer LastUpdate_;
    TDirectoryScan* Scan_ = nullptr;
};

}  // namespace pinlore
