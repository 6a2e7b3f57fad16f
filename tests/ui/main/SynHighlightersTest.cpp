/*
 * Checks each highlighter slot against a short sample in its own language. Each sample goes into
 * an editor of its own, the whole text is styled, and the foreground colour of every visible
 * character is gathered into a set. Slot 0 must give exactly one colour and every other slot at
 * least three. A screenshot of each editor is saved under a name built from the slot number and
 * its caption.
 */
#include "ui/main/SynHighlighters.h"

#include <gtest/gtest.h>

#include <set>

#include "UiTestSupport.h"
#include "ui/main/SynEditor.h"

using namespace pinlore;

// Every highlighter colours a sample of its language: comments, keywords and
// strings each in a style of their own. The pictures go to the screenshots.
TEST(SynHighlightersTest, EachHighlighterColoursItsLanguage) {
    // Entries follow slot order: the sample at each index is in the language of the highlighter in
    // that slot, and slot 0 is plain text.
    const char* samples[kHighlighterCount] = {
        "Plain text, no colours.\n",
        "; add two numbers\nsection .text\nstart:\n    mov eax, 5\n    add eax, ebx\n    db 'text', 0\n    ret\n",
        "// greeting\nusing System;\nclass Hello {\n    static void Main() {\n        string s = \"hello\";\n        "
        "return;\n    }\n}\n",
        "// greeting\n#include <cstdio>\nint main() {\n    const char* s = \"hello\";\n    return 0;\n}\n",
        "      * greeting\n       IDENTIFICATION DIVISION.\n       PROGRAM-ID. HELLO.\n       PROCEDURE DIVISION.\n"
        "           DISPLAY 'HELLO'.\n           STOP RUN.\n",
        "{ greeting }\nprogram Hello;\nconst C = #65;\nbegin\n  WriteLn('hello');\n  asm nop end;\nend.\n",
        "! greeting\nprogram hello\n  integer :: i\n  print *, 'hello'\nend program hello\n",
        "<!-- greeting -->\n<html>\n<body class=\"main\">\n  <p>hello</p>\n</body>\n</html>\n",
        "// greeting\npublic class Hello {\n    public static void main(String[] a) {\n        String s = \"hello\";\n "
        "   }\n}\n",
        "// greeting\nfunction hello() {\n    var s = \"hello\";\n    return s;\n}\n",
        "// greeting\nfunction hello($name) {\n    echo \"hello \" . $name;\n    return true;\n}\n",
        "# greeting\ndef hello(name):\n    s = 'hello'\n    return s\n",
        "# greeting\ndef hello(name)\n  s = 'hello'\n  return s\nend\n",
        "' greeting\nPrivate Sub Hello()\n    Dim s As String\n    s = \"hello\"\nEnd Sub\n",
        "' greeting\nFunction Hello(name)\n    Dim s\n    s = \"hello\"\n    Hello = s\nEnd Function\n",
    };
    for (int slot = 0; slot < kHighlighterCount; ++slot) {
        SCOPED_TRACE(HighlighterCaption(slot));
        TSynEditor editor;
        editor.resize(520, 150);
        editor.SetBytes(samples[slot]);
        editor.SetHighlighterSlot(slot);
        editor.show();
        // Styles the whole text at once, start 0 to end -1, so styles can be read without waiting
        // for painting.
        editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
        std::set<QRgb> colours;
        const long length = editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
        for (long pos = 0; pos < length; ++pos) {
            const char c = static_cast<char>(editor.SendScintilla(QsciScintillaBase::SCI_GETCHARAT, pos));
            // Spaces and line breaks are left out so that only visible characters count toward the
            // colours.
            if (c == ' ' || c == '\n') continue;
            const long style = editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, pos);
            // Styles that share a foreground colour count once, so three colours means three
            // styles that really look different.
            colours.insert(static_cast<QRgb>(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, style)));
        }
        if (slot == 0)
            EXPECT_EQ(colours.size(), 1u);
        else
            EXPECT_GE(colours.size(), 3u);  // at least comment, keyword and string apart from plain text
        // The slot is padded to two digits, so slot 7 gives highlighter_07_ and the caption; '#'
        // becomes "Sharp" and '+' becomes 'p' so the caption can be used in a file name.
        test::Shot(&editor, QStringLiteral("highlighter_%1_%2")
                                .arg(slot, 2, 10, QLatin1Char('0'))
                                .arg(QString::fromLatin1(HighlighterCaption(slot))
                                         .replace(QLatin1Char('#'), QLatin1String("Sharp"))
                                         .replace(QLatin1Char('+'), QLatin1Char('p'))));
    }
}
