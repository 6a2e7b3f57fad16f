/*
 * Connects the main window's file and library actions to their handlers through one table of
 * action and member-function pairs. Most handlers show a modal form and rebuild the marker trees
 * through Main_ when it is accepted. Empty Marker Library and Reload All Path first ask Main_ to
 * close every page and stop if that is refused, so the library never changes under an open page.
 * Copy, browse and execute act on PublicModule's LastFileName and do nothing while it is empty.
 * Help and the local home page share one help window, kept as a child of the main window.
 */
#include "ui/main/FileCommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMessageBox>
#include <QTreeWidget>

#include "markers/FileTypes.h"
#include "markers/SourceFileOperation.h"
#include "service/HelpFile.h"
#include "base/IniFile.h"
#include "service/Progress.h"
#include "service/SearchPaths.h"
#include "ui/dialogs/HelpWindow.h"
#include "ui/dialogs/InputChecks.h"
#include "ui/widgets/ListUtils.h"
#include "ui/dialogs/LoadFrm.h"
#include "ui/dialogs/OpenFileFrm.h"
#include "ui/dialogs/PathOptionsFrm.h"
#include "ui/dialogs/SystemSetupFrm.h"
#include "ui/widgets/TreeUtils.h"
#include "ui/main/FileTreeArea.h"
#include "ui/main/ViewFrm.h"

namespace pinlore {

namespace {

// Creates the window with the busy cursor, shows it modally, returns its result.
template <class TForm, class Prepare>
int ShowModalForm(QWidget* owner, Prepare prepare) {
    // The busy cursor covers only the form's construction; it is restored before prepare and exec,
    // so the modal form shows the normal cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TForm form(owner);
    QApplication::restoreOverrideCursor();
    prepare(form);
    return form.exec();
}

// For forms that need no setup: a lambda that does nothing stands in for prepare.
template <class TForm>
int ShowModalForm(QWidget* owner) {
    return ShowModalForm<TForm>(owner, [](TForm&) {});
}

// Without a PublicModule this gives "", which the callers treat as no current file.
std::string CurrentFile() { return PublicModule() ? PublicModule()->LastFileName : std::string(); }

// The folder without a trailing slash, e.g. "/src/a/b.pas" gives "/src/a".
QString FolderOf(const std::string& file) { return QFileInfo(QString::fromStdString(file)).absolutePath(); }

void PlainBox(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Pinlore"), text, QMessageBox::Ok, owner);
    box.exec();
}

}  // namespace

// Each action is found in the frame by its object name and paired with its slot, so one loop makes
// every connection.
TFileCommands::TFileCommands(TMain* main) : QObject(main), Main_(main) {
    setObjectName(QStringLiteral("FileCommands"));
    const struct {
        QAction* action;
        void (TFileCommands::*slot)();
    } table[] = {
        {main->Action("actOpenSourceFile"), &TFileCommands::actOpenSourceFileExecute},
        {main->Action("actLoadDirectory"), &TFileCommands::actLoadDirectoryExecute},
        {main->Action("actSearchSetup"), &TFileCommands::actSearchSetupExecute},
        {main->Action("actSystemSetup"), &TFileCommands::actSystemSetupExecute},
        {main->Action("actClearAll"), &TFileCommands::actClearAllExecute},
        {main->Action("actReLoadAllDir"), &TFileCommands::actReLoadAllDirExecute},
        {main->Action("actCopyFilePathToClipBoard"), &TFileCommands::actCopyFilePathToClipBoardExecute},
        {main->Action("actBrowseFilePath"), &TFileCommands::actBrowseFilePathExecute},
        {main->Action("actExcuteCurrentFile"), &TFileCommands::actExcuteCurrentFileExecute},
        {main->Action("actHelp"), &TFileCommands::actHelpExecute},
        {main->Action("actHomePage"), &TFileCommands::actHomePageExecute},
    };
    // With this as the context object, the connections end when the commands object is destroyed.
    for (const auto& row : table) connect(row.action, &QAction::triggered, this, row.slot);
}

void TFileCommands::actOpenSourceFileExecute() {
    // Without FileTypeSettings the filter stays an empty string.
    const QString filter =
        FileTypeSettings() ? QString::fromStdString(FileTypesDialogFilter(*FileTypeSettings())) : QString();
    const QStringList chosen = ChooseFiles(QString::fromStdString(Main_->OpenFilePath), filter);
    if (chosen.isEmpty()) return;
    // The first chosen file's folder, with a trailing slash, is where the next file dialog starts:
    // choosing "/src/a/b.pas" stores "/src/a/".
    Main_->OpenFilePath = FolderOf(chosen.front().toStdString()).toStdString() + "/";

    // The busy cursor lasts while the form is built and the chosen files are added to it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TFrmOpenFile form(Main_);
    std::vector<std::string> paths;
    for (const QString& file : chosen) paths.push_back(file.toStdString());
    form.AddFiles(paths);
    QApplication::restoreOverrideCursor();
    const int result = form.exec();
    // The form leaves the screen before the trees are rebuilt.
    form.hide();
    if (result == QDialog::Accepted) Main_->RebuildTrees();
}

void TFileCommands::actLoadDirectoryExecute() {
    if (ShowModalForm<TLoadFrm>(Main_) == QDialog::Accepted) Main_->RebuildTrees();
}

void TFileCommands::actSearchSetupExecute() {
    // The form gets a callback that rebuilds Main_'s trees; the form's result is not used.
    ShowModalForm<Tfrmtem>(Main_, [this](Tfrmtem& form) { form.RebuildTrees = [this] { Main_->RebuildTrees(); }; });
}

void TFileCommands::actSystemSetupExecute() {
    // Only an accepted setup refills the type tree and the file tree; Refill keeps what is
    // expanded and current.
    if (ShowModalForm<TFrmSystemSetup>(Main_) != QDialog::Accepted) return;
    FillTypeTree(Main_->tvType());
    Main_->FileTree->Refill();
}

void TFileCommands::actClearAllExecute() {
    if (!ConfirmBox(QStringLiteral(
            "Make sure empty your markers library, all markers will\nbe keep back in it's owner file. Continue?")))
        return;
    // Cancel in the save question keeps the pages open: the library is not
    // emptied under them.
    if (!Main_->ClosePages(true)) return;
    {
        // The progress scope is closed at the end of the block, before the marker count is shown;
        // the steps go 30, 60, 100.
        TProgressScope progress("State: Empty Database");
        LibraryFactory().ClearLibrary();
        ProgressText("State: Empty ListView");
        ProgressStep(30);
        ClearListAndRecords(Main_->lvPasFiles());
        ProgressText("State: Empty Type Tree");
        ProgressStep(60);
        Main_->tvType()->clear();
        ProgressText("State: Empty File Tree");
        Main_->FileTree->Clear();
        ProgressStep(100);
        // Clearing the last file leaves copy, browse and execute with nothing to act on until a
        // file is chosen again.
        if (PublicModule()) PublicModule()->LastFileName.clear();
    }
    Main_->ShowMarkerCount();
}

void TFileCommands::actReLoadAllDirExecute() {
    if (!ConfirmBox(QStringLiteral("All Path will be reload , it's cost a few minutes. Continue?"))) return;
    // The pages close first: Cancel in the save question abandons the reload
    // with the list and the trees as they were.
    if (!Main_->ClosePages(true)) return;
    // The file tree stays: it is filled again only where the reload changed
    // the library's files.
    ClearListAndRecords(Main_->lvPasFiles());
    Main_->tvType()->clear();
    // totals keeps its default values when ReloadSearchPaths throws.
    TReloadTotals totals;
    QString error;
    // The exception is caught so that the trees are still rebuilt and the count shown; the error
    // is reported only after the rebuild.
    try {
        totals = ReloadSearchPaths(SearchPathNames(), true);
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
    }
    Main_->RebuildTrees();
    if (!error.isEmpty())
        UserReport().ShowError(error.toStdString());
    else
        PlainBox(Main_, UiText(ReloadSummaryText(totals)));
    Main_->ShowMarkerCount();
}

void TFileCommands::actCopyFilePathToClipBoardExecute() {
    const std::string file = CurrentFile();
    // The full path of the current file goes to the clipboard as text.
    if (!file.empty()) QApplication::clipboard()->setText(QString::fromStdString(file));
}

void TFileCommands::actBrowseFilePathExecute() {
    const std::string file = CurrentFile();
    // The desktop opens the current file's folder.
    if (!file.empty()) ShellOpen(FolderOf(file));
}

void TFileCommands::actExcuteCurrentFileExecute() {
    // The desktop opens the file with its associated program; it is never
    // run as a program.
    const std::string file = CurrentFile();
    if (!file.empty()) ShellOpen(QString::fromStdString(file));
}

void TFileCommands::ShowHelp(const QString& anchor) {
    // One help window beside the main window, brought to the front again.
    auto* window = Main_->findChild<THelpWindow*>();
    // Made a child of Main_, the window is found by findChild the next time, so only one is
    // created.
    if (!window) window = new THelpWindow(Main_);
    window->ShowAt(anchor);
}

void TFileCommands::actHelpExecute() { ShowHelp(); }

QUrl TFileCommands::HomePageUrl() {
    // Settings are read only when a PublicModule exists; otherwise the address is "".
    const std::string address = PublicModule() ? Settings().ReadString("Setup", "HomePage", "") : std::string();
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
        !url.host().isEmpty())
        return url;
    // The fallback points into the local help file at its "about" fragment.
    QUrl help = QUrl::fromLocalFile(QString::fromStdString(HelpFileToOpen()));
    help.setFragment(QStringLiteral("about"));
    return help;
}

void TFileCommands::actHomePageExecute() {
    const QUrl url = HomePageUrl();
    // A local file can only be the help fallback, so it is shown in the program's help window at
    // its fragment; a web address goes to the desktop.
    if (url.isLocalFile())
        ShowHelp(url.fragment());
    else
        ShellOpenUrl(url);
}

}  // namespace pinlore
