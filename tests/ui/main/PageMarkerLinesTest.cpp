// A page and its marker lines: New Marker puts its line into the page where
// the caret is, without reading the page again, and every marker line of a
// page carries a glyph whose tip is the marker's title.
#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <string>
#include <vector>

#include "UiLibraryFixture.h"
#include "base/FileIO.h"
#include "import/DirectoryImport.h"
#include "service/LibraryQueries.h"
#include "service/LibraryStore.h"
#include "service/MarkerCommands.h"
#include "ui/main/MarkerCommandsArea.h"
#include "ui/dialogs/EditCodeInfoFrm.h"
#include "ui/main/EditorPages.h"
#include "ui/main/SynEditor.h"
#include "ui/main/ViewFrm.h"

using namespace pinlore;
using namespace pinlore::test;

namespace {

std::string MarkerLine(const std::string& title) {
    return "//<-M-><-C->" + title + "</-C-><-T->T\\</-T-><-H-></-H-></-M->";
}

std::string Lines(int from, int count, const std::string& lineBreak = "\n") {
    std::string s;
    for (int i = from; i < from + count; ++i) s += "int v" + std::to_string(i) + ";" + lineBreak;
    return s;
}

// Fills the marker editor with the title and presses OK.
void AnswerMarkerEditor(const QString& title) {
    OnNextModal([title](QWidget* w) {
        auto* form = qobject_cast<TfrmEditCodeInfo*>(w);
        if (!form) {
            if (auto* other = qobject_cast<QDialog*>(w)) other->reject();
            return;
        }
        form->edtCaption->setText(title);
        form->edtTypePath->setText(QStringLiteral("T\\"));
        form->btnOK->click();
    });
}

class PageMarkerLinesTest : public UiLibraryTest {
protected:
    void SetUp() override {
        UiLibraryTest::SetUp();
        test::SetFileTypes(Settings(), {{"C", "*.c|//||True"}});
    }
};

// The page takes the one new line: the file and the page read the same, the
// view does not move, the caret stays on its own line (now one lower), the
// edits made before are still undoable and the marker line's insertion is
// undone first, and the page stands on the file the command wrote, so a
// later save asks nothing.
TEST_F(PageMarkerLinesTest, NewMarkerPutsItsLineIntoThePageWithoutReadingItAgain) {
    struct TCase {
        const char* Name;
        std::string File;       // on disk before
        int Caret;              // caret line
        std::string FileAfter;  // on disk after
        std::string PageAfter;  // the page's bytes after
    } cases[] = {
        {"LF", Lines(0, 300), 150, Lines(0, 150) + MarkerLine("New") + "\n" + Lines(150, 150),
         Lines(0, 150) + MarkerLine("New") + "\n" + Lines(150, 150)},
        {"CRLF", Lines(0, 300, "\r\n"), 150,
         Lines(0, 150, "\r\n") + MarkerLine("New") + "\r\n" + Lines(150, 150, "\r\n"),
         Lines(0, 150, "\r\n") + MarkerLine("New") + "\r\n" + Lines(150, 150, "\r\n")},
        // The read marker stays the file's first line and out of the page.
        {"read", "//<-R->True</-R->\n" + Lines(0, 300), 150,
         "//<-R->True</-R->\n" + Lines(0, 150) + MarkerLine("New") + "\n" + Lines(150, 150),
         Lines(0, 150) + MarkerLine("New") + "\n" + Lines(150, 150)},
        // The same line as the one the caret is on goes in above it.
        {"same line", Lines(0, 150) + MarkerLine("New") + "x\n" + Lines(150, 150), 150,
         Lines(0, 150) + MarkerLine("New") + "\n" + MarkerLine("New") + "x\n" + Lines(150, 150),
         Lines(0, 150) + MarkerLine("New") + "\n" + MarkerLine("New") + "x\n" + Lines(150, 150)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = Home.File(std::string("page_") + c.Name + ".c");
        WriteBytes(file, c.File);
        TMain main;
        main.resize(900, 700);
        main.show();
        ASSERT_TRUE(main.OpenFileInPage(file));
        TSynEditor* editor = main.EditorPages->ActiveEditor();
        ASSERT_NE(editor, nullptr);
        // An edit the user can undo, saved, then the view on lines 140...
        editor->setCursorPosition(0, 0);
        QTest::keyClicks(editor, "a");
        ASSERT_TRUE(main.EditorPages->SavePage(main.EditorPages->ActivePageIndex()));
        editor->SendScintilla(QsciScintillaBase::SCI_DELETEBACK);
        ASSERT_TRUE(main.EditorPages->SavePage(main.EditorPages->ActivePageIndex()));
        const std::string before = editor->Bytes();
        editor->setFirstVisibleLine(140);
        editor->setCursorPosition(c.Caret, 2);
        QApplication::processEvents();
        const int top = editor->TopLine();
        ASSERT_EQ(top, 140);

        AnswerMarkerEditor(QStringLiteral("New"));
        main.Action("actAddCodeInfoToFile")->trigger();
        QApplication::processEvents();

        EXPECT_EQ(ReadBytes(file), c.FileAfter);
        EXPECT_EQ(editor->Bytes(), c.PageAfter);
        EXPECT_FALSE(editor->Modified());
        EXPECT_EQ(editor->TopLine(), top);
        int line = -1, column = -1;
        editor->getCursorPosition(&line, &column);
        EXPECT_EQ(line, c.Caret + 1);
        EXPECT_EQ(column, 2);
        // The page stands on the file as written: a save after an edit goes
        // through without the question about another program's change.
        EXPECT_TRUE(FileStillIs(file, editor->Version));
        // Undo takes the marker line out of the page, then the earlier edits.
        ASSERT_TRUE(editor->isUndoAvailable());
        editor->undo();
        EXPECT_EQ(editor->Bytes(), before);
        EXPECT_TRUE(editor->Modified());
        editor->undo();
        EXPECT_EQ(editor->Bytes().substr(0, 1), "a");
        editor->redo();
        editor->redo();
        EXPECT_EQ(editor->Bytes(), c.PageAfter);
        QTest::keyClicks(editor, "z");
        EXPECT_TRUE(main.EditorPages->SavePage(main.EditorPages->ActivePageIndex()));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        main.EditorPages->ClosePages(true);
    }
}

// Other edits of the page, unsaved, reach the file with the marker and stay
// undoable in the page.
TEST_F(PageMarkerLinesTest, NewMarkerKeepsUnsavedEditsOfThePageUndoable) {
    const std::string file = Home.File("edited.c");
    WriteBytes(file, Lines(0, 20));
    TMain main;
    ASSERT_TRUE(main.OpenFileInPage(file));
    TSynEditor* editor = main.EditorPages->ActiveEditor();
    editor->setCursorPosition(2, 0);
    QTest::keyClicks(editor, "// typed ");
    ASSERT_TRUE(editor->Modified());
    editor->setCursorPosition(10, 0);

    AnswerMarkerEditor(QStringLiteral("Here"));
    main.Action("actAddCodeInfoToFile")->trigger();
    QApplication::processEvents();

    const std::string expected = Lines(0, 2) + "// typed " + Lines(2, 8) + MarkerLine("Here") + "\n" + Lines(10, 10);
    EXPECT_EQ(ReadBytes(file), expected);
    EXPECT_EQ(editor->Bytes(), expected);
    EXPECT_FALSE(editor->Modified());
    editor->undo();
    editor->undo();
    EXPECT_EQ(editor->Bytes().find("// typed"), std::string::npos);
}

std::vector<int> GlyphLines(const TSynEditor& editor) { return editor.MarkerGlyphLines(); }

// The glyphs follow the text: on load, as lines are typed, broken, undone,
// and as a command changes the page.
TEST_F(PageMarkerLinesTest, MarkerLinesCarryAGlyphThatFollowsTheText) {
    const std::string file = Home.File("glyphs.c");
    WriteBytes(file, "//<-R->False</-R->\nint a;\n" + MarkerLine("One") + "\nint b;\n  x = 1; " + MarkerLine("Two") +
                         "\n// <-M-> open tag only\nint c;\n");
    TMain main;
    main.resize(900, 700);
    main.show();
    ASSERT_TRUE(main.OpenFileInPage(file));
    TSynEditor* editor = main.EditorPages->ActiveEditor();
    // The read marker line is not in the page; a line with only the opening
    // tag is no marker.
    EXPECT_EQ(GlyphLines(*editor), (std::vector<int>{1, 3}));

    // Breaking the closing tag takes the glyph away; undo brings it back.
    editor->setCursorPosition(1, static_cast<int>(MarkerLine("One").size()) - 1);
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(GlyphLines(*editor), (std::vector<int>{3}));
    editor->undo();
    EXPECT_EQ(GlyphLines(*editor), (std::vector<int>{1, 3}));

    // A marker line typed in, and lines pushed down by a paste.
    editor->setCursorPosition(5, 0);
    QTest::keyClicks(editor, "//<-M-><-C->Typed</-C-></-M->");
    EXPECT_EQ(GlyphLines(*editor), (std::vector<int>{1, 3, 5}));
    editor->setCursorPosition(0, 0);
    editor->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0UL, "one\ntwo\n");
    EXPECT_EQ(GlyphLines(*editor), (std::vector<int>{3, 5, 7}));
    // Deleting a marker line with its neighbours leaves no glyph behind.
    editor->SendScintilla(QsciScintillaBase::SCI_SETSEL,
                          editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 2L),
                          editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 5L));
    editor->removeSelectedText();
    EXPECT_EQ(GlyphLines(*editor), (std::vector<int>{2, 4}));
    EXPECT_EQ(editor->MarkerTitleOfLine(2), QStringLiteral("Two"));
    EXPECT_EQ(editor->MarkerTitleOfLine(3), QString());
    EXPECT_EQ(editor->MarkerTitleOfLine(4), QStringLiteral("Typed"));
    Shot(&main, QStringLiteral("page_marker_glyphs"));
}

// A command that writes a page with edits (here a rename, with a line typed
// at the end of a text that ended with a line break) leaves the glyphs on
// the marker lines only.
TEST_F(PageMarkerLinesTest, GlyphsStayOnTheMarkerLinesWhenACommandWritesAnEditedPage) {
    const std::string file = Home.File("renamed.c");
    WriteBytes(file, "int a;\n" + MarkerLine("One") + "\nint b;\n" + MarkerLine("Two") + "\nint c;\n");
    TScannedFile scanned = ScanFile(file, false);
    StoreScannedFile(scanned);
    TMain main;
    main.show();
    ASSERT_TRUE(main.OpenFileInPage(file));
    TSynEditor* editor = main.EditorPages->ActiveEditor();
    editor->setCursorPosition(5, 0);
    QTest::keyClicks(editor, "int d;");
    ASSERT_TRUE(editor->Modified());

    auto marker = LoadList(TCodeInfoObj::ClassRef, "代码名称='One'");
    ASSERT_EQ(marker->Count(), 1);
    ASSERT_EQ(RenameMarker(*marker->ItemAs<TCodeInfoObj>(0), "Renamed", *main.MarkerCommands).Status,
              TCommandStatus::Done);
    QApplication::processEvents();
    EXPECT_EQ(ReadBytes(file).find(MarkerLine("Renamed")), 7u);
    EXPECT_EQ(editor->Bytes(), ReadBytes(file));
    EXPECT_EQ(GlyphLines(*editor), (std::vector<int>{1, 3}));
}

// Resting the mouse on a glyph shows the marker's title; elsewhere in the
// margin no tip shows.
TEST_F(PageMarkerLinesTest, TheGlyphsTipIsTheMarkersTitle) {
    const std::string file = Home.File("tips.c");
    WriteBytes(file, "int a;\n" + MarkerLine("Where the loop starts") + "\nint b;\n");
    TMain main;
    main.resize(900, 700);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ASSERT_TRUE(main.OpenFileInPage(file));
    TSynEditor* editor = main.EditorPages->ActiveEditor();
    QApplication::processEvents();
    auto tipAt = [&](int line) {
        // A tip goes after a short delay: none may be left from before.
        QToolTip::hideText();
        for (int i = 0; i < 200 && QToolTip::isVisible(); ++i) QTest::qWait(5);
        const QRect glyph = editor->MarkerGlyphRect(line);
        if (glyph.isEmpty()) return QString(QStringLiteral("<no margin>"));
        const QPoint at = glyph.center();
        QHelpEvent help(QEvent::ToolTip, at, editor->viewport()->mapToGlobal(at));
        QApplication::sendEvent(editor->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(1), QStringLiteral("Where the loop starts"));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            ShotWithDialog(&main, w, QStringLiteral("page_marker_glyph_tip"));
    EXPECT_EQ(tipAt(0), QString());
    EXPECT_EQ(tipAt(2), QString());
    QToolTip::hideText();
}

}  // namespace
