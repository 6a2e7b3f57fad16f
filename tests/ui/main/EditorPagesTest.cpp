#include "ui/main/EditorPages.h"

#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexer.h>

#include <QAbstractButton>
#include <QAction>
#include <QFontDatabase>
#include <QFontInfo>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "ModalQueue.h"
#include "UiLibraryFixture.h"
#include "base/FileIO.h"
#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"
#include "base/StringOps.h"
#include "ui/dialogs/EditCodeInfoFrm.h"
#include "ui/main/SynHighlighters.h"
#include "ui/main/ViewFrm.h"

using namespace pinlore;
namespace fs = std::filesystem;

namespace {

class EditorPagesTest : public test::UiLibraryTest {
protected:
    std::string MakeFile(const std::string& name, const std::string& bytes) {
        const std::string path = Files.File(name);
        fs::create_directories(fs::path(path).parent_path());
        test::WriteBytes(path, bytes);
        return path;
    }
    static std::string ReadMarker(const std::string& file, bool value = true) {
        const auto op = OperationForExt(AsciiUpperCase(ExtractFileExt(file)));
        return op.WrapComment(TTextSourceFileOperation::WrapTag("-R-", value ? "True" : "False"));
    }
    TEditorPages& Pages(TMain& main) { return *main.EditorPages; }
    test::TempDir Files;
};

std::string Lines(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\n";
    return s;
}

}  // namespace

TEST_F(EditorPagesTest, AFileHasOnePageAndMissingFilesOrFoldersNone) {
    TMain main;
    TEditorPages& pages = Pages(main);
    const std::string a = MakeFile("src/a.c", "int a;\n");
    const std::string b = MakeFile("src/b.c", "int b;\n");
    EXPECT_FALSE(main.Action("ActSaveFile")->isEnabled());
    EXPECT_FALSE(main.Action("actFindText")->isEnabled());

    ASSERT_TRUE(main.OpenFileInPage(a));
    EXPECT_EQ(main.pgcDoc()->tabText(0), QStringLiteral("a.c"));
    EXPECT_EQ(main.StatusPanelText(1), QString::fromStdString("[Path]" + a));
    EXPECT_EQ(PublicModule()->LastFileName, a);
    EXPECT_TRUE(main.Action("actFindText")->isEnabled());
    pages.ActiveEditor()->insert(QStringLiteral("// edit\n"));

    ASSERT_TRUE(main.OpenFileInPage(b));
    EXPECT_EQ(PublicModule()->LastFileName, b);
    // The same file under another spelling: its page again, not read again.
    ASSERT_TRUE(main.OpenFileInPage(Files.File("src/../src/./a.c")));
    EXPECT_EQ(pages.PageCount(), 2);
    EXPECT_EQ(pages.ActivePageIndex(), 0);
    EXPECT_EQ(pages.ActiveEditor()->Bytes(), "// edit\nint a;\n");

    EXPECT_FALSE(main.OpenFileInPage(Files.File("src/none.c")));
    EXPECT_FALSE(main.OpenFileInPage(Files.File("src")));
    EXPECT_FALSE(main.OpenFileInPage(""));
    EXPECT_EQ(pages.PageCount(), 2);

    // The last page closed: no path, the actions off, the current file kept.
    pages.FreePage(1);
    pages.FreePage(0);
    EXPECT_EQ(main.StatusPanelText(1), QString());
    EXPECT_FALSE(main.Action("actFindText")->isEnabled());
    EXPECT_EQ(PublicModule()->LastFileName, a);
}

// Whatever the bytes, a page saved without edits gives the file back as it
// was, apart from the read marker, which goes to line 1 (or away when false).
TEST_F(EditorPagesTest, SavingAnUneditedPageKeepsTheBytes) {
    TMain main;
    TEditorPages& pages = Pages(main);
    struct Row {
        const char* name;
        std::string file;
        std::string bytes;
        std::string shown;  // what the page holds
        int readState;
        std::string saved;
    };
    const std::string nul("x\0y\nz\0\n", 7);
    const std::string pas = Files.File("r.pas");
    const std::string rm = ReadMarker(pas), rmFalse = ReadMarker(pas, false);
    const Row rows[] = {
        {"Latin-1", "l.c", "caf\xE9 \xFF\n", "caf\xE9 \xFF\n", 0, "caf\xE9 \xFF\n"},
        {"NUL bytes", "n.c", nul, nul, 0, nul},
        {"CR only", "cr.c", "a\rb\rc", "a\rb\rc", 0, "a\rb\rc"},
        {"mixed breaks", "m.c", "a\r\nb\nc\rd\r\n", "a\r\nb\nc\rd\r\n", 0, "a\r\nb\nc\rd\r\n"},
        {"read marker on line 5", "r.pas", "1\n2\n3\n4\n" + rm + "\n6\n", "1\n2\n3\n4\n6\n", 1,
         rm + "\n1\n2\n3\n4\n6\n"},
        {"read marker false", "f.pas", "a\r\n" + rmFalse + "\r\nb\r\n", "a\r\nb\r\n", 0, "a\r\nb\r\n"},
    };
    AddFileRecord(pas, false);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = MakeFile(r.file, r.bytes);
        ASSERT_TRUE(pages.OpenFileInPage(path));
        TSynEditor* editor = pages.ActiveEditor();
        EXPECT_EQ(editor->Bytes(), r.shown);
        EXPECT_EQ(editor->Tag, r.readState);
        EXPECT_FALSE(editor->isReadOnly());
        editor->SetModified(true);  // saved without an edit
        ASSERT_TRUE(pages.SavePage(pages.ActivePageIndex()));
        EXPECT_EQ(test::ReadBytes(path), r.saved);
        EXPECT_FALSE(editor->Modified());
        EXPECT_EQ(editor->Bytes(), r.shown);  // the read marker stays hidden
    }
    // The library's read flag follows the page.
    auto files = LoadList(TFileInfoObj::ClassRef);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->Count(), 1);
    EXPECT_TRUE(static_cast<TFileInfoObj*>(files->Item(0))->IsRead);
}

// What is typed on the empty line after a file's last break is saved with
// the file's break after it, as it was read; a file that ended without a
// break (or was empty) is saved as typed.
TEST_F(EditorPagesTest, TypingOnTheEmptyLastLineKeepsTheFileEndingWithItsBreak) {
    TMain main;
    TEditorPages& pages = Pages(main);
    const std::string pas = Files.File("r.pas");
    const std::string rm = ReadMarker(pas);
    struct Row {
        const char* name;
        std::string file, bytes, saved;
    } rows[] = {
        {"LF", "lf.c", "a\nb\n", "a\nb\nc\n"},
        {"CR LF", "crlf.c", "a\r\nb\r\n", "a\r\nb\r\nc\r\n"},
        {"CR", "cr.c", "a\rb\r", "a\rb\rc\r"},
        {"read marker first", "r.pas", rm + "\na\n", rm + "\na\nc\n"},
        {"no break at the end", "nb.c", "a\nb", "a\nbc"},
        {"empty", "e.c", "", "c"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = MakeFile(r.file, r.bytes);
        ASSERT_TRUE(pages.OpenFileInPage(path));
        TSynEditor* editor = pages.ActiveEditor();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);  // the end of the text
        QTest::keyClicks(editor, QStringLiteral("c"));
        ASSERT_TRUE(pages.SavePage(pages.ActivePageIndex()));
        EXPECT_EQ(test::ReadBytes(path), r.saved);
        // Saved again after the next line: still one break at the end.
        if (r.saved.back() == '\n' || r.saved.back() == '\r') {
            QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClicks(editor, QStringLiteral("d"));
            ASSERT_TRUE(pages.SavePage(pages.ActivePageIndex()));
            const std::string lineBreak = LineBreakOf(r.bytes);
            EXPECT_EQ(test::ReadBytes(path), r.saved + "d" + lineBreak);
        }
    }
}

TEST_F(EditorPagesTest, OnlyAChangeOfTheTextMarksThePageAndUndoBackToTheSavedTextClearsIt) {
    TMain main;
    TEditorPages& pages = Pages(main);
    const std::string path = MakeFile("a.c", "abc\ndef\n");
    ASSERT_TRUE(pages.OpenFileInPage(path));
    TSynEditor* editor = pages.ActiveEditor();
    QTabBar* tabs = pages.Tabs()->tabBar();
    auto expectClean = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(editor->Modified());
        EXPECT_EQ(tabs->tabText(0), QStringLiteral("a.c"));
        EXPECT_FALSE(main.Action("ActSaveFile")->isEnabled());
        EXPECT_FALSE(main.Action("ActSaveAllFiles")->isEnabled());
    };
    auto expectModified = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(editor->Modified());
        EXPECT_EQ(tabs->tabText(0), QStringLiteral("*a.c"));
        EXPECT_TRUE(main.Action("ActSaveFile")->isEnabled());
        EXPECT_TRUE(main.Action("ActSaveAllFiles")->isEnabled());
    };

    QSignalSpy newMarker(main.Action("actAddCodeInfoToFile"), &QAction::triggered);
    // New Marker asks for the marker: the answer is Cancel.
    const auto cancelEditor = [] {
        test::OnNextModal([](QWidget* w) {
            if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
        });
    };
    cancelEditor();
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    cancelEditor();
    QTest::keyClick(editor, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier | Qt::ShiftModifier);
    EXPECT_EQ(newMarker.count(), 2);

    // Moving, selecting, copying and an undo with nothing to undo leave the
    // text as it is: the page stays unmodified, and a save writes nothing.
    const TFileVersion read = editor->Version;
    QTest::keyClick(editor, Qt::Key_Down);
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    main.Action("SynCopy")->trigger();
    main.Action("aSynSelectAll1")->trigger();
    main.Action("aSynUndo1")->trigger();
    QTest::keyClick(editor, Qt::Key_Escape);
    expectClean("keys that change nothing");
    EXPECT_TRUE(pages.SavePage(0));
    EXPECT_TRUE(FileStillIs(path, read));

    editor->setCursorPosition(0, 0);
    QTest::keyClick(editor, Qt::Key_X);
    expectModified("typed");
    main.Action("aSynUndo1")->trigger();
    EXPECT_EQ(editor->Bytes(), "abc\ndef\n");
    expectClean("undone back to the text read");
    main.Action("aSynRedo1")->trigger();
    expectModified("redone");

    main.Action("ActSaveFile")->trigger();
    EXPECT_EQ(test::ReadBytes(path), "xabc\ndef\n");
    expectClean("saved");
    main.Action("aSynUndo1")->trigger();
    expectModified("undone past the save");
    main.Action("aSynRedo1")->trigger();
    expectClean("redone to the text saved");
}

// The window's command keys reach their commands while a page has the focus:
// the editor's own key map (Ctrl+D doubles the line, Ctrl+L cuts it) does not
// take them.
TEST_F(EditorPagesTest, CommandKeysInAFocusedPageRunTheirCommandsNotTheEditorsKeyMap) {
    TMain main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    TEditorPages& pages = Pages(main);
    const std::string path = MakeFile("a.c", "abc\ndef\n");
    ASSERT_TRUE(pages.OpenFileInPage(path));
    TSynEditor* editor = pages.ActiveEditor();
    editor->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), editor);

    struct Row {
        Qt::Key key;
        const char* action;
    };
    for (const Row& r : {Row{Qt::Key_D, "actBrowseCodeOfFile"}, Row{Qt::Key_L, "actLoadDirectory"}}) {
        SCOPED_TRACE(r.action);
        editor->setCursorPosition(1, 1);
        QSignalSpy ran(main.Action(r.action), &QAction::triggered);
        test::TModalQueue q;
        q.Then([](QWidget* w) { w->close(); });
        ASSERT_TRUE(main.Action(r.action)->isEnabled());
        ASSERT_EQ(editor->standardCommands()->boundTo(QKeySequence(Qt::CTRL | r.key)[0].toCombined()), nullptr);
        // (The window a closed dialog leaves is made active again.)
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        editor->setFocus();
        QApplication::processEvents();
        test::PressToFocus(r.key, Qt::ControlModifier);
        EXPECT_EQ(ran.count(), 1);
        EXPECT_EQ(q.Seen, 1) << "the command's window did not open";
        EXPECT_EQ(editor->Bytes(), "abc\ndef\n");
        EXPECT_FALSE(editor->Modified());
        QApplication::processEvents();
    }
}

// The window's title names the active page's file; a page closes by its
// tab's button or Ctrl+W, a modified one asking first.
TEST_F(EditorPagesTest, TheTitleNamesTheActiveFileAndPagesCloseByTabButtonOrCtrlW) {
    TMain main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    TEditorPages& pages = Pages(main);
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Pinlore"));
    ASSERT_TRUE(pages.OpenFileInPage(MakeFile("a.c", "a\n")));
    ASSERT_TRUE(pages.OpenFileInPage(MakeFile("b.c", "b\n")));
    EXPECT_EQ(main.windowTitle(), QStringLiteral("b.c - Pinlore"));
    // The status bar shows the whole path where it has room.
    ASSERT_TRUE(pages.OpenFileInPage(MakeFile("src/deeper/folders/of/a/project/b.c", "b\n")));
    QApplication::processEvents();
    auto* path = main.findChild<QLabel*>(QStringLiteral("statPanel1"));
    ASSERT_NE(path, nullptr);
    EXPECT_GT(path->sizeHint().width(), 250);
    EXPECT_GE(path->width(), path->sizeHint().width());
    test::Shot(&main, QStringLiteral("main_status_bar_path"));
    pages.FreePage(pages.ActivePageIndex());
    test::Shot(&main, QStringLiteral("editor_tabs_with_close_buttons"));

    QWidget* closeA = pages.Tabs()->tabBar()->tabButton(0, QTabBar::RightSide);
    ASSERT_NE(closeA, nullptr);
    QTest::mouseClick(closeA, Qt::LeftButton);
    ASSERT_EQ(pages.PageCount(), 1);
    EXPECT_EQ(pages.ActiveFileName(), Files.File("b.c"));
    EXPECT_EQ(main.windowTitle(), QStringLiteral("b.c - Pinlore"));

    TSynEditor* editor = pages.ActiveEditor();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_X);
    auto cancel = test::AnswerNextBox(QMessageBox::Cancel);
    test::PressToFocus(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(cancel->Shown);
    ASSERT_EQ(pages.PageCount(), 1);
    EXPECT_EQ(editor->Bytes(), "xb\n");
    auto no = test::AnswerNextBox(QMessageBox::No);
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    editor->setFocus();
    test::PressToFocus(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(no->Shown);
    EXPECT_EQ(pages.PageCount(), 0);
    EXPECT_EQ(test::ReadBytes(Files.File("b.c")), "b\n");
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Pinlore"));
}

// The page's text is in the platform's fixed-width font unless the settings
// name another font the system has: every character takes the same width,
// so the edge line stands at its column.
TEST_F(EditorPagesTest, TheEditorFontIsFixedWidthUnlessAnInstalledFontIsChosen) {
    QString proportional;  // an installed font whose characters differ in width
    for (const QString& family : QFontDatabase::families())
        if (!QFontDatabase::isFixedPitch(family) && !QFontDatabase::isPrivateFamily(family)) {
            proportional = family;
            break;
        }
    struct Row {
        const char* name;
        QString stored;  // empty: none stored
        bool fixed;
    };
    const Row rows[] = {{"fresh settings", QString(), true},
                        {"a font the system lacks, as older settings hold", QStringLiteral("MS Sans Serif"), true},
                        {"an installed proportional font chosen", proportional, false}};
    const std::string file = MakeFile("a.c", "int main;\n");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.stored.isEmpty())
            Settings().DeleteKey(kEditorSection, "FontName");
        else
            Settings().WriteString(kEditorSection, "FontName", r.stored.toStdString());
        TMain main;
        ASSERT_TRUE(main.OpenFileInPage(file));
        TSynEditor* editor = main.EditorPages->ActiveEditor();
        auto width = [editor](const char* text) {
            return editor->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, 0UL, text);
        };
        if (r.fixed)
            EXPECT_EQ(width("iiiiiiii"), width("MMMMMMMM"));
        else if (proportional.isEmpty())
            continue;  // the system has no proportional font
        else
            EXPECT_LT(width("iiiiiiii"), width("MMMMMMMM"));
    }
}

TEST_F(EditorPagesTest, CloseQuestionAnswers) {
    struct Row {
        const char* name;
        std::vector<const char*> clicks;  // buttons of the questions, in order
        bool includeActive;
        bool result;
        int questions;
        int pagesLeft;
        int saved;
    };
    const Row rows[] = {
        {"All at the first question", {"BtnAll"}, true, true, 1, 0, 3},
        {"AllNot at the first question", {"BtnAllNot"}, true, true, 1, 0, 0},
        {"Yes, No, Cancel", {"BtnYes", "BtnNo", "BtnCancel"}, true, false, 3, 1, 1},
        {"Cancel at once", {"BtnCancel"}, true, false, 1, 3, 0},
        {"all but the active page", {"BtnYes", "BtnYes"}, false, true, 2, 1, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TMain main;
        TEditorPages& pages = Pages(main);
        while (pages.PageCount()) pages.FreePage(0);  // the last file of the row before
        std::vector<std::string> files;
        for (int i = 0; i < 3; ++i) {
            files.push_back(MakeFile("p" + std::to_string(i) + ".c", "old\n"));
            ASSERT_TRUE(pages.OpenFileInPage(files.back()));
            QTest::keyClick(pages.ActiveEditor(), Qt::Key_X);
        }
        pages.ActivatePage(2);
        test::TModalQueue q;
        for (const char* c : r.clicks) q.Click(c);
        EXPECT_EQ(pages.ClosePages(r.includeActive), r.result);
        EXPECT_EQ(q.Seen, r.questions);
        EXPECT_EQ(pages.PageCount(), r.pagesLeft);
        int saved = 0;
        for (const auto& f : files) saved += test::ReadBytes(f) == "xold\n";
        EXPECT_EQ(saved, r.saved);
        if (!q.Texts.isEmpty()) {
            // The last page is asked first.
            EXPECT_EQ(q.Texts[0], QStringLiteral("Exit"));
        }
        while (pages.PageCount()) pages.FreePage(0);
    }
}

TEST_F(EditorPagesTest, ClosingOnePageAsksWhenModified) {
    TMain main;
    TEditorPages& pages = Pages(main);
    const std::string a = MakeFile("a.c", "a\n");
    ASSERT_TRUE(pages.OpenFileInPage(a));
    ASSERT_TRUE(pages.OpenFileInPage(MakeFile("b.c", "b\n")));
    QTest::keyClick(pages.EditorOfPage(0), Qt::Key_X);

    test::TModalQueue q;
    q.Press(QMessageBox::Cancel).Press(QMessageBox::No);
    EXPECT_FALSE(pages.AskClosePage(0));
    EXPECT_EQ(pages.PageCount(), 2);
    EXPECT_TRUE(pages.AskClosePage(0));
    EXPECT_EQ(pages.PageCount(), 1);
    ASSERT_EQ(q.Texts.size(), 2);
    EXPECT_EQ(q.Texts[0], QString::fromStdString("The file " + a + " is modified.Save it?"));

    // A left double click on a tab closes it (unmodified: no question).
    main.show();
    QTabBar* bar = main.pgcDoc()->tabBar();
    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(pages.PageCount(), 0);
    EXPECT_EQ(q.Seen, 2);
}

// The page menu's commands act on the right-clicked tab, which need not be
// the active one: the click makes it the active page.
TEST_F(EditorPagesTest, RightClickOnATabOpensThePageMenuForThatTab) {
    struct Case {
        const char* name;
        const char* command;  // the action's name
        QStringList left;     // the tabs that stay
    };
    const Case cases[] = {
        {"Close Current Page", "actCloseCurrentPage", {"b.c", "c.c"}},
        {"Close Other Pages", "actCloseOtherPages", {"a.c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMain main;
        TEditorPages& pages = Pages(main);
        for (const char* name : {"a.c", "b.c", "c.c"}) ASSERT_TRUE(pages.OpenFileInPage(MakeFile(name, "x\n")));
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        auto tabOf = [&main](const char* name) {
            for (int i = 0; i < main.pgcDoc()->count(); ++i)
                if (main.pgcDoc()->tabText(i) == QLatin1String(name)) return i;
            return -1;
        };
        pages.ActivatePage(tabOf("b.c"));  // b.c active, a.c right-clicked
        QTabBar* bar = main.pgcDoc()->tabBar();
        QTest::mousePress(bar, Qt::RightButton, {}, bar->tabRect(tabOf("a.c")).center());
        ASSERT_TRUE(pages.pmPageControl->isVisible());
        EXPECT_EQ(pages.ActivePageIndex(), tabOf("a.c"));
        QAction* command = main.Action(c.command);
        QTest::mouseClick(pages.pmPageControl, Qt::LeftButton, {},
                          pages.pmPageControl->actionGeometry(command).center());
        QApplication::processEvents();
        QStringList tabs;
        for (int i = 0; i < main.pgcDoc()->count(); ++i) tabs << main.pgcDoc()->tabText(i);
        tabs.sort();
        EXPECT_EQ(tabs, c.left);
    }
}

TEST_F(EditorPagesTest, AFailedSaveKeepsTheEditsAndAVanishedFileIsWrittenAgain) {
    TMain main;
    TEditorPages& pages = Pages(main);
    const std::string path = MakeFile("sub/a.c", "a\n");
    ASSERT_TRUE(pages.OpenFileInPage(path));
    TSynEditor* editor = pages.ActiveEditor();
    QTest::keyClick(editor, Qt::Key_Z);

    fs::remove_all(Files.File("sub"));
    fs::create_directories(Files.File("sub"));
    test::WriteBytes(Files.File("sub2"), "");
    fs::remove(Files.File("sub"));
    fs::rename(Files.File("sub2"), Files.File("sub"));  // a file where the folder was
    test::TModalQueue q;
    q.Press(QMessageBox::Ok);
    EXPECT_FALSE(pages.SavePage(0));
    ASSERT_EQ(q.Seen, 1);
    EXPECT_NE(q.Texts[0].indexOf(QString::fromStdString(path)), -1) << q.Texts[0].toStdString();
    EXPECT_TRUE(editor->Modified());
    EXPECT_EQ(editor->Bytes(), "za\n");
    EXPECT_TRUE(main.Action("ActSaveFile")->isEnabled());

    // The folder is back but the file is gone: saving writes it again.
    fs::remove(Files.File("sub"));
    fs::create_directories(Files.File("sub"));
    main.Action("ActSaveFile")->trigger();
    EXPECT_EQ(test::ReadBytes(path), "za\n");
    EXPECT_FALSE(editor->Modified());
}

TEST_F(EditorPagesTest, ReloadNeverDropsAnEditWithoutTheUsersWord) {
    TMain main;
    TEditorPages& pages = Pages(main);
    const std::string path = MakeFile("a.c", "disk\n");
    ASSERT_TRUE(pages.OpenFileInPage(path));
    TSynEditor* editor = pages.ActiveEditor();
    QTest::keyClick(editor, Qt::Key_E);

    {  // Cancel keeps the page as it is.
        test::TModalQueue q;
        q.Click("BtnCancel");
        main.ReloadPagesOfFile(path);
        EXPECT_EQ(q.Seen, 1);
        EXPECT_EQ(editor->Bytes(), "edisk\n");
        EXPECT_TRUE(editor->Modified());
    }
    {  // Yes saves first: the reload shows the saved edit.
        test::TModalQueue q;
        q.Click("BtnYes");
        main.ReloadAllPages();
        EXPECT_EQ(test::ReadBytes(path), "edisk\n");
        EXPECT_EQ(editor->Bytes(), "edisk\n");
        EXPECT_FALSE(editor->Modified());
    }
    // Before a command rewrites the file: No drops the edit (the user's word)
    // and the page shows the file, so the rewrite starts from what it shows.
    QTest::keyClick(editor, Qt::Key_F);
    test::TModalQueue q;
    q.Press(QMessageBox::Cancel).Press(QMessageBox::No);
    EXPECT_FALSE(pages.SettlePageOfFile(path));
    EXPECT_EQ(editor->Bytes(), "fedisk\n");
    EXPECT_TRUE(pages.SettlePageOfFile(path));
    EXPECT_EQ(editor->Bytes(), "edisk\n");
    EXPECT_FALSE(editor->Modified());
    EXPECT_EQ(q.Seen, 2);
}

TEST_F(EditorPagesTest, AFileChangedByAnotherProgram) {
    TMain main;
    TEditorPages& pages = Pages(main);
    const std::string path = MakeFile("a.c", "one\n");
    ASSERT_TRUE(pages.OpenFileInPage(path));
    TSynEditor* editor = pages.ActiveEditor();

    WriteFileBytes(path, "two\n");
    pages.CheckDiskChange(0);  // unmodified: read again without a question
    EXPECT_EQ(editor->Bytes(), "two\n");

    QTest::keyClick(editor, Qt::Key_X);
    WriteFileBytes(path, "three\n");
    test::TModalQueue q;
    q.Press(QMessageBox::No);
    pages.CheckDiskChange(0);
    EXPECT_EQ(q.Seen, 1);
    EXPECT_EQ(editor->Bytes(), "xtwo\n");
    pages.CheckDiskChange(0);  // asked once for that change
    EXPECT_EQ(q.Seen, 1);
    // The user kept the page over that change: saving writes it without
    // another question, and the page's own save is no outside change.
    ASSERT_TRUE(pages.SavePage(0));
    EXPECT_EQ(test::ReadBytes(path), "xtwo\n");
    pages.CheckDiskChange(0);
    EXPECT_EQ(q.Seen, 1);
    EXPECT_EQ(editor->Bytes(), "xtwo\n");

    // A vanished file keeps its page, and the user hears of it once, by a
    // notice that does not hold the window up.
    auto notices = [&main] {
        QStringList texts;
        for (auto* box : main.findChildren<QMessageBox*>(QStringLiteral("DeletedFileNotice")))
            if (box->isVisible()) texts << box->text();
        return texts;
    };
    fs::remove(path);
    pages.CheckDiskChange(0);
    ASSERT_EQ(notices().size(), 1);
    EXPECT_NE(notices()[0].indexOf(QStringLiteral("deleted")), -1) << notices()[0].toStdString();
    EXPECT_NE(notices()[0].indexOf(QString::fromStdString(path)), -1) << notices()[0].toStdString();
    pages.CheckDiskChange(0);
    EXPECT_EQ(notices().size(), 1);
    EXPECT_EQ(pages.PageCount(), 1);
    EXPECT_EQ(editor->Bytes(), "xtwo\n");
    for (auto* box : main.findChildren<QMessageBox*>(QStringLiteral("DeletedFileNotice"))) box->close();
    // Save writes it again; gone once more, the user hears of it again.
    QTest::keyClick(editor, Qt::Key_W);
    ASSERT_TRUE(pages.SavePage(0));
    EXPECT_EQ(test::ReadBytes(path), "xwtwo\n");
    pages.CheckDiskChange(0);
    fs::remove(path);
    pages.CheckDiskChange(0);
    EXPECT_EQ(notices().size(), 1);
    EXPECT_EQ(q.Seen, 1);
}

// Another program saved the file after the page read it: the page's save
// asks before it writes over that change, and each answer does what it says.
TEST_F(EditorPagesTest, ASaveOverAChangeSavedElsewhereAsksFirst) {
    enum TOutside { NewFile, Appended, SameSizeInPlace };
    struct Row {
        const char* name;
        TOutside outside;
        const char* answer;
        bool saved;        // what SavePage says
        std::string file;  // on disk afterwards
        std::string page;  // in the page afterwards
        bool modified;
    };
    const Row rows[] = {
        {"Cancel, appended in place", Appended, "BtnCancel", false, "one\nmore\n", "xone\n", true},
        {"Cancel, rewritten in place at the same size", SameSizeInPlace, "BtnCancel", false, "ONE\n", "xone\n", true},
        {"Overwrite, a new file renamed in", NewFile, "BtnOverwrite", true, "xone\n", "xone\n", false},
        {"Reload, a new file renamed in", NewFile, "BtnReload", false, "two\n", "two\n", false},
    };
    TMain main;
    main.resize(900, 600);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    TEditorPages& pages = Pages(main);
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = MakeFile("changed" + std::to_string(n++) + ".c", "one\n");
        ASSERT_TRUE(pages.OpenFileInPage(path));
        const int index = pages.ActivePageIndex();
        TSynEditor* editor = pages.ActiveEditor();
        QTest::keyClick(editor, Qt::Key_X);
        ASSERT_EQ(editor->Bytes(), "xone\n");
        switch (r.outside) {
            case NewFile:
                WriteFileBytes(path, "two\n");
                break;
            case Appended:
                std::ofstream(path, std::ios::app) << "more\n";
                break;
            case SameSizeInPlace:
                std::fstream(path, std::ios::in | std::ios::out) << "ONE\n";
                break;
        }

        test::TModalQueue q;
        q.Then([&main, answer = QString::fromLatin1(r.answer), shot = n == 1](QWidget* box) {
            if (shot) test::ShotWithDialog(&main, box, QStringLiteral("page_save_changed_elsewhere"));
            if (auto* b = box->findChild<QAbstractButton*>(answer)) b->click();
        });
        EXPECT_EQ(pages.SavePage(index), r.saved);
        ASSERT_EQ(q.Seen, 1);
        EXPECT_NE(q.Texts[0].indexOf(QString::fromStdString(path)), -1) << q.Texts[0].toStdString();
        EXPECT_EQ(test::ReadBytes(path), r.file);
        EXPECT_EQ(editor->Bytes(), r.page);
        EXPECT_EQ(editor->Modified(), r.modified);
        EXPECT_EQ(main.Action("ActSaveFile")->isEnabled(), r.modified);

        if (r.modified) {
            // Cancel wrote nothing and settled nothing: the next save asks again.
            q.Click("BtnCancel");
            EXPECT_FALSE(pages.SavePage(index));
            EXPECT_EQ(q.Seen, 2);
            EXPECT_EQ(test::ReadBytes(path), r.file);
            // Nor does the look at the file that a change on disk or the
            // window's activation brings: it asks whether to reload.
            q.Press(QMessageBox::No);
            pages.CheckDiskChange(index);
            EXPECT_EQ(q.Seen, 3);
            EXPECT_EQ(editor->Bytes(), r.page);
        } else {
            // The page stands on the file as it is now: no outside change to
            // report, and its next save goes through without a question.
            pages.CheckDiskChange(index);
            editor->setCursorPosition(0, 0);
            QTest::keyClick(editor, Qt::Key_Y);
            EXPECT_TRUE(pages.SavePage(index));
            EXPECT_EQ(test::ReadBytes(path), "y" + r.page);
            pages.CheckDiskChange(index);
            EXPECT_EQ(editor->Bytes(), "y" + r.page);
            EXPECT_EQ(q.Seen, 1);
        }
        pages.FreePage(index);
    }
}

// The close question's Yes meets a file another program saved: Cancel there
// keeps every page open, edits and all.
TEST_F(EditorPagesTest, ClosingStopsWhenASaveMeetsAChangeSavedElsewhere) {
    TMain main;
    TEditorPages& pages = Pages(main);
    const std::string path = MakeFile("a.c", "one\n");
    ASSERT_TRUE(pages.OpenFileInPage(path));
    QTest::keyClick(pages.ActiveEditor(), Qt::Key_X);
    WriteFileBytes(path, "two\n");
    test::TModalQueue q;
    q.Click("BtnYes").Click("BtnCancel");
    EXPECT_FALSE(pages.ClosePages(true));
    EXPECT_EQ(q.Seen, 2);
    ASSERT_EQ(pages.PageCount(), 1);
    EXPECT_EQ(pages.ActiveEditor()->Bytes(), "xone\n");
    EXPECT_TRUE(pages.ActiveEditor()->Modified());
    EXPECT_EQ(test::ReadBytes(path), "two\n");
}

TEST_F(EditorPagesTest, OpenMarkerPutsItsLineAtTheTop) {
    TMain main;
    TEditorPages& pages = Pages(main);
    TCodeInfoObj marker("", &LibraryFactory());
    marker.Title = "Entry";
    marker.TypePath = "Parsing\\";
    marker.OwnerFile = Files.File("m.c");
    marker.FileExt = ".c";
    const std::string line = OperationForExt(".C").ComposeMarkerLine(marker);
    MakeFile("m.c", Lines(1, 39) + "x = 1; " + line + "\n" + Lines(41, 200));
    main.resize(900, 700);
    main.show();

    EXPECT_FALSE(main.OpenMarker(nullptr));
    ASSERT_TRUE(main.OpenMarker(&marker));
    EXPECT_EQ(pages.ActiveEditor()->CaretLine(), 39);
    EXPECT_EQ(pages.ActiveEditor()->TopLine(), 39);
    main.Action("actCPlusHighter")->trigger();
    main.SynSBM[1]->trigger();
    QApplication::processEvents();
    test::Shot(&main, QStringLiteral("editor_page"));

    marker.Title = "Elsewhere";
    EXPECT_FALSE(main.OpenMarker(&marker));
    EXPECT_EQ(pages.PageCount(), 1);
    EXPECT_EQ(pages.ActiveEditor()->CaretLine(), 39);
}

// A marker opens wherever the scan finds it (a hand-written line with a
// blank after the comment start), at the copy the library names when the
// file holds it twice; the page numbers its lines as the file does, the
// hidden read marker line counted.
TEST_F(EditorPagesTest, OpenMarkerFindsItWhereTheScanDoesAndPagesNumberTheFilesLines) {
    TMain main;
    TEditorPages& pages = Pages(main);
    TCodeInfoObj marker("", &LibraryFactory());
    marker.Title = "Quick sort";
    marker.TypePath = "Sorting\\";
    marker.OwnerFile = Files.File("s.py");
    marker.FileExt = ".py";
    std::string line = OperationForExt(".PY").ComposeMarkerLine(marker);
    line.insert(line.find('<'), " ");  // "# <-M->..."
    // File lines 0 (the read marker), 4 and 8 (the marker twice).
    MakeFile("s.py", ReadMarker(marker.OwnerFile) + "\n" + Lines(1, 3) + line + "\n" + Lines(5, 7) + line + "\n" +
                         Lines(9, 60));
    main.resize(900, 700);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    auto numberShown = [](TSynEditor* editor, int pageLine) {
        char text[32] = {};
        const long size = editor->SendScintilla(QsciScintillaBase::SCI_MARGINGETTEXT,
                                                static_cast<unsigned long>(pageLine), static_cast<void*>(nullptr));
        if (size <= 0 || size >= 32) return std::string();
        editor->SendScintilla(QsciScintillaBase::SCI_MARGINGETTEXT, static_cast<unsigned long>(pageLine),
                              static_cast<void*>(text));
        return std::string(text, static_cast<std::size_t>(size));
    };
    struct Row {
        int lineHint;  // 1-based on disk, as the library has it; 0: none
        int pageLine;
        const char* number;
    };
    for (const Row& r : {Row{5, 3, "5"}, Row{9, 7, "9"}, Row{0, 3, "5"}, Row{2, 3, "5"}}) {
        SCOPED_TRACE(r.lineHint);
        marker.LineHint = r.lineHint;
        ASSERT_TRUE(main.OpenMarker(&marker));
        TSynEditor* editor = pages.ActiveEditor();
        QApplication::processEvents();
        EXPECT_EQ(editor->CaretLine(), r.pageLine);
        EXPECT_EQ(numberShown(editor, r.pageLine), r.number);
        EXPECT_EQ(editor->FileLine(r.pageLine) + 1, r.lineHint == 0 || r.lineHint == 2 ? 5 : r.lineHint);
    }
    TSynEditor* editor = pages.ActiveEditor();
    EXPECT_EQ(numberShown(editor, 0), "2");
    test::Shot(&main, QStringLiteral("editor_page_file_line_numbers"));

    // A line typed above moves the numbers below it, as a save would.
    editor->setCursorPosition(0, 0);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(numberShown(editor, 4), "6");
    EXPECT_EQ(numberShown(editor, 1), "3");
    EXPECT_EQ(editor->PageLine(5), 4);
}

TEST_F(EditorPagesTest, BookmarksToggleAndJump) {
    TMain main;
    TEditorPages& pages = Pages(main);
    ASSERT_TRUE(pages.OpenFileInPage(MakeFile("b.c", Lines(1, 30))));
    TSynEditor* editor = pages.ActiveEditor();
    editor->setCursorPosition(12, 0);
    main.SynSBM[3]->trigger();
    editor->setCursorPosition(20, 0);
    main.SynSBM[4]->trigger();
    main.SynGBM[3]->trigger();
    EXPECT_EQ(editor->CaretLine(), 12);
    main.SynSBM[3]->trigger();  // again at its line: removed
    EXPECT_EQ(editor->BookmarkLine(3), -1);
    main.SynGBM[4]->trigger();
    EXPECT_EQ(editor->CaretLine(), 20);
    editor->setCursorPosition(25, 0);
    main.SynSBM[4]->trigger();  // elsewhere: moves
    EXPECT_EQ(editor->BookmarkLine(4), 25);
    EXPECT_FALSE(editor->Modified());
}

// Ctrl+Shift+digit toggles the bookmark on the caret line, Ctrl+digit goes
// to it; neither types the digit, or what the layout gives for it, into the
// page. Bookmarks follow their line as the text is edited.
TEST_F(EditorPagesTest, BookmarkKeysToggleAndJumpAndTypeNothing) {
    TMain main;
    TEditorPages& pages = Pages(main);
    const std::string text = Lines(1, 30);
    const std::string path = MakeFile("k.c", text);
    main.resize(900, 700);
    main.show();
    ASSERT_TRUE(pages.OpenFileInPage(path));
    TSynEditor* editor = pages.ActiveEditor();
    QApplication::setActiveWindow(&main);
    editor->setFocus();
    struct Case {
        const char* name;
        Qt::Key set, go;
        int number;
    } cases[] = {
        {"digit keys", Qt::Key_3, Qt::Key_3, 3},
        {"Ctrl+Shift+3 as a US layout gives it", Qt::Key_NumberSign, Qt::Key_3, 3},
        {"bookmark 0, Ctrl+Shift+0 as a US layout gives it", Qt::Key_ParenRight, Qt::Key_0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor->setCursorPosition(4, 2);  // "line 5"
        test::PressToFocus(c.set, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(editor->BookmarkLine(c.number), 4);
        EXPECT_TRUE(editor->markersAtLine(4) & (1u << c.number));  // its glyph in the margin
        if (c.number == 3) {
            QApplication::processEvents();
            test::Shot(&main, QStringLiteral("editor_page_bookmark"));
            test::Shot(main.Menu("MMSetBookMark"), QStringLiteral("menu_toggle_bookmarks"));  // the keys beside
        }
        editor->setCursorPosition(20, 0);
        test::PressToFocus(c.go, Qt::ControlModifier);
        EXPECT_EQ(editor->CaretLine(), 4);
        test::PressToFocus(c.set, Qt::ControlModifier | Qt::ShiftModifier);  // on its line again: off
        EXPECT_EQ(editor->BookmarkLine(c.number), -1);
        EXPECT_EQ(editor->Bytes(), text);
    }

    editor->setCursorPosition(4, 0);
    test::PressToFocus(Qt::Key_7, Qt::ControlModifier | Qt::ShiftModifier);
    editor->insertAt(QStringLiteral("// new\n"), 0, 0);
    editor->setCursorPosition(25, 0);
    test::PressToFocus(Qt::Key_7, Qt::ControlModifier);
    EXPECT_EQ(editor->CaretLine(), 5);
    EXPECT_EQ(editor->Bytes(), "// new\n" + text);
    EXPECT_EQ(test::ReadBytes(path), text);  // bookmarks are not kept in the file
}

// The digit of a bookmark key is the key of the digit row, whatever the
// layout makes of it: the scan code tells where the events carry it, the key
// (a digit, or a US layout's shifted digit) where they do not.
TEST(SynEditorKeys, BookmarkKeyIsTheDigitRowKeyWhateverTheLayout) {
    using K = TSynEditor::TBookmarkKey;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        quint32 scan;
        bool scanCodes;
        K want;
    } cases[] = {
        {"Ctrl+3", Qt::Key_3, ctrl, 0, false, {3, false}},
        {"Ctrl+Shift+3 as a digit", Qt::Key_3, ctrlShift, 0, false, {3, true}},
        {"Ctrl+Shift+3 as US '#'", Qt::Key_NumberSign, ctrlShift, 0, false, {3, true}},
        {"Ctrl+Shift+0 as US ')'", Qt::Key_ParenRight, ctrlShift, 0, false, {0, true}},
        {"Ctrl+Shift+1 as US '!'", Qt::Key_Exclam, ctrlShift, 0, false, {1, true}},
        {"Ctrl+Shift+3 as German section sign", Qt::Key_section, ctrlShift, 12, true, {3, true}},
        {"Ctrl+Shift+9 as German ')' is 9, not US 0", Qt::Key_ParenRight, ctrlShift, 18, true, {9, true}},
        {"Ctrl+1 as French '&'", Qt::Key_Ampersand, ctrl, 10, true, {1, false}},
        {"Ctrl+0 as French a grave", Qt::Key_Agrave, ctrl, 19, true, {0, false}},
        {"Ctrl+3 with its scan code", Qt::Key_3, ctrl, 12, true, {3, false}},
        {"keypad digit", Qt::Key_5, ctrl | Qt::KeypadModifier, 84, true, {5, false}},
        {"UK '#' key off the digit row", Qt::Key_NumberSign, ctrlShift, 51, true, {}},
        {"'&' with Ctrl alone, no scan code", Qt::Key_Ampersand, ctrl, 0, false, {}},
        {"a digit without Ctrl", Qt::Key_3, Qt::NoModifier, 12, true, {}},
        {"'#' without Ctrl", Qt::Key_NumberSign, Qt::ShiftModifier, 0, false, {}},
        {"Ctrl+Alt+3", Qt::Key_3, ctrl | Qt::AltModifier, 12, true, {}},
        {"Ctrl+S", Qt::Key_S, ctrl, 39, true, {}},
    };
    for (const Case& c : cases) {
        const QKeyEvent press(QEvent::KeyPress, c.key, c.mods, c.scan, 0, 0);
        EXPECT_EQ(TSynEditor::BookmarkKeyOf(&press, c.scanCodes), c.want) << c.name;
    }
}

// A new marker's hint typed as a user types it, Enter between its lines and
// Ctrl+Enter to finish: all of it goes to the marker, none to the page.
TEST_F(EditorPagesTest, ANewMarkersHintTypedWithEnterStaysOutOfThePage) {
    TMain main;
    TEditorPages& pages = Pages(main);
    const std::string path = MakeFile("h.c", "int a;\nint b;\n");
    main.resize(900, 700);
    main.show();
    ASSERT_TRUE(pages.OpenFileInPage(path));
    TSynEditor* editor = pages.ActiveEditor();
    QApplication::setActiveWindow(&main);
    editor->setFocus();
    editor->setCursorPosition(1, 0);

    bool closedByCtrlEnter = false;
    test::OnNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<TfrmEditCodeInfo*>(w);
        ASSERT_TRUE(dialog);
        QApplication::setActiveWindow(dialog);
        dialog->edtCaption->setText(QStringLiteral("Entry"));
        dialog->edtTypePath->setText(QStringLiteral("Parsing"));
        dialog->mmoHint->setFocus();
        test::TypeToFocus(QStringLiteral("line one"));
        test::PressToFocus(Qt::Key_Return);
        test::TypeToFocus(QStringLiteral("line two"));
        ASSERT_TRUE(dialog->isVisible());
        test::PressToFocus(Qt::Key_Return, Qt::ControlModifier);
        closedByCtrlEnter = !dialog->isVisible();
    });
    test::PressToFocus(Qt::Key_Return, Qt::ControlModifier);  // New Marker
    EXPECT_TRUE(closedByCtrlEnter);

    const std::string saved = test::ReadBytes(path);
    const TStringList lines = SplitLines(saved);
    ASSERT_EQ(lines.size(), 3u) << saved;
    EXPECT_EQ(lines[0], "int a;");
    EXPECT_NE(lines[1].find("Entry"), std::string::npos);
    EXPECT_EQ(lines[2], "int b;");
    const std::size_t one = lines[1].find("line one"), two = lines[1].find("line two");
    ASSERT_NE(one, std::string::npos);
    ASSERT_NE(two, std::string::npos);
    EXPECT_LT(one, two);
    EXPECT_EQ(pages.ActiveText(), saved);
    EXPECT_FALSE(editor->Modified());
    auto markers = LoadList(TCodeInfoObj::ClassRef);
    ASSERT_TRUE(markers);
    ASSERT_EQ(markers->Count(), 1);
    EXPECT_EQ(static_cast<TCodeInfoObj*>(markers->Item(0))->Hint, "line one\r\nline two");
}

TEST_F(EditorPagesTest, OneHighlighterForAllPagesKeptAcrossRestarts) {
    const std::string a = MakeFile("a.py", "# comment\ndef f():\n    return 'text'\n");
    {
        TMain main;
        TEditorPages& pages = Pages(main);
        // A fresh start: Automatic, as the first settings file says.
        EXPECT_EQ(main.CheckedHighlighterIndex(), kAutomaticHighlighter);
        ASSERT_TRUE(pages.OpenFileInPage(a));
        main.Action("actPythonHighter")->trigger();
        EXPECT_TRUE(main.Action("actPythonHighter")->isChecked());
        EXPECT_EQ(pages.ActiveEditor()->HighlighterSlot(), 11);
        ASSERT_TRUE(pages.OpenFileInPage(MakeFile("b.py", "x = 1\n")));
        EXPECT_EQ(pages.ActiveEditor()->HighlighterSlot(), 11);
        EXPECT_EQ(pages.EditorOfPage(0)->HighlighterSlot(), 11);
        pages.ActivatePage(0);
        pages.EditorSettings.TabWidth = 3;
    }
    EXPECT_EQ(Settings().ReadInteger("MainForm", "LastHighterIndex", -1), 11);
    EXPECT_EQ(Settings().ReadInteger("Setup Editor", "TabWidth", -1), 3);
    {
        TMain main;  // the pages open again, the last active one active, with Python
        TEditorPages& pages = Pages(main);
        ASSERT_EQ(pages.PageCount(), 2);
        EXPECT_EQ(pages.ActiveFileName(), a);
        EXPECT_EQ(pages.ActiveEditor()->HighlighterSlot(), 11);
        EXPECT_EQ(pages.ActiveEditor()->tabWidth(), 3);
        main.Action("actPHPHighter")->trigger();
    }
    EXPECT_EQ(Settings().ReadInteger("MainForm", "LastHighterIndex", -1), 10);
}

// Automatic, saved after the fifteen, gives each page its file's highlighter;
// a saved choice of one of the fifteen still gives it to every page.
TEST_F(EditorPagesTest, AutomaticHighlighterFollowsEachFilesExtension) {
    const std::string pas = MakeFile("a.PAS", "{ comment }\nbegin end.\n");
    const std::string c = MakeFile("b.c", "// comment\nint x;\n");
    const std::string txt = MakeFile("c.txt", "plain\n");
    struct TCase {
        int Saved;
        const char* Pas;  // the lexers' languages; "" for none
        const char* C;
        const char* Txt;
    } const cases[] = {{kAutomaticHighlighter, "Pascal", "C++", ""}, {kCppSlot, "C++", "C++", "C++"}};
    auto language = [](const TSynEditor* e) {
        return e->lexer() ? QString::fromLatin1(e->lexer()->language()) : QString();
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Saved);
        Settings().WriteInteger("MainForm", "LastHighterIndex", k.Saved);
        TMain main;
        TEditorPages& pages = Pages(main);
        pages.ClosePages(true);  // the last file of the run before
        EXPECT_EQ(main.CheckedHighlighterIndex(), k.Saved);
        for (const std::string& file : {pas, c, txt}) ASSERT_TRUE(pages.OpenFileInPage(file));
        EXPECT_EQ(language(pages.EditorOfPage(0)), QString::fromLatin1(k.Pas));
        EXPECT_EQ(language(pages.EditorOfPage(1)), QString::fromLatin1(k.C));
        EXPECT_EQ(language(pages.EditorOfPage(2)), QString::fromLatin1(k.Txt));
    }
    {
        // Picked in the menu: every page at once.
        TMain main;
        TEditorPages& pages = Pages(main);
        pages.ClosePages(true);
        for (const std::string& file : {pas, c, txt}) ASSERT_TRUE(pages.OpenFileInPage(file));
        main.Action("actAutoHighter")->trigger();
        EXPECT_EQ(language(pages.EditorOfPage(0)), QStringLiteral("Pascal"));
        EXPECT_EQ(language(pages.EditorOfPage(2)), QString());
        main.Action("actPythonHighter")->trigger();
        EXPECT_EQ(language(pages.EditorOfPage(0)), QStringLiteral("Python"));
    }
}

TEST_F(EditorPagesTest, InsertLineAboveCaretSavesAtOnce) {
    TMain main;
    TEditorPages& pages = Pages(main);
    const std::string path = MakeFile("i.c", "a\r\nb\r\n");
    ASSERT_TRUE(pages.OpenFileInPage(path));
    pages.ActiveEditor()->setCursorPosition(1, 0);
    EXPECT_EQ(pages.ActiveCaretLine(), 1);
    ASSERT_TRUE(pages.InsertLineAboveCaret("// new"));
    EXPECT_EQ(test::ReadBytes(path), "a\r\n// new\r\nb\r\n");
    EXPECT_EQ(pages.ActiveText(), "a\r\n// new\r\nb\r\n");
    EXPECT_FALSE(pages.ActiveEditor()->Modified());
}
