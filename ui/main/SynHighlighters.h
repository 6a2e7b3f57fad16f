#pragma once
// The fifteen highlighters of the editor pages, by slot of the highlighter
// table: 0 plain text, 1 Asm, 2 C#, 3 C++, 4 Cobol, 5 Delphi, 6 Fortran,
// 7 HTML, 8 Java, 9 JScript, 10 PHP, 11 Python, 12 Ruby, 13 VB, 14 VBScript.
// Most are QScintilla's lexer classes; Asm, Cobol, VB, VBScript and PHP use
// the lexers built into Scintilla with our own keywords and colours.
//
// After them comes one more choice, Automatic: each page gets the
// highlighter of its file's extension.
#include <QFont>
#include <string>

namespace pinlore {

class TSynEditor;

inline constexpr int kHighlighterCount = 15;
inline constexpr int kPascalSlot = 5;
inline constexpr int kCppSlot = 3;
inline constexpr int kAutomaticHighlighter = kHighlighterCount;  // the choice after the fifteen
inline constexpr int kHighlighterChoices = kHighlighterCount + 1;

// The choice's caption in the highlighter menu ("Null", "Asm", ...,
// "Automatic").
const char* HighlighterCaption(int choice);

// The slot of the highlighter for the file, by its extension (letter case
// ignored); 0 (plain text) for an extension none stands for.
int HighlighterSlotOfFile(const std::string& fileName);
// The slot a page of the file gets under the choice: the choice itself, or
// under Automatic the file's.
int HighlighterSlotFor(int choice, const std::string& fileName);

// Gives the editor the slot's highlighter drawn in the font; a slot outside
// the table gives plain text. The editor owns the lexer object it gets.
void ApplyHighlighter(TSynEditor* editor, int slot, const QFont& font);

}  // namespace pinlore
