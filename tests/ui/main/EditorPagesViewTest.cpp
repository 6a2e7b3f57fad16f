// What an editor page shows beside its text: the caret line's glyph and the
// line numbers.
#include <QApplication>
#include <QFontMetrics>
#include <QTest>
#include <filesystem>
#include <functional>

#include "UiLibraryFixture.h"
#include "base/FileIO.h"
#include "ui/main/EditorPages.h"
#include "ui/main/SynHighlighters.h"
#include "ui/main/SynEditor.h"
#include "ui/main/ViewFrm.h"

using namespace pinlore;
namespace fs = std::filesystem;

namespace {

class EditorPagesViewTest : public test::UiLibraryTest {
protected:
    std::string MakeFile(const std::string& name, const std::string& bytes) {
        const std::string path = Files.File(name);
        fs::create_directories(fs::path(path).parent_path());
        test::WriteBytes(path, bytes);
        return path;
    }
    static int GlyphLine(TSynEditor* editor) { return editor->markerFindNext(0, 1u << TSynEditor::kActiveLineMarker); }
    test::TempDir Files;
};

std::string Lines(int count) {
    std::string s;
    for (int i = 1; i <= count; ++i) s += "line " + std::to_string(i) + "\n";
    return s;
}

}  // namespace

// The glyph stands on the caret line after the page reads its file again,
// whatever made it do so, and only there.
TEST_F(EditorPagesViewTest, TheCaretLineGlyphFollowsAReload) {
    TMain main;
    main.show();
    TEditorPages& pages = *main.EditorPages;
    const std::string path = MakeFile("a.c", Lines(200));
    ASSERT_TRUE(pages.OpenFileInPage(path));
    TSynEditor* editor = pages.ActiveEditor();
    editor->GoToLine(120);
    ASSERT_EQ(GlyphLine(editor), 120);

    struct Way {
        const char* name;
        std::function<void()> reload;
    };
    const Way ways[] = {
        {"reload of the page", [&] { ASSERT_TRUE(pages.ReloadPage(pages.ActivePageIndex())); }},
        {"another program's change",
         [&] {
             WriteFileBytes(path, "new first line\n" + Lines(200));
             pages.CheckDiskChange(pages.ActivePageIndex());
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        way.reload();
        QApplication::processEvents();
        EXPECT_EQ(editor->CaretLine(), 120);
        EXPECT_EQ(GlyphLine(editor), 120);
        EXPECT_EQ(editor->markerFindNext(121, 1u << TSynEditor::kActiveLineMarker), -1);  // one glyph only
    }
    test::Shot(&main, QStringLiteral("editor_glyph_after_reload"));
}

// The line-number margin holds the page's largest number whole, and grows
// and shrinks with the page.
TEST_F(EditorPagesViewTest, TheNumberMarginFitsTheLargestLineNumber) {
    TMain main;
    main.show();
    TEditorPages& pages = *main.EditorPages;
    ASSERT_TRUE(pages.OpenFileInPage(MakeFile("big.c", Lines(123455))));
    TSynEditor* editor = pages.ActiveEditor();
    ASSERT_EQ(editor->LineCount(), 123456);  // the empty line after the last break
    auto textWidth = [editor](const char* text) {
        return static_cast<int>(
            editor->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, QsciScintillaBase::STYLE_LINENUMBER, text));
    };
    // Scintilla draws a number with a few pixels' padding.
    EXPECT_GE(editor->marginWidth(0), textWidth("123456") + 4);
    editor->GoToLine(123450);
    QApplication::processEvents();
    test::Shot(&main, QStringLiteral("editor_six_digit_line_numbers"));

    const int wide = editor->marginWidth(0);
    editor->SetBytes(Lines(20));
    EXPECT_LT(editor->marginWidth(0), wide);
    EXPECT_GE(editor->marginWidth(0), textWidth("20") + 4);
}

// Ctrl+S saves the page the user types in, Ctrl+Shift+S every page; a
// modified page's tab carries a "*" until it is saved.
TEST_F(EditorPagesViewTest, SaveKeysWriteThePagesAndTheTabsShowWhatIsUnsaved) {
    TMain main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    TEditorPages& pages = *main.EditorPages;
    const std::string a = MakeFile("a.c", "a\n");
    const std::string b = MakeFile("b.c", "b\n");
    ASSERT_TRUE(pages.OpenFileInPage(a));
    TSynEditor* editorA = pages.ActiveEditor();
    ASSERT_TRUE(pages.OpenFileInPage(b));
    TSynEditor* editorB = pages.ActiveEditor();
    auto tabs = [&main] {
        QStringList out;
        for (int i = 0; i < main.pgcDoc()->count(); ++i) out << main.pgcDoc()->tabText(i);
        return out;
    };
    EXPECT_EQ(tabs(), QStringList({"a.c", "b.c"}));

    editorB->setFocus();
    QTest::keyClick(editorB, Qt::Key_X);
    EXPECT_EQ(tabs(), QStringList({"a.c", "*b.c"}));
    QTest::keyClick(editorB, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(test::ReadBytes(b), "xb\n");
    EXPECT_EQ(editorB->Bytes(), "xb\n");  // no "s" typed
    EXPECT_EQ(tabs(), QStringList({"a.c", "b.c"}));

    QTest::keyClick(editorB, Qt::Key_Y);
    pages.ActivatePage(0);
    editorA->setFocus();
    QTest::keyClick(editorA, Qt::Key_Z);
    EXPECT_EQ(tabs(), QStringList({"*a.c", "*b.c"}));
    test::Shot(&main, QStringLiteral("editor_modified_tabs"));
    QTest::keyClick(editorA, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(test::ReadBytes(a), "za\n");
    EXPECT_EQ(test::ReadBytes(b), "xyb\n");
    EXPECT_EQ(tabs(), QStringList({"a.c", "b.c"}));
}

// A big file opens styled only where it is shown, opened from the window or
// as the last file at the start: its highlighter is set before the text goes
// in, not over the whole text once it is in.
TEST_F(EditorPagesViewTest, ABigFileIsStyledOnlyWhereItIsShown) {
    std::string bytes;
    for (int i = 0; i < 100000; ++i) bytes += "int value" + std::to_string(i) + " = " + std::to_string(i) + "; // x\n";
    const std::string path = MakeFile("big.cpp", bytes);
    for (const bool atStart : {false, true}) {
        SCOPED_TRACE(atStart ? "the last file at the start" : "opened");
        if (atStart) {
            Settings().WriteString("MainForm", "LastFileName", path);
            Settings().WriteInteger("MainForm", "LastHighterIndex", kAutomaticHighlighter);
        }
        TMain main;
        main.resize(900, 600);
        main.show();
        TEditorPages& pages = *main.EditorPages;
        if (!atStart) {
            pages.SetHighlighter(kAutomaticHighlighter);
            ASSERT_TRUE(pages.OpenFileInPage(path));
        }
        QApplication::processEvents();
        TSynEditor* editor = pages.ActiveEditor();
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor->lexer(), nullptr);
        const long styled = editor->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
        EXPECT_LT(styled, static_cast<long>(bytes.size() / 10)) << "of " << bytes.size();
    }
}
