/*
 * Builds and runs the file import window. AddFiles scans each chosen path into Files, adds to
 * MarkerTotal and appends one list row per file, so row i stays file i. When the window is shown,
 * the status line gives the file and marker counts, and Add is enabled only if there is a file.
 * Add passes Files to AddScannedFiles with a step callback that drives the progress bar. A failure
 * is reported in a message box, and the window then closes as accepted either way.
 */
#include "ui/dialogs/OpenFileFrm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "library/UserReport.h"
#include "service/LibraryStore.h"
#include "base/FileIO.h"
#include "ui/widgets/FormUI.h"
#include "ui/widgets/ListUtils.h"
#include "ui/dialogs/LoadFrm.h"
#include "ui/widgets/PublicUi.h"

namespace pinlore {

TFrmOpenFile::TFrmOpenFile(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmOpenFile"));
    pnlLv = new QWidget(this);
    pnlLv->setObjectName(QStringLiteral("pnlLv"));
    Lvcodeinfo = new QTreeWidget(pnlLv);
    Lvcodeinfo->setObjectName(QStringLiteral("Lvcodeinfo"));
    statBar = new QStatusBar(pnlLv);
    statBar->setSizeGripEnabled(false);
    statPanel0 = new QLabel(statBar);
    statBar->addWidget(statPanel0, 1);
    auto* layout = new QVBoxLayout(pnlLv);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Lvcodeinfo);
    layout->addWidget(statBar);
    btnSave = new QPushButton(this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCannel = new QPushButton(this);
    btnCannel->setObjectName(QStringLiteral("btnCannel"));
    pbBar = new QProgressBar(this);
    pbBar->setTextVisible(false);
    pbBar->hide();

    SetFormFont(this);
    setWindowTitle(QStringLiteral("Add Files"));
    btnSave->setText(QStringLiteral("&Add"));
    btnCannel->setText(QStringLiteral("&Close"));
    // Resizable: the list grows with the window, its path column to the
    // list's edge.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCannel);
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(10, 10, 10, 10);
    form->addWidget(pnlLv, 1);
    form->addWidget(pbBar);
    form->addLayout(buttons);
    pbBar->setFixedHeight(6);
    resize(520, 320);
    SetResizableDialogStyle(this);
    SetupFileListColumns(Lvcodeinfo);
    MarkerTotal = 0;

    connect(btnSave, &QPushButton::clicked, this, &TFrmOpenFile::btnSaveClick);
    connect(btnCannel, &QPushButton::clicked, this, &TFrmOpenFile::btnCannelClick);
}

void TFrmOpenFile::AddFiles(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        try {
            // If ScanFile throws EFileError, nothing is pushed, counted or listed, so Files and
            // the rows stay aligned.
            Files.push_back(ScanFile(path, false));
        } catch (const EFileError& e) {
            UserReport().ShowError(FileLeftOutMessage(e, "The file is not listed."));
            continue;
        }
        // Files.back() is the file just pushed; its markers join the total that sizes the progress
        // bar in btnSaveClick.
        MarkerTotal += Files.back().MarkerCount();
        AddFileListRow(Files.back(), Lvcodeinfo);
    }
}

void TFrmOpenFile::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The counts are read at show time, after the caller has filled Files; for example, 3 files
    // with 40 markers read "3 files 40 markers".
    statPanel0->setText(QStringLiteral("%1 files %2 markers").arg(Files.size()).arg(MarkerTotal));
    btnSave->setEnabled(!Files.empty());
}

void TFrmOpenFile::btnCannelClick() { reject(); }

void TFrmOpenFile::btnSaveClick() {
    // With no files there is nothing to store; showEvent also disables Add in that case.
    if (Files.empty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Both buttons stay off while storing, so the window cannot be closed and Add cannot be
    // pressed again. Add stays off afterwards because the window is accepted anyway.
    btnCannel->setEnabled(false);
    btnSave->setEnabled(false);
    // The range is four units per file plus one per marker; for example, 3 files with 40 markers
    // give a maximum of 52.
    pbBar->setRange(0, 4 * static_cast<int>(Files.size()) + MarkerTotal);
    pbBar->setValue(0);
    pbBar->show();
    QString error;
    try {
        // The bar moves in hundredths: each of its repaints is synchronous.
        const int max = pbBar->maximum();
        int done = 0;
        AddScannedFiles(Files, [this, max, &done] {
            // The bar is set every max/100 steps, at least once per step, and on the last step.
            // With max 520 it is set at 5, 10, ... 520. With max 52, max/100 is 0, which is raised
            // to 1, so every step is shown.
            if (++done % std::max(1, max / 100) == 0 || done == max) pbBar->setValue(done);
        });
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
    }
    // Cleanup runs before any message box, so the cursor and Close are restored while the error is
    // shown.
    pbBar->hide();
    btnCannel->setEnabled(true);
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        // The files stored before the error stay; the caller rebuilds its trees.
        QMessageBox box(QMessageBox::Critical, windowTitle(), error, QMessageBox::Ok, this);
        box.exec();
    }
    // The window closes as accepted whether or not AddScannedFiles threw.
    accept();
}

}  // namespace pinlore
