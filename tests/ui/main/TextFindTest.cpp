/*
 * Tests the text search helpers: FindTextFrom on raw byte strings, then FindNext, ReplaceNext,
 * Find and Replace acting on a TSynEditor. Message boxes and dialogs are answered by a
 * test::TModalQueue, which uses its queued presses and callbacks in order as each modal appears
 * and records what was shown in Texts and Seen. The editor tests depend on the selection each call
 * leaves behind, so the steps within a test must run in the order written.
 */
#include "ui/main/TextFind.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "ModalQueue.h"
#include "UiTestSupport.h"
#include "ui/main/SynEditor.h"

using namespace pinlore;

TEST(TextFindTest, FindsForwardIgnoringOnlyAsciiCase) {
    constexpr auto npos = std::string_view::npos;
    struct Row {
        std::string_view text, what;
        std::size_t start, found;
    };
    // Each row is text, search string, start offset and the expected offset. An empty search
    // string, a start past the last match and a needle longer than the text all give npos.
    const Row rows[] = {
        {"a Foo b", "fOO", 0, 2},
        {"a Foo b foo", "foo", 3, 8},             // an occurrence before the start is skipped
        {"abc\r\ndef", "def", 0, 5},              // offsets count the whole break
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9", 0, 3},  // letters outside A to Z compared exactly
        {"foo", "foo", 1, npos},
        {"foo", "", 0, npos},
        {"fo", "foo", 0, npos},
    };
    // For example, "a Foo b foo" searched for "foo" from 3 skips the match at 2, which starts
    // before 3, and returns 8.
    for (const Row& r : rows) EXPECT_EQ(FindTextFrom(r.text, r.what, r.start), r.found) << r.text << " / " << r.what;
}

TEST(TextFindTest, FindNextSelectsAndMovesOnWithoutWrapping) {
    TSynEditor editor;
    editor.SetBytes("foo bar FOO");
    editor.setCursorPosition(0, 0);
    ASSERT_TRUE(FindNext(&editor, QStringLiteral("Foo")));  // at the caret, nothing selected
    int from = 0, fromIndex = 0, to = 0, toIndex = 0;
    editor.getSelection(&from, &fromIndex, &to, &toIndex);
    // "Foo" matches the lowercase "foo" at the start, so the selection runs from index 0 to index
    // 3.
    EXPECT_EQ(fromIndex, 0);
    EXPECT_EQ(toIndex, 3);
    ASSERT_TRUE(FindNext(&editor, QStringLiteral("Foo")));  // with it selected: the next one
    editor.getSelection(&from, &fromIndex, &to, &toIndex);
    EXPECT_EQ(fromIndex, 8);

    // The queue must exist before the failing search, because that search shows a message box that
    // is answered with Ok.
    test::TModalQueue q;
    q.Press(QMessageBox::Ok);
    // No "Foo" starts after index 8, and the search does not wrap back to the match at 0.
    EXPECT_FALSE(FindNext(&editor, QStringLiteral("Foo")));
    ASSERT_EQ(q.Texts.size(), 1);
    EXPECT_EQ(q.Texts[0], QStringLiteral("Search string 'Foo' not found. "));
    editor.getSelection(&from, &fromIndex, &to, &toIndex);
    EXPECT_EQ(fromIndex, 8);  // nothing moved

    // A null editor and an empty search string both return false without any message, so Seen
    // stays at 1.
    EXPECT_FALSE(FindNext(nullptr, QStringLiteral("x")));
    EXPECT_FALSE(FindNext(&editor, QString()));
    EXPECT_EQ(q.Seen, 1);  // silently
}

TEST(TextFindTest, ReplaceNextAsksForEachOccurrence) {
    TSynEditor editor;
    editor.SetBytes("ab ab ab");
    editor.setCursorPosition(0, 0);
    test::TModalQueue q;
    // The answers are used in order: No for the first occurrence, then Yes for each of the next
    // two.
    q.Press(QMessageBox::No).Press(QMessageBox::Yes).Press(QMessageBox::Yes);
    // Answering No returns false and leaves the text unchanged, but the refused occurrence stays
    // selected.
    EXPECT_FALSE(ReplaceNext(&editor, QStringLiteral("AB"), QStringLiteral("xaby")));
    EXPECT_EQ(editor.Bytes(), "ab ab ab");
    EXPECT_EQ(editor.selectedText(), QStringLiteral("ab"));
    // The replacement holds the search text; the next search starts after it.
    EXPECT_TRUE(ReplaceNext(&editor, QStringLiteral("AB"), QStringLiteral("xaby")));
    EXPECT_EQ(editor.Bytes(), "ab xaby ab");
    // The "ab" inside "xaby" is skipped because the search resumes after the replacement, so the
    // third "ab" is the one replaced.
    EXPECT_TRUE(ReplaceNext(&editor, QStringLiteral("AB"), QStringLiteral("xaby")));
    EXPECT_EQ(editor.Bytes(), "ab xaby xaby");
    EXPECT_EQ(q.Texts[0], QStringLiteral("Replace this occurrence of 'AB'"));
    editor.undo();  // one undo per replacement
    EXPECT_EQ(editor.Bytes(), "ab xaby ab");
    EXPECT_FALSE(ReplaceNext(nullptr, QStringLiteral("a"), QStringLiteral("b")));
}

TEST(TextFindTest, FindAndReplaceCommandsCarryTheirTexts) {
    TSynEditor editor;
    editor.SetBytes("one two one");
    editor.setCursorPosition(0, 0);
    QString text = QStringLiteral("old");
    test::TModalQueue q;
    // The callback receives the find dialog. It checks that the dialog is prefilled with the
    // caller's text, enters a new text and accepts.
    q.Then([](QWidget* w) {
        test::Shot(w, QStringLiteral("find_dialog"));
        auto* edit = w->findChild<QLineEdit*>();
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->text(), QStringLiteral("old"));
        edit->setText(QStringLiteral("TWO"));
        QMetaObject::invokeMethod(w, "accept");
    });
    // Find writes the accepted text back into the QString it was given, then selects the first
    // case-insensitive match.
    Find(&editor, text);
    EXPECT_EQ(text, QStringLiteral("TWO"));
    EXPECT_EQ(editor.selectedText(), QStringLiteral("two"));

    QString from = QStringLiteral("one"), to = QStringLiteral("1");
    // The first callback confirms the replace dialog; the Yes answers the question asked for the
    // occurrence.
    q.Then([](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("BtnOk"))->click(); }).Press(QMessageBox::Yes);
    EXPECT_TRUE(Replace(&editor, from, to));
    // Only the last "one" changes, because the search starts after "two", which the earlier Find
    // left selected.
    EXPECT_EQ(editor.Bytes(), "one two 1");
}
