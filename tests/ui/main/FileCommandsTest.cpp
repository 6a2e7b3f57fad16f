/*
 * Drives the main window's file commands through their actions and checks what each one does to
 * the marker library, the search paths, the trees, the marker list and the files on disk. The
 * fixture swaps the shell open handler for one that records each URL in Opened and returns true.
 * Commands that would hand a path or web address to the desktop are therefore recorded without
 * opening anything. TearDown puts back the handler it replaced. Each modal box or dialog is
 * answered by a handler queued before the action fires, because the trigger returns only after
 * those modals close.
 */
#include "ui/main/FileCommands.h"

#include <QAction>
#include <QTest>
#include <QTextBrowser>
#include <QScrollBar>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <filesystem>
#include <unistd.h>

#include "FileTreeSupport.h"
#include "ImportFixture.h"
#include "service/SearchPaths.h"
#include "ui/dialogs/LoadFrm.h"
#include "ui/dialogs/SaveFileFrm.h"
#include "ui/main/EditorPages.h"
#include "ui/main/SynEditor.h"
#include <QTimer>
#include "ui/dialogs/OpenFileFrm.h"
#include "ui/dialogs/SystemSetupFrm.h"
#include "ui/widgets/MarkerListModel.h"
#include "ui/main/FileTreeArea.h"
#include "ui/main/ViewFrm.h"
#include "ui/widgets/TreeUtils.h"
#include "ui/dialogs/HelpWindow.h"

using namespace pinlore;

namespace {

class FileCommandsTest : public test::ImportWindowTest {
protected:
    void SetUp() override {
        ImportWindowTest::SetUp();
        // SetShellOpenHandler hands back the handler it replaces; it is kept in Previous_ so
        // TearDown can restore it before the base fixture tears down.
        Previous_ = SetShellOpenHandler([this](const QUrl& url) {
            Opened << url;
            return true;
        });
    }
    void TearDown() override {
        SetShellOpenHandler(Previous_);
        ImportWindowTest::TearDown();
    }
    // Answers a message box, then the next one.
    static std::pair<std::shared_ptr<test::TSeenBox>, std::shared_ptr<test::TSeenBox>> AnswerTwoBoxes(
        QMessageBox::StandardButton first, QMessageBox::StandardButton second) {
        auto seen1 = std::make_shared<test::TSeenBox>();
        auto seen2 = std::make_shared<test::TSeenBox>();
        test::OnNextModal([=](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // A modal that is not a message box is left alone, and its record keeps Shown false.
            if (!box) return;
            seen1->Shown = true;
            seen1->Text = box->text();
            // The second handler is queued inside the first, before the first box is clicked, so
            // it meets the box that the first answer brings up rather than the first box itself.
            test::OnNextModal([=](QWidget* w2) {
                auto* box2 = qobject_cast<QMessageBox*>(w2);
                if (!box2) return;
                seen2->Shown = true;
                seen2->Text = box2->text();
                box2->button(second)->click();
            });
            box->button(first)->click();
        });
        // Both records are shared with the handlers, so the test reads Shown and Text after the
        // trigger has returned.
        return {seen1, seen2};
    }
    QList<QUrl> Opened;

private:
    TShellOpenHandler Previous_;
};

TEST_F(FileCommandsTest, EmptyMarkerLibraryKeepsTheSearchPathsAndTheFiles) {
    const std::string a = Put("a.c", {Marker("A")});
    AddSearchPath(Dir());
    ReloadSearchPaths({Dir()}, false);
    TMain main;
    ASSERT_GT(main.tvType()->topLevelItemCount(), 0);
    ASSERT_TRUE(main.OpenFileInPage(a));  // the current file is the active page's

    // Answering No must leave the library as it was, still holding its one marker row.
    auto no = test::AnswerNextBox(QMessageBox::No);
    main.Action("actClearAll")->trigger();
    EXPECT_EQ(no->Text, QStringLiteral("Make sure empty your markers library, all markers will\nbe keep back in it's "
                                       "owner file. Continue?"));
    EXPECT_EQ(MarkerRows(), 1);

    // With Yes the library loses its markers and files, yet the search path stays listed. The
    // trees, the list and the last file name are cleared, and the status count reads 0.
    test::AnswerNextBox(QMessageBox::Yes);
    main.Action("actClearAll")->trigger();
    EXPECT_EQ(MarkerRows(), 0);
    EXPECT_TRUE(LibraryFiles().empty());
    EXPECT_EQ(SearchPathNames(), std::vector<std::string>{Dir()});
    EXPECT_EQ(main.tvType()->topLevelItemCount(), 0);
    EXPECT_EQ(main.tvDirTree()->model()->rowCount(), 0);
    EXPECT_EQ(main.lvPasFiles()->RowCount(), 0);
    EXPECT_EQ(PublicModule()->LastFileName, "");
    EXPECT_EQ(main.StatusPanelText(0), QStringLiteral("[Count]0"));
    EXPECT_NE(test::ReadBytes(a).find("<-C->A</-C->"), std::string::npos);  // the file keeps its marker
}

TEST_F(FileCommandsTest, ReloadAllPathReportsFilesAndMarkersOfEveryPath) {
    TMain main;
    // On an empty library the summary counts zero files and zero markers.
    auto [confirm, summary] = AnswerTwoBoxes(QMessageBox::Yes, QMessageBox::Ok);
    main.Action("actReLoadAllDir")->trigger();
    EXPECT_EQ(confirm->Text, QStringLiteral("All Path will be reload , it's cost a few minutes. Continue?"));
    EXPECT_EQ(summary->Text, QStringLiteral("All Path Reload Complete.\nFiles:  0.\nMarkers:  0."));

    // Three files holding 3, 2 and 2 markers give the totals 3 and 7. The .pas file sits in a
    // subfolder and uses brace comments, so the reload covers nested folders and a second comment
    // style.
    Put("p/a.c", {Marker("A1"), Marker("A2"), Marker("A3")});
    Put("p/b.c", {Marker("B1"), Marker("B2")});
    Put("p/sub/c.pas",
        {"{<-M-><-C->C1</-C-><-T->T\\</-T-><-H-></-H-></-M->}", "{<-M-><-C->C2</-C-><-T->T\\</-T-><-H-></-H-></-M->}"});
    AddSearchPath(Dir("p"));
    auto [confirm2, summary2] = AnswerTwoBoxes(QMessageBox::Yes, QMessageBox::Ok);
    main.Action("actReLoadAllDir")->trigger();
    EXPECT_EQ(summary2->Text, QStringLiteral("All Path Reload Complete.\nFiles:  3.\nMarkers:  7."));
    EXPECT_EQ(MarkerRows(), 7);
}

// Reload All fills the file tree again where the library's files changed,
// by the reload or by another program; else the tree stays as it was left,
// its folders expanded.
TEST_F(FileCommandsTest, ReloadAllRefillsTheFileTreeOnlyWhenTheLibrarysFilesChanged) {
    Put("p/a.c", {Marker("A")});
    Put("p/sub/b.c", {Marker("B")});
    AddSearchPath(Dir("p"));
    ReloadSearchPaths({Dir("p")}, false);
    TMain main;
    // Yes to the confirmation, then Ok to the summary.
    auto reloadAll = [&] {
        AnswerTwoBoxes(QMessageBox::Yes, QMessageBox::Ok);
        main.Action("actReLoadAllDir")->trigger();
    };
    // The files the tree shows, and whether all its folders are expanded.
    TFileTreeModel* model = main.FileTree->Model();
    auto files = [&] {
        QStringList paths;
        for (const QString& path : test::FileTreeNodes(main.tvDirTree()))
            if (model->IsFile(model->IndexOfPath(path))) paths << path;
        paths.sort();
        return paths;
    };
    auto allExpanded = [&] {
        for (const QString& path : test::FileTreeNodes(main.tvDirTree())) {
            const QModelIndex node = model->IndexOfPath(path);
            if (!model->IsFile(node) && !main.tvDirTree()->isExpanded(node)) return false;
        }
        return true;
    };
    auto q = [this](const std::string& name) { return QString::fromStdString(Dir(name)); };

    // Everything is expanded first, so a refill of the tree can be told apart from a tree left as
    // it was.
    main.tvDirTree()->expandAll();
    reloadAll();
    EXPECT_EQ(files(), QStringList({q("p/a.c"), q("p/sub/b.c")}));
    // Nothing changed on disk, so the folders are still expanded.
    EXPECT_TRUE(allExpanded());

    // One file is added and one removed on disk, which changes the library's files; the tree then
    // shows c.c and no longer b.c.
    Put("p/c.c", {Marker("C")});
    std::filesystem::remove(Dir("p/sub/b.c"));
    reloadAll();
    EXPECT_EQ(files(), QStringList({q("p/a.c"), q("p/c.c")}));

    AddFileRecord(Dir("q/d.c"), false);  // another program's, outside the search paths
    reloadAll();
    // The record outside the search paths reaches the tree through the next reload.
    EXPECT_EQ(files(), QStringList({q("p/a.c"), q("p/c.c"), q("q/d.c")}));
}

TEST_F(FileCommandsTest, CurrentFileAndAWebHomePageGoToTheDesktop) {
    const std::string a = Put("dir/a.c", {"x"});
    TMain main;
    ASSERT_TRUE(main.OpenFileInPage(a));  // the current file is the active page's
    // The copy goes to the clipboard. Browse, run and home page go through the recorded shell
    // handler, in that order: the file's folder, the file itself, then the web address.
    main.Action("actCopyFilePathToClipBoard")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(a));
    main.Action("actBrowseFilePath")->trigger();
    main.Action("actExcuteCurrentFile")->trigger();
    Settings().WriteString("Setup", "HomePage", "https://example.org/pinlore");
    main.Action("actHomePage")->trigger();
    EXPECT_EQ(Opened, (QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(Dir("dir"))),
                                   QUrl::fromLocalFile(QString::fromStdString(a)),
                                   QUrl(QStringLiteral("https://example.org/pinlore"))}));
    // A web home page opens no help window.
    EXPECT_EQ(main.findChild<THelpWindow*>(), nullptr);
}

// The help shows in a window of the program, whatever the desktop can open
// (F1 brings it up too), from Help.html of the program folder or, without
// one, from the help built into the program. The home page without a web
// address is the help's about section.
TEST_F(FileCommandsTest, HelpShowsInAWindowOfTheProgram) {
    // Each row presses F1 once: with Help.html, without it, and without it in a home folder made
    // read-only.
    struct Row {
        const char* name;
        bool helpFile, readOnlyFolder;
    };
    for (const Row& r : {Row{"Help.html in the program folder", true, false}, Row{"no Help.html", false, false},
                         Row{"none, in a folder the program may not write", false, true}}) {
        SCOPED_TRACE(r.name);
        if (r.readOnlyFolder && ::geteuid() == 0) continue;  // root writes anywhere
        if (!r.helpFile) std::filesystem::remove(HelpFileName());
        TMain main;
        // The folder's permissions are saved and restored right after F1, so the later steps and
        // the next row find it as before.
        const auto was = std::filesystem::status(Home.Dir.Path()).permissions();
        if (r.readOnlyFolder)
            std::filesystem::permissions(Home.Dir.Path(),
                                         std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        main.show();
        main.activateWindow();
        // The F1 key click is sent to the window, so the window is made active before it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        QTest::keyClick(&main, Qt::Key_F1);
        std::filesystem::permissions(Home.Dir.Path(), was);
        auto* help = main.findChild<THelpWindow*>();
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        const QString text = help->Browser()->toPlainText();
        EXPECT_TRUE(text.contains(QStringLiteral("Pinlore"))) << text.left(200).toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("About")));
        QApplication::processEvents();
        test::Shot(help, QStringLiteral("help_window"));

        help->close();
        // A home page that is not a web address reuses the one help window and scrolls it past its
        // start. Nothing is handed to the desktop.
        Settings().WriteString("Setup", "HomePage", "/bin/sh");  // no web address
        main.Action("actHomePage")->trigger();
        EXPECT_EQ(main.findChildren<THelpWindow*>().size(), 1);
        EXPECT_TRUE(help->isVisible());
        EXPECT_GT(help->Browser()->verticalScrollBar()->value(), 0);  // at the about section
        EXPECT_TRUE(Opened.isEmpty());
        help->close();
    }
}

TEST_F(FileCommandsTest, AddDirectoryRunsTheWizard) {
    Put("a.c", {Marker("A")});
    TMain main;
    // The wizard gets the folder, then OK and Save are clicked. btnCannel is clicked last so the
    // modal closes and the trigger returns.
    test::OnNextModal([this](QWidget* w) {
        auto* wizard = qobject_cast<TLoadFrm*>(w);
        if (!wizard) return;
        wizard->edtPath->setText(QString::fromStdString(Dir()));
        wizard->btnOK->click();
        wizard->btnSave->click();
        wizard->btnCannel->click();
    });
    main.Action("actLoadDirectory")->trigger();
    // The library then holds just a.c, and the folder is the one search path.
    EXPECT_EQ(LibraryFiles(), std::vector<std::string>{Dir() + "/a.c"});
    EXPECT_EQ(SearchPathNames(), std::vector<std::string>{Dir()});
}

TEST_F(FileCommandsTest, AddFilesOpensInTheLastFolderAndImportsTheChosenFile) {
    const std::string a = Put("src/a.c", {Marker("A")});
    TMain main;
    main.OpenFilePath = Dir();
    QString startedIn;
    // Records the folder the file dialog opened in, queues the answer for the form that follows,
    // then enters the file name and accepts.
    test::OnNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) return;
        startedIn = dialog->directory().absolutePath();
        // The import form is saved; any other dialog is rejected.
        test::OnNextModal([](QWidget* w2) {
            if (auto* form = qobject_cast<TFrmOpenFile*>(w2))
                form->btnSave->click();
            else if (auto* other = qobject_cast<QDialog*>(w2))
                other->reject();  // never leave the test waiting
        });
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(Dir("src") + "/a.c"));
        QMetaObject::invokeMethod(dialog, "accept");
        // If accept left the dialog open, it is rejected so the trigger can return.
        if (dialog->isVisible()) dialog->reject();
    });
    main.Action("actOpenSourceFile")->trigger();
    EXPECT_EQ(startedIn, QString::fromStdString(Dir()));
    // The last folder becomes the chosen file's folder, with a trailing slash.
    EXPECT_EQ(main.OpenFilePath, Dir("src") + "/");
    EXPECT_EQ(LibraryFiles(), std::vector<std::string>{a});
}

TEST_F(FileCommandsTest, OptionsConfirmedRefillTheFileTree) {
    TMain main;
    // A file record added after the window was built does not show until the tree is filled again.
    AddFileRecord(Dir() + "/late.c", false);
    EXPECT_EQ(main.tvDirTree()->model()->rowCount(), 0);
    test::OnNextModal([](QWidget* w) {
        if (auto* form = qobject_cast<TFrmSystemSetup*>(w)) form->BtnOk->click();
    });
    main.Action("actSystemSetup")->trigger();
    EXPECT_GT(main.tvDirTree()->model()->rowCount(), 0);
}

}  // namespace

namespace {

// Cancel in the save question of a modified page abandons Empty Marker
// Library and Reload All Path: nothing is emptied under the kept page.
TEST_F(FileCommandsTest, CancelInTheSaveQuestionAbandonsEmptyAndReloadAll) {
    const std::string a = Put("a.c", {Marker("A")});
    AddSearchPath(Dir());
    ReloadSearchPaths({Dir()}, false);
    TMain main;
    ASSERT_TRUE(main.OpenFileInPage(a));
    main.EditorPages->ActiveEditor()->SetModified(true);
    // Both commands run on the same window, with its one page marked modified.
    for (QAction* command : {main.Action("actClearAll"), main.Action("actReLoadAllDir")}) {
        SCOPED_TRACE(command->objectName().toStdString());
        test::AnswerNextBox(QMessageBox::Yes);  // the command's own question
        test::OnNextModal([](QWidget*) {});     // lets the confirmation go first
        // The save form is looked for as the active modal widget 200 ms after the command starts,
        // and its Cancel is clicked.
        QTimer::singleShot(200, [] {
            if (auto* save = qobject_cast<TFrmSaveFile*>(QApplication::activeModalWidget())) save->BtnCancel->click();
        });
        command->trigger();
        // After Cancel the one marker, the one page and its modified state are all kept.
        EXPECT_EQ(MarkerRows(), 1);
        EXPECT_EQ(main.pgcDoc()->count(), 1);
        EXPECT_TRUE(main.EditorPages->ActiveEditor()->Modified());
    }
}

}  // namespace
