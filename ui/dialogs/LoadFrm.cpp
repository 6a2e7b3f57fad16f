/*
 * Runs the Add Directory wizard. The user names a folder, and Scan walks it with a TDirectoryScan
 * inside the click handler. Each scanned file is moved into Files_, and its rows reach the list in
 * batches. Add then hands Files_ to AddScannedDirectory to store them. Scan_ points at the running
 * scan only while RunScan is inside it, so a Stop from the Close button, Esc or the destructor
 * reaches a live scan. Scanning_ turns Close into Stop and blocks a second Scan or Add, and Added_
 * ends the dialog with Accepted once anything was stored.
 */
#include "ui/dialogs/LoadFrm.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "markers/FileTypes.h"
#include "markers/SourceFileOperation.h"
#include "base/IniFile.h"
#include "service/LibraryStore.h"
#include "base/StringOps.h"
#include "ui/dialogs/InputChecks.h"
#include "ui/widgets/ListUtils.h"
#include "ui/dialogs/SelectDirectoryButton.h"
#include "ui/widgets/PublicUi.h"

namespace pinlore {

namespace {

// Without file type settings every file gets kUndefinedFileType.
std::string FileTypeOf(const std::string& path) {
    return FileTypeSettings() ? FileTypeOfExt(*FileTypeSettings(), ExtractFileExt(path))
                              : std::string(kUndefinedFileType);
}

QPushButton* Button(QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->resize(75, 25);
    return b;
}

// Scanned files hold open marker lists; the largest trees are listed as they
// come in, so the rows are added in batches.
constexpr int kPanelHeight = 250;

}  // namespace

// Builds one row: path, marker count, file type and read flag, in columns 0 to 3. With a cache,
// the type is looked up once per extension during a scan; with null, it is looked up for every
// file.
QTreeWidgetItem* NewFileListRow(const TScannedFile& file, std::map<std::string, QString>* typeByExt) {
    QString type;
    if (typeByExt) {
        // One scan looks the file types up once per extension.
        const std::string ext = ExtractFileExt(file.Path);
        auto it = typeByExt->find(ext);
        // emplace returns a pair, and its first is the iterator to the newly stored type.
        if (it == typeByExt->end()) it = typeByExt->emplace(ext, QString::fromStdString(FileTypeOf(file.Path))).first;
        type = it->second;
    } else {
        type = QString::fromStdString(FileTypeOf(file.Path));
    }
    auto* row = new QTreeWidgetItem;
    row->setText(0, QString::fromStdString(file.Path));
    row->setText(1, QString::number(file.MarkerCount()));
    row->setText(2, type);
    row->setText(3, file.IsRead ? QStringLiteral("Yes") : QStringLiteral("No"));
    row->setTextAlignment(1, Qt::AlignCenter);
    row->setTextAlignment(3, Qt::AlignCenter);
    return row;
}

// Passes no cache, so each call does its own type lookup.
void AddFileListRow(const TScannedFile& file, QTreeWidget* list) { list->addTopLevelItem(NewFileListRow(file)); }

TLoadFrm::TLoadFrm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LoadFrm"));
    FormCreate();
}

TLoadFrm::~TLoadFrm() {
    // Scan_ is non-null only while RunScan runs, so a still-running walk is told to stop.
    if (Scan_) Scan_->Stop();
}

void TLoadFrm::FormCreate() {
    lblHint = new QLabel(this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setWordWrap(true);
    lblHint->setForegroundRole(QPalette::Highlight);
    lblPath = new QLabel(this);
    lblPath->setObjectName(QStringLiteral("lblPath"));
    edtPath = new QLineEdit(this);
    edtPath->setObjectName(QStringLiteral("edtPath"));
    DirBtnLoad = new TSelectDirectoryButton(this);
    DirBtnLoad->setObjectName(QStringLiteral("DirBtnLoad"));
    DirBtnLoad->resize(75, 25);
    lblJinDu = new QLabel(this);
    lblJinDu->setObjectName(QStringLiteral("lblJinDu"));
    btnOK = Button(this, "btnOK");
    btnCannel = Button(this, "btnCannel");
    pnlLv = new QWidget(this);
    pnlLv->setObjectName(QStringLiteral("pnlLv"));
    LvCodeInfo = new QTreeWidget(pnlLv);
    LvCodeInfo->setObjectName(QStringLiteral("LvCodeInfo"));
    statBar = new QStatusBar(pnlLv);
    statBar->setObjectName(QStringLiteral("statBar"));
    statBar->setSizeGripEnabled(false);
    statPanel0 = new QLabel(statBar);
    statPanel1 = new QLabel(statBar);
    statBar->addWidget(statPanel0, 1);
    statBar->addWidget(statPanel1, 1);
    auto* lvLayout = new QVBoxLayout(pnlLv);
    lvLayout->setContentsMargins(0, 0, 0, 0);
    lvLayout->setSpacing(0);
    lvLayout->addWidget(LvCodeInfo);
    lvLayout->addWidget(statBar);
    btnSave = Button(this, "btnSave");
    pbSearch = new QProgressBar(this);
    pbSearch->setObjectName(QStringLiteral("pbSearch"));
    pbSearch->setTextVisible(false);
    pbSearch->hide();

    // 1.
    SetFormFont(this);
    // Added_ decides the dialog's result at Close, so it starts false.
    Added_ = false;
    setWindowTitle(QStringLiteral("Add Directory"));
    lblHint->setText(QStringLiteral(
        "This Form is a wizards to scan the files in a directory. The markers of the files will be found after "
        "scan. Click the Scan button to start and click the Add button to add all markers to Marker Library."));
    lblPath->setText(QStringLiteral("Directory:"));
    DirBtnLoad->setText(QStringLiteral("&Browse..."));
    lblJinDu->setText(QString());
    btnOK->setText(QStringLiteral("&Scan"));
    btnCannel->setText(QStringLiteral("&Close"));
    btnSave->setText(QStringLiteral("&Add"));
    btnOK->setDefault(true);
    resize(470, 400);
    // 2. - 4.
    Expanded_ = true;
    ScannedDir_.clear();
    // Starts from the folder of the last scan when settings are available.
    if (PublicModule()) edtPath->setText(QString::fromStdString(Settings().ReadString("Setup", "LastLoadDir", "")));
    DirBtnLoad->SetOwnerControl(edtPath);

    // 5. Layout.
    const int w = width();
    // The TFormUI passes below run in order: vertical stack, left alignment, the path row, then
    // the button rows, so each pass starts from positions earlier passes set.
    TFormUI ui;
    DirBtnLoad->resize(DirBtnLoad->width() + 10, DirBtnLoad->height());
    lblPath->resize(lblPath->sizeHint());
    // Fills the row between label and browse button. With a 60-pixel label and the 85-pixel
    // button: 470-60-85-40 = 285.
    edtPath->resize(w - lblPath->width() - DirBtnLoad->width() - 40, 21);
    lblHint->resize(w - 20, lblHint->heightForWidth(w - 20));
    lblJinDu->resize(w - 20, lblJinDu->fontMetrics().height() + 2);
    // 450 by 250; the list inside takes this height minus the status bar.
    pnlLv->resize(w - 20, kPanelHeight);
    ui.AddControls({lblHint, edtPath, lblJinDu, btnOK});
    ui.LayoutVertical(10, 10);
    ui.ClearControls();
    ui.AddControls({lblHint, lblPath, lblJinDu, pnlLv});
    ui.AlignLeft(10);
    ui.ClearControls();
    ui.AddControls({lblPath, edtPath, DirBtnLoad});
    ui.LayoutHorizontal(10, 10);
    ui.ClearControls();
    ui.AddControls({edtPath, lblPath, DirBtnLoad});
    ui.CenterVertical();
    ui.ClearControls();
    ui.AddControls({btnOK, btnCannel});
    // Starts the Scan/Close pair so it ends at w-10. With 75-pixel buttons: 470-10-75-10-75 = 300,
    // so Close spans 385 to 460.
    ui.LayoutHorizontal(w - 10 - btnOK->width() - 10 - btnCannel->width(), 10);
    ui.CenterVertical();
    ui.ClearControls();
    ui.AddControls({btnCannel, pnlLv, btnSave});
    // Stacks the list panel under the button row and the Add button under the panel, 10 pixels
    // apart.
    ui.LayoutVertical(btnCannel->y(), 10);
    ui.ClearControls();
    ui.AddControls({btnCannel, btnSave});
    ui.CenterHorizontal();
    // The passes above may have shifted the panel; it goes back to the left margin.
    pnlLv->move(10, pnlLv->y());
    // The 6-pixel progress bar sits in the 10-pixel gap between the panel and the Add button.
    pbSearch->setGeometry(pnlLv->x(), pnlLv->geometry().bottom() + 1, pnlLv->width(), 6);
    statPanel0->setMinimumWidth(pnlLv->width() / 2);

    // 6.
    LvCodeInfo->resize(pnlLv->width(), kPanelHeight - statBar->sizeHint().height());
    // Columns and row height are set once here; ClearRows later removes rows only.
    SetupFileListColumns(LvCodeInfo);
    LvCodeInfo->setUniformRowHeights(true);

    connect(btnOK, &QPushButton::clicked, this, &TLoadFrm::btnOKClick);
    connect(btnCannel, &QPushButton::clicked, this, &TLoadFrm::btnCannelClick);
    connect(btnSave, &QPushButton::clicked, this, &TLoadFrm::btnSaveClick);

    lblJinDu->hide();
    btnSave->setEnabled(false);
    // 7. - 8.
    Collapse();
    // Centres the window horizontally and places it a third of the way down the screen's free
    // area.
    if (QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 3);
    }
}

void TLoadFrm::Collapse() {
    // Ends the window 10 pixels under the Close button, hiding the list and Add.
    // geometry().bottom() is the last pixel row, hence +1.
    setFixedSize(width(), btnCannel->geometry().bottom() + 1 + 10);
    Expanded_ = false;
}

void TLoadFrm::Expand() {
    // Grows the window to 10 pixels below Add, showing the list; only the first scan calls it,
    // since Expanded_ stays true afterwards.
    setFixedSize(width(), btnSave->geometry().bottom() + 1 + 10);
    Expanded_ = true;
}

void TLoadFrm::btnOKClick() {
    // Guards against a second walk starting while one runs.
    if (Scanning_) return;
    const QString path = edtPath->text();
    if (CheckEmpty(path, QStringLiteral("Please input the directory for search!"), QString())) return;
    if (!CheckDirectoryExists(path, QString(), QStringLiteral("Directory not exist!"))) return;
    // EnterScanning must come first: it turns Close into Stop and disables Scan, so the running
    // walk can only be stopped.
    EnterScanning();
    RunScan(path.toStdString());
    // Add becomes available only if the walk listed at least one row.
    EnterIdle();
    if (!FileErrors_.isEmpty()) {
        // Files that could not be read or written are left out; the user
        // learns which and why once the walk is over.
        const int more = FileErrors_.size() - 10;
        QStringList shown = FileErrors_.mid(0, 10);
        if (more > 0) shown << QStringLiteral("... and %1 more.").arg(more);
        QMessageBox box(QMessageBox::Warning, windowTitle(), shown.join(QLatin1Char('\n')), QMessageBox::Ok, this);
        box.exec();
    }
}

void TLoadFrm::RunScan(const std::string& path) {
    // LastLoadDir is saved before the walk, so it is kept even when the walk fails.
    if (PublicModule()) Settings().WriteString("Setup", "LastLoadDir", path);
    ClearRows();
    ScannedDir_ = path;
    MarkerTotal_ = 0;
    TypeByExt_.clear();
    FileErrors_.clear();
    TDirectoryScan scan;
    // Points at the stack-local scan; both return paths below null it before scan goes out of
    // scope.
    Scan_ = &scan;
    scan.OnFound = [this](const std::string& file) { CurrentPath_ = file; };
    // The file is moved into Files_, so the scanner's object is left moved-from.
    scan.OnScanned = [this](TScannedFile& file) {
        MarkerTotal_ += file.MarkerCount();
        Files_.push_back(std::move(file));
        ShowScanState(false);
    };
    // Only the message is kept; the file name argument is ignored.
    scan.OnFileError = [this](const std::string&, const std::string& message) {
        FileErrors_ << QString::fromStdString(message);
    };
    // The first file found is shown at once; then every kUpdateIntervalMs.
    LastUpdate_.invalidate();
    // The invalidate() above makes the first ShowScanState pass the isValid test, so the first
    // file shows at once.
    try {
        scan.Run(path);
    } catch (const std::exception& e) {
        // The walk is over; what was found stays listed and nothing was stored.
        Scan_ = nullptr;
        ShowScanState(true);
        QMessageBox box(QMessageBox::Critical, windowTitle(), QString::fromStdString(e.what()), QMessageBox::Ok, this);
        box.exec();
        return;
    }
    Scan_ = nullptr;
    ShowScanState(true);
}

void TLoadFrm::ShowScanState(bool force) {
    // The list, the counts and the path follow the walk at most every
    // kUpdateIntervalMs: painting each of many small files would cost more
    // than reading it.
    if (!force && LastUpdate_.isValid() && LastUpdate_.elapsed() < kUpdateIntervalMs) return;
    // Restarted before painting, so the interval counts from the start of this update.
    LastUpdate_.restart();
    // Example: 40 rows shown and 55 files gives 15 new rows in one addTopLevelItems call.
    if (ShownRows_ < static_cast<int>(Files_.size())) {
        QList<QTreeWidgetItem*> rows;
        rows.reserve(static_cast<int>(Files_.size()) - ShownRows_);
        for (std::size_t i = static_cast<std::size_t>(ShownRows_); i < Files_.size(); ++i)
            rows << NewFileListRow(Files_[i], &TypeByExt_);
        LvCodeInfo->addTopLevelItems(rows);
        ShownRows_ = static_cast<int>(Files_.size());
    }
    // The final forced call still runs with Scanning_ true; EnterIdle hides the label afterwards.
    if (Scanning_) lblJinDu->setText(QStringLiteral("Now scaning:") + QString::fromStdString(CurrentPath_));
    // A walk that finds no files leaves the panels as EnterScanning cleared them.
    if (!Files_.empty()) {
        statPanel0->setText(QStringLiteral("%1 Markers found").arg(MarkerTotal_));
        statPanel1->setText(QStringLiteral("%1 Files").arg(Files_.size()));
    }
}

// Resets ShownRows_ with Files_, so the next batch starts at row 0. MarkerTotal_ is reset by
// RunScan, not here.
void TLoadFrm::ClearRows() {
    LvCodeInfo->clear();
    Files_.clear();
    ShownRows_ = 0;
}

void TLoadFrm::EnterScanning() {
    Scanning_ = true;
    lblJinDu->show();
    lblJinDu->clear();
    statPanel0->clear();
    statPanel1->clear();
    edtPath->setEnabled(false);
    DirBtnLoad->setEnabled(false);
    btnOK->setEnabled(false);
    btnCannel->setText(QStringLiteral("S&top"));
    btnSave->setEnabled(false);
    // The window grows only the first time; later scans keep it expanded.
    if (!Expanded_) Expand();
    btnCannel->setFocus();
    LvCodeInfo->viewport()->update();
}

void TLoadFrm::EnterIdle() {
    Scanning_ = false;
    lblJinDu->hide();
    edtPath->setEnabled(true);
    DirBtnLoad->setEnabled(true);
    btnOK->setEnabled(true);
    btnCannel->setText(QStringLiteral("&Close"));
    // Add is enabled only when the walk listed rows.
    btnSave->setEnabled(LvCodeInfo->topLevelItemCount() > 0);
    LvCodeInfo->viewport()->update();
}

void TLoadFrm::btnCannelClick() {
    if (Scanning_) {
        // Only asks the scan to stop; the window goes idle after scan.Run returns in RunScan.
        if (Scan_) Scan_->Stop();
        return;  // the scan returns at its next entry and the window goes idle
    }
    // Accepted when anything was stored, so the caller knows the library changed.
    done(Added_ ? QDialog::Accepted : QDialog::Rejected);
}

// Esc and the window's close button arrive here. During a walk they stop it, and during Add they
// are ignored, because the Close button is then disabled.
void TLoadFrm::reject() {
    if (Scanning_) {
        if (Scan_) Scan_->Stop();
        return;
    }
    if (!btnCannel->isEnabled()) return;  // Add is running
    done(Added_ ? QDialog::Accepted : QDialog::Rejected);
}

void TLoadFrm::btnSaveClick() {
    // An empty Files_ (nothing scanned, or already added) makes Add do nothing.
    if (Scanning_ || Files_.empty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (QWidget* w : {static_cast<QWidget*>(DirBtnLoad), static_cast<QWidget*>(btnOK),
                       static_cast<QWidget*>(btnCannel), static_cast<QWidget*>(btnSave)})
        w->setEnabled(false);
    // Range is the file count plus 3, and each callback call moves the bar one step.
    pbSearch->setRange(0, static_cast<int>(Files_.size()) + 3);
    pbSearch->setValue(0);
    pbSearch->show();
    // Counts are taken before ClearRows below empties Files_.
    const std::size_t files = Files_.size();
    const long long markers = MarkerTotal_;
    QString error;
    try {
        // The bar moves in hundredths: each of its repaints is synchronous.
        const int max = pbSearch->maximum();
        int done = 0;
        AddScannedDirectory(ScannedDir_, Files_, [this, max, &done] {
            // The done == max test makes the last step always reach the bar.
            if (++done % std::max(1, max / 100) == 0 || done == max) pbSearch->setValue(done);
        });
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
    }
    // The library changed even when the Add ended by an error: what was
    // stored until then stays (the caller rebuilds its trees).
    Added_ = true;
    // Clears the list and Files_, so the same files cannot be added twice; Add stays disabled
    // below.
    ClearRows();
    pbSearch->hide();
    // What was stored, said where the counts of the walk stood.
    statPanel0->setText(error.isEmpty() ? QStringLiteral("Added %1 markers").arg(markers) : QString());
    statPanel1->setText(error.isEmpty() ? QStringLiteral("of %1 files to the library").arg(files) : QString());
    for (QWidget* w : {static_cast<QWidget*>(edtPath), static_cast<QWidget*>(DirBtnLoad), static_cast<QWidget*>(btnOK),
                       static_cast<QWidget*>(btnCannel)})
        w->setEnabled(true);
    btnSave->setEnabled(false);
    // The wait cursor is restored before the error box, so the box gets the normal cursor.
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        QMessageBox box(QMessageBox::Critical, windowTitle(), error, QMessageBox::Ok, this);
        box.exec();
    }
}

}  // namespace pinlore
