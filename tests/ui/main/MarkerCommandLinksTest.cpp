// The marker commands driven through the real window: the editor page, the
// marker list and the library change together.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "ModalQueue.h"
#include "UiLibraryFixture.h"
#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"
#include "service/MarkerCommands.h"
#include "service/Reload.h"
#include "ui/dialogs/DeleteDialog.h"
#include "ui/dialogs/EditCodeInfoFrm.h"
#include "ui/widgets/MarkerListModel.h"
#include "ui/widgets/TreeUtils.h"
#include "ui/main/EditorPages.h"
#include "ui/main/SynEditor.h"
#include "ui/main/ViewFrm.h"

using namespace pinlore;
using namespace pinlore::test;

namespace {

std::string MarkerLine(const std::string& title) {
    return "//<-M-><-C->" + title + "</-C-><-T->T\\</-T-><-H-></-H-></-M->";
}

// Markers as (id, title with its favourite mark), sorted.
using TRows = std::vector<std::pair<std::string, std::string>>;

TRows LibraryRows(const std::string& file) {
    auto list = LoadList(TCodeInfoObj::ClassRef, FileCondition(lib::kOwnerFile, file));
    TRows rows;
    for (int i = 0; i < list->Count(); ++i) {
        const auto* m = list->ItemAs<TCodeInfoObj>(i);
        rows.emplace_back(m->Id, m->TitlePrefix + m->Title);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

TRows ListRows(const TMain& main) {
    TRows rows;
    const TMarkerListModel* model = main.lvPasFiles()->Model();
    for (int i = 0; i < model->Count(); ++i)
        rows.emplace_back(model->Marker(i)->Id, model->Marker(i)->TitlePrefix + model->Marker(i)->Title);
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool SelectTitle(TMain& main, const std::string& title) {
    const TMarkerListModel* model = main.lvPasFiles()->Model();
    for (int i = 0; i < model->Count(); ++i)
        if (model->Marker(i)->Title == title) {
            main.lvPasFiles()->SelectRow(i);
            return main.lvPasFiles()->SelectedMarker() == model->Marker(i);
        }
    return false;
}

// Every marker the library holds of the file is a line of it, and the file
// has no other marker lines.
void ExpectFileAndLibraryAgree(const std::string& file) {
    const std::string bytes = ReadBytes(file);
    auto list = LoadList(TCodeInfoObj::ClassRef, FileCondition(lib::kOwnerFile, file));
    int lines = 0;
    for (std::size_t at = bytes.find("<-M->"); at != std::string::npos; at = bytes.find("<-M->", at + 1)) ++lines;
    EXPECT_EQ(lines, list->Count()) << bytes;
    for (int i = 0; i < list->Count(); ++i) {
        const std::string line = OperationForExt(".C").ComposeMarkerLine(*list->ItemAs<TCodeInfoObj>(i));
        EXPECT_NE(bytes.find(line), std::string::npos) << line << "\nnot in\n" << bytes;
    }
}

class MarkerCommandLinksTest : public UiLibraryTest {
protected:
    void SetUp() override {
        UiLibraryTest::SetUp();
        test::SetFileTypes(Settings(), {{"C", "*.c|//||True"}});
    }
};

TEST_F(MarkerCommandLinksTest, NewMarkerFromAPageKeepsItsEditsAndReachesFileListAndLibrary) {
    const std::string file = Home.File("a.c");
    WriteBytes(file, "int a;\nint b;\n");
    TMain main;
    ASSERT_TRUE(main.OpenFileInPage(file));
    TSynEditor* editor = main.EditorPages->ActiveEditor();
    ASSERT_NE(editor, nullptr);
    // An unsaved edit on the first line, then the caret on the second.
    editor->SetBytes("int a = 1;\nint b;\n");
    editor->SetModified(true);
    editor->GoToLine(1);

    OnNextModal([](QWidget* w) {
        auto* form = qobject_cast<TfrmEditCodeInfo*>(w);
        if (!form) {
            if (auto* other = qobject_cast<QDialog*>(w)) other->reject();
            return;
        }
        form->edtCaption->setText(QStringLiteral("Wired"));
        form->edtTypePath->setText(QStringLiteral("T\\"));
        form->btnOK->click();
    });
    main.Action("actAddCodeInfoToFile")->trigger();
    QApplication::processEvents();

    const std::string line = "//<-M-><-C->Wired</-C-><-T->T\\</-T-><-H-></-H-></-M->";
    EXPECT_EQ(ReadBytes(file), "int a = 1;\n" + line + "\nint b;\n");
    EXPECT_EQ(editor->Bytes(), "int a = 1;\n" + line + "\nint b;\n");
    EXPECT_FALSE(editor->Modified());
    ASSERT_EQ(main.lvPasFiles()->RowCount(), 1);
    EXPECT_EQ(main.lvPasFiles()->Model()->Marker(0)->Title, "Wired");
    auto stored = LoadList(TCodeInfoObj::ClassRef);
    ASSERT_EQ(stored->Count(), 1);
    EXPECT_EQ(stored->ItemAs<TCodeInfoObj>(0)->OwnerFile, file);
}

// Rename starts an in-place edit of the selected row's title, by each way
// the window offers; the edited title reaches the file, the library and the
// row. Escape leaves everything as it was.
TEST_F(MarkerCommandLinksTest, RenameEditsTheTitleInPlaceAndWritesFileAndLibrary) {
    struct Way {
        const char* name;
        std::function<void(TMain&)> start;
    };
    const Way ways[] = {
        {"q in the list", [](TMain& main) { QTest::keyClick(main.lvPasFiles(), Qt::Key_Q); }},
        {"Marker > Rename", [](TMain& main) { main.Action("actLvCodeInfoRename")->trigger(); }},
        {"the Rename tool button",
         [](TMain& main) {
             auto* button = main.findChild<QToolButton*>(QStringLiteral("RTBtnRename"));
             ASSERT_TRUE(button);
             button->click();
         }},
    };
    int n = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const std::string dir = Home.File("src" + std::to_string(n++));
        std::filesystem::create_directories(dir);
        const std::string file = dir + "/a.c";
        WriteBytes(file, "int a;\n" + MarkerLine("Alpha") + "\nint b;\n" + MarkerLine("Beta") + "\n");
        int markers = 0, files = 0;
        ReloadPath(dir, markers, files, false, true);
        TMain main;
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        ASSERT_TRUE(SelectNodeByPath(main.tvDirTree(), QString::fromStdString(file), true, kFilePathRules));
        ASSERT_TRUE(SelectTitle(main, "Beta"));
        main.lvPasFiles()->setFocus();
        ASSERT_TRUE(main.Action("actLvCodeInfoRename")->isEnabled());

        // Escape: no rename.
        way.start(main);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(editor) << "no in-place editor";
        EXPECT_EQ(editor->text(), QStringLiteral("Beta"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(ReadBytes(file), "int a;\n" + MarkerLine("Alpha") + "\nint b;\n" + MarkerLine("Beta") + "\n");

        ASSERT_TRUE(SelectTitle(main, "Beta"));
        main.lvPasFiles()->setFocus();
        way.start(main);
        editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(editor);
        if (n == 1) Shot(&main, QStringLiteral("main_rename_in_place"));
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("Gamma"));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        QApplication::processEvents();

        EXPECT_EQ(ReadBytes(file), "int a;\n" + MarkerLine("Alpha") + "\nint b;\n" + MarkerLine("Gamma") + "\n");
        ExpectFileAndLibraryAgree(file);
        std::vector<std::string> titles;
        for (const auto& row : LibraryRows(file)) titles.push_back(row.second);
        std::sort(titles.begin(), titles.end());
        EXPECT_EQ(titles, (std::vector<std::string>{"Alpha", "Gamma"}));
        EXPECT_EQ(ListRows(main), LibraryRows(file));
        EXPECT_EQ(main.lvPasFiles()->SelectedMarker() ? main.lvPasFiles()->SelectedMarker()->Title : "", "Gamma");
    }
}

// An empty title is refused with the editor's message; file and library stay.
TEST_F(MarkerCommandLinksTest, RenameToAnEmptyTitleIsRefused) {
    const std::string dir = Home.File("src");
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/a.c";
    WriteBytes(file, MarkerLine("Alpha") + "\n");
    int markers = 0, files = 0;
    ReloadPath(dir, markers, files, false, true);
    TMain main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ASSERT_TRUE(SelectNodeByPath(main.tvDirTree(), QString::fromStdString(file), true, kFilePathRules));
    ASSERT_TRUE(SelectTitle(main, "Alpha"));
    main.lvPasFiles()->setFocus();
    const TRows before = LibraryRows(file);
    main.Action("actLvCodeInfoRename")->trigger();
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    test::TModalQueue q;
    q.Press(QMessageBox::Ok);
    editor->clear();
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(q.Seen, 1);
    EXPECT_EQ(q.Texts[0], QString::fromLatin1(kEmptyTitleMessage));
    EXPECT_EQ(ReadBytes(file), MarkerLine("Alpha") + "\n");
    EXPECT_EQ(LibraryRows(file), before);
    EXPECT_EQ(ListRows(main), before);
}

// The page's unsaved edits meet a change another program saved to the file
// after the page read it: New Marker does not write the page over that
// change. It says so, and the page keeps its edits for the user to settle.
TEST_F(MarkerCommandLinksTest, NewMarkerFromAPageDoesNotWriteOverAChangeSavedElsewhere) {
    const std::string file = Home.File("a.c");
    WriteBytes(file, "int a;\nint b;\n");
    TMain main;
    // Active already: the check on activation does not see the change first.
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    ASSERT_TRUE(main.OpenFileInPage(file));
    TSynEditor* editor = main.EditorPages->ActiveEditor();
    editor->SetBytes("int a = 1;\nint b;\n");
    editor->SetModified(true);
    editor->GoToLine(1);
    WriteFileBytes(file, "int a;\nint b;\nint c;\n");  // another program's save

    test::TModalQueue q;
    q.Then([](QWidget* w) {
         auto* form = qobject_cast<TfrmEditCodeInfo*>(w);
         ASSERT_TRUE(form);
         form->edtCaption->setText(QStringLiteral("Wired"));
         form->edtTypePath->setText(QStringLiteral("T\\"));
         form->btnOK->click();
     }).Press(QMessageBox::Ok);
    main.Action("actAddCodeInfoToFile")->trigger();
    QApplication::processEvents();

    ASSERT_EQ(q.Seen, 2);
    EXPECT_NE(q.Texts[1].indexOf(QString::fromStdString(file)), -1) << q.Texts[1].toStdString();
    EXPECT_EQ(ReadBytes(file), "int a;\nint b;\nint c;\n");
    EXPECT_EQ(editor->Bytes(), "int a = 1;\nint b;\n");
    EXPECT_TRUE(editor->Modified());
    EXPECT_EQ(main.lvPasFiles()->RowCount(), 0);
    EXPECT_EQ(LoadList(TCodeInfoObj::ClassRef)->Count(), 0);
}

// Another program reloaded the folder whole (as `pinlore-cli reload --full`
// does): the library's rows were deleted and stored again under new ids, and
// the list's rows name ids that are gone. A command on such a row changes
// nothing, says so, and the list shows the library's rows again; on the
// fresh row the command then does its work, in the file and the library.
TEST_F(MarkerCommandLinksTest, ACommandOnARowRenumberedBehindTheWindowLoadsTheListAgain) {
    const auto answerRemoval = [](QWidget* w) {
        auto* dialog = qobject_cast<TFrmDeleteDialog*>(w);
        ASSERT_TRUE(dialog);
        dialog->chkDeleteFromFile->setChecked(true);
        dialog->btnYes->click();
    };
    struct Row {
        const char* name;
        std::function<void(TMain&)> run;  // on the selected row
        bool confirms;                    // the removal question comes first
    };
    const Row rows[] = {
        {"Add to Favorites", [](TMain& main) { main.Action("actAddToBookMarkList")->trigger(); }, false},
        {"Remove from the file too", [](TMain& main) { main.Action("actLvCodeInfoDelete")->trigger(); }, true},
        {"Rename in the list",
         [](TMain& main) {
             TMarkerListModel* model = main.lvPasFiles()->Model();
             model->setData(model->index(main.lvPasFiles()->SelectedRow(), 0), QStringLiteral("Gamma"), Qt::EditRole);
             QApplication::processEvents();  // the rename runs once the edit has ended
         },
         false},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string dir = Home.File("src" + std::to_string(n++));
        std::filesystem::create_directories(dir);
        const std::string file = dir + "/a.c";
        WriteBytes(file, "int a;\n" + MarkerLine("Alpha") + "\nint b;\n" + MarkerLine("Beta") + "\n");
        int markers = 0, files = 0;
        ReloadPath(dir, markers, files, false, true);
        TMain main;
        main.show();
        ASSERT_TRUE(SelectNodeByPath(main.tvDirTree(), QString::fromStdString(file), true, kFilePathRules));
        ASSERT_EQ(ListRows(main), LibraryRows(file));
        ASSERT_EQ(main.lvPasFiles()->RowCount(), 2);

        ReloadPath(dir, markers, files, false, true);  // behind the window
        const std::string fileBefore = ReadBytes(file);
        const TRows libraryBefore = LibraryRows(file);
        ASSERT_NE(ListRows(main), libraryBefore);

        ASSERT_TRUE(SelectTitle(main, "Beta"));
        test::TModalQueue q;
        if (r.confirms) q.Then(answerRemoval);
        q.Press(QMessageBox::Ok);
        r.run(main);
        QApplication::processEvents();
        EXPECT_EQ(q.Seen, r.confirms ? 2 : 1);
        ASSERT_FALSE(q.Texts.isEmpty());
        EXPECT_FALSE(q.Texts.last().isEmpty());  // what happened, in words
        EXPECT_EQ(ReadBytes(file), fileBefore);
        EXPECT_EQ(LibraryRows(file), libraryBefore);
        EXPECT_EQ(ListRows(main), libraryBefore);
        EXPECT_EQ(main.StatusPanelText(0), QStringLiteral("[Count]2"));

        ASSERT_TRUE(SelectTitle(main, "Beta"));
        test::TModalQueue again;
        if (r.confirms) again.Then(answerRemoval);
        r.run(main);
        QApplication::processEvents();
        EXPECT_EQ(again.Seen, r.confirms ? 1 : 0);
        EXPECT_NE(ReadBytes(file), fileBefore);
        ExpectFileAndLibraryAgree(file);
        const TRows now = LibraryRows(file);
        for (const auto& row : ListRows(main)) EXPECT_NE(std::find(now.begin(), now.end(), row), now.end());
    }
}

}  // namespace
