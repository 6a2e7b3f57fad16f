/*
 * Maps highlighter choices and file extensions to slots, and gives an editor the highlighting of a
 * slot. ApplyHighlighter takes one of two paths. For slots 1, 4, 10, 13 and 14 it drops any lexer
 * object and drives a lexer built into Scintilla by messages, setting keyword sets, colours and
 * bold styles from a TBuiltInLexer table. For the other slots MakeLexer builds a QScintilla lexer
 * object parented to the editor, which StylePascal then recolours for the Pascal slot. The lexer
 * object the editor held before is deleted once the editor holds another.
 */
#include "ui/main/SynHighlighters.h"

#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexercsharp.h>
#include <Qsci/qscilexerfortran.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerjava.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qscilexerpython.h>
#include <Qsci/qscilexerruby.h>

#include <QColor>
#include <initializer_list>
#include <utility>

#include "base/StringOps.h"
#include "ui/main/SynEditor.h"

namespace pinlore {

namespace {

// Indexed by choice: 0 to 14 are the slots and 15 is Automatic. HighlighterCaption falls back to
// entry 0 ("Null") for any choice outside 0..15.
const char* const kCaptions[kHighlighterChoices] = {"Null",    "Asm",  "C#",       "C++",      "Cobol", "Delphi",
                                                    "Fortran", "HTML", "Java",     "JScript",  "PHP",   "Python",
                                                    "Ruby",    "VB",   "VBScript", "Automatic"};

// The extensions (lower case, with the dot) each highlighter stands for.
struct TExtensionSlot {
    const char* Extension;
    int Slot;
};
// Searched front to back by HighlighterSlotOfFile, and the first equal extension wins. The entries
// must be lower case because the file's extension is lowered before the comparison: "Main.CPP"
// gives ".cpp", which gives slot 3.
const TExtensionSlot kExtensionSlots[] = {
    {".asm", 1}, {".s", 1},   {".cs", 2},   {".c", 3},    {".cc", 3},    {".cpp", 3},    {".cxx", 3},  {".h", 3},
    {".hh", 3},  {".hpp", 3}, {".hxx", 3},  {".inl", 3},  {".cob", 4},   {".cbl", 4},    {".cpy", 4},  {".pas", 5},
    {".dpr", 5}, {".dpk", 5}, {".pp", 5},   {".inc", 5},  {".lpr", 5},   {".f", 6},      {".for", 6},  {".f77", 6},
    {".f90", 6}, {".f95", 6}, {".htm", 7},  {".html", 7}, {".xhtml", 7}, {".xml", 7},    {".java", 8}, {".js", 9},
    {".mjs", 9}, {".cjs", 9}, {".jsx", 9},  {".ts", 9},   {".php", 10},  {".phtml", 10}, {".py", 11},  {".pyw", 11},
    {".rb", 12}, {".vb", 13}, {".bas", 13}, {".frm", 13}, {".cls", 13},  {".vbs", 14}};

// Colours shared by the built-in lexer tables; kComment and kHotLight also serve StylePascal.
const QColor kComment(0x00, 0x80, 0x00);
const QColor kKeyword(0x00, 0x00, 0xD0);
const QColor kString(0x80, 0x00, 0x80);
const QColor kNumber(0x00, 0x80, 0x80);
const QColor kDirective(0x80, 0x40, 0x00);
const QColor kHotLight(0x00, 0x66, 0xCC);  // the desktop's hot-light colour

// A lexer built into Scintilla, by name, with our keyword lists and colours.
struct TBuiltInLexer {
    // Passed to SCI_SETLEXERLANGUAGE to choose the built-in lexer.
    const char* Name;
    std::initializer_list<std::pair<int, const char*>> Keywords;  // set, words (lower case)
    std::initializer_list<std::pair<int, QColor>> Colours;        // style, colour
    // Styles made bold after the colours are set. Like the numbers in Colours, they follow the
    // named lexer's own style numbering, so the same number means different things in different
    // tables.
    std::initializer_list<int> BoldStyles;
};

// The Asm table has keyword sets 0 to 4; Colours maps several style numbers to each shared colour.
const TBuiltInLexer kAsm{
    "asm",
    {{0,
      "mov movzx movsx add adc sub sbb mul imul div idiv inc dec neg push pop pusha popa call ret jmp je jne "
      "jz jnz jg jge jl jle ja jae jb jbe jc jnc cmp test and or xor not shl shr sal sar rol ror lea int nop "
      "loop rep movsb stosb lodsb cld std cli sti hlt xchg cwd cdq"},
     {1, "fld fst fstp fadd fsub fmul fdiv fcom fcomp fild fistp fldz fld1 fsqrt fabs fchs"},
     {2,
      "eax ebx ecx edx esi edi esp ebp ax bx cx dx si di sp bp al ah bl bh cl ch dl dh cs ds es fs gs ss "
      "rax rbx rcx rdx rsi rdi rsp rbp r8 r9 r10 r11 r12 r13 r14 r15"},
     {3,
      "db dw dd dq dt section segment global extern proc endp end equ org include macro endm ends "
      "assume model code data stack public times resb resw resd bits"},
     {4, "byte word dword qword ptr near far offset"}},
    {{1, kComment},
     {11, kComment},
     {15, kComment},
     {2, kNumber},
     {3, kString},
     {12, kString},
     {13, kString},
     {6, kKeyword},
     {7, kKeyword},
     {14, kKeyword},
     {8, QColor(0x80, 0x00, 0x00)},
     {9, kDirective},
     {10, kDirective}},
    {6, 9}};

const TBuiltInLexer kCobol{
    "COBOL",
    {{0,
      "identification division program-id author environment configuration input-output file-control "
      "data file working-storage linkage local-storage procedure section fd sd copy"},
     {1,
      "accept add call cancel close compute continue delete display divide else end-if end-perform evaluate "
      "exit go goback if initialize inspect merge move multiply open perform read release return rewrite "
      "search set sort start stop run string subtract unstring until varying when write to from by giving "
      "into pic picture value values occurs redefines is not and or then times thru through"},
     {2, "zero zeros zeroes space spaces high-value high-values low-value low-values quote quotes all true false"}},
    {{1, kComment},
     {2, kComment},
     {3, kComment},
     {4, kNumber},
     {5, kKeyword},
     {16, kKeyword},
     {6, kString},
     {7, kString},
     {8, kDirective},
     {9, kDirective},
     {10, QColor(0x40, 0x40, 0x40)}},
    {5, 16}};

// Keyword set 0 of both kVb and kVbScript.
const char* const kVbWords =
    "and as boolean byref byte byval call case class const currency date dim do double each else elseif empty "
    "end enum erase error exit explicit false for function get global gosub goto if implements in integer is "
    "let like long loop me mod new next not nothing null object on option optional or preserve private "
    "property public redim rem resume return select set single static step stop string sub then to true type "
    "until variant wend while with xor";

// kVb and kVbScript differ only in the lexer name they select.
const TBuiltInLexer kVb{"vb",
                        {{0, kVbWords}},
                        {{1, kComment},
                         {2, kNumber},
                         {3, kKeyword},
                         {4, kString},
                         {9, kString},
                         {5, kDirective},
                         {8, kNumber},
                         {10, kKeyword}},
                        {3}};

const TBuiltInLexer kVbScript{"vbscript",
                              {{0, kVbWords}},
                              {{1, kComment},
                               {2, kNumber},
                               {3, kKeyword},
                               {4, kString},
                               {9, kString},
                               {5, kDirective},
                               {8, kNumber},
                               {10, kKeyword}},
                              {3}};

// PHP script without an HTML frame: Scintilla's PHP styles 118 to 127.
const TBuiltInLexer kPhp{
    "phpscript",
    {{4,
      "abstract and array as break case catch class clone const continue declare default do echo else "
      "elseif empty enddeclare endfor endforeach endif endswitch endwhile extends final finally fn for "
      "foreach function global goto if implements include include_once instanceof interface isset list "
      "match namespace new null or print private protected public readonly require require_once return "
      "static switch throw trait true false try unset use var while xor yield"}},
    {{124, kComment},
     {125, kComment},
     {119, kString},
     {120, kString},
     {126, kString},
     {121, kKeyword},
     {122, kNumber},
     {123, QColor(0x80, 0x00, 0x00)},
     {127, QColor(0x40, 0x40, 0x40)}},
    {121}};

// Calls setLexer(nullptr) first so that no QScintilla lexer object keeps driving the styles. Then
// it selects the lexer by name and applies keyword sets, foreground colours and bold styles, in
// that order.
void ApplyBuiltIn(TSynEditor* editor, const TBuiltInLexer& lexer, const QFont& font) {
    editor->setLexer(nullptr);
    editor->SendScintilla(QsciScintillaBase::SCI_SETLEXERLANGUAGE, 0UL, lexer.Name);
    for (const auto& [set, words] : lexer.Keywords)
        editor->SendScintilla(QsciScintillaBase::SCI_SETKEYWORDS, static_cast<unsigned long>(set), words);
    for (const auto& [style, colour] : lexer.Colours)
        editor->SendScintilla(QsciScintillaBase::SCI_STYLESETFORE, static_cast<unsigned long>(style), colour);
    for (int style : lexer.BoldStyles) editor->SendScintilla(QsciScintillaBase::SCI_STYLESETBOLD, style, 1L);
    (void)font;  // every style got the editor's font when the lexer was removed
    // The text is styled where it is shown, when it is shown.
}

// Returns a new lexer parented to parent for slots 2, 3, 5, 6, 7, 8, 9, 11 and 12. It returns
// nullptr for slot 0, for the built-in slots and for anything outside the table; ApplyHighlighter
// treats nullptr as plain text.
QsciLexer* MakeLexer(int slot, QObject* parent) {
    switch (slot) {
        case 2:
            return new QsciLexerCSharp(parent);
        case 3:
            return new QsciLexerCPP(parent);
        case 5:
            return new QsciLexerPascal(parent);
        case 6:
            return new QsciLexerFortran(parent);
        case 7:
            return new QsciLexerHTML(parent);
        case 8:
            return new QsciLexerJava(parent);
        case 9:
            return new QsciLexerJavaScript(parent);
        case 11:
            return new QsciLexerPython(parent);
        case 12:
            return new QsciLexerRuby(parent);
        default:
            return nullptr;
    }
}

// Pascal as the pages have always shown it: comments green, assembler and
// character literals in the hot-light colour, every other token black.
void StylePascal(QsciLexer* lexer, const QFont& font) {
    // Styles 0 to 14 are first set to black, so only the comment styles, Asm and Character keep a
    // colour of their own.
    for (int style = 0; style <= 14; ++style) lexer->setColor(Qt::black, style);
    for (int style : {QsciLexerPascal::Comment, QsciLexerPascal::CommentParenthesis, QsciLexerPascal::CommentLine})
        lexer->setColor(kComment, style);
    lexer->setColor(kHotLight, QsciLexerPascal::Asm);
    lexer->setColor(kHotLight, QsciLexerPascal::Character);
    // The bold font is a copy, so only the Keyword style is bold and the other styles keep the
    // font as given.
    QFont bold(font);
    bold.setBold(true);
    lexer->setFont(bold, QsciLexerPascal::Keyword);
}

}  // namespace

// Any choice outside 0..kHighlighterChoices-1 gets the "Null" caption.
const char* HighlighterCaption(int choice) {
    return choice >= 0 && choice < kHighlighterChoices ? kCaptions[choice] : kCaptions[0];
}

int HighlighterSlotOfFile(const std::string& fileName) {
    // Only ASCII letters are lowered, so "Unit1.PAS" gives ".pas", which gives slot 5. An
    // extension with no entry in the table falls through to 0.
    const std::string ext = AsciiLowerCase(ExtractFileExt(fileName));
    for (const TExtensionSlot& e : kExtensionSlots)
        if (ext == e.Extension) return e.Slot;
    return 0;
}

int HighlighterSlotFor(int choice, const std::string& fileName) {
    // Automatic resolves through the file name. Any other choice outside 0..14 becomes plain text;
    // for example, choice 20 gives 0.
    if (choice == kAutomaticHighlighter) return HighlighterSlotOfFile(fileName);
    return choice >= 0 && choice < kHighlighterCount ? choice : 0;
}

void ApplyHighlighter(TSynEditor* editor, int slot, const QFont& font) {
    // The old lexer is remembered before the switch so that it can be freed once the editor holds
    // its replacement.
    QsciLexer* old = editor->lexer();
    switch (slot) {
        case 1:
            ApplyBuiltIn(editor, kAsm, font);
            break;
        case 4:
            ApplyBuiltIn(editor, kCobol, font);
            break;
        case 10:
            ApplyBuiltIn(editor, kPhp, font);
            break;
        case 13:
            ApplyBuiltIn(editor, kVb, font);
            break;
        case 14:
            ApplyBuiltIn(editor, kVbScript, font);
            break;
        default:
            // Reached for slot 0, for the slots with QScintilla lexer classes and for slots
            // outside the table.
            if (QsciLexer* lexer = MakeLexer(slot, editor)) {
                // The font goes to every style (-1) before StylePascal runs, so that StylePascal's
                // bold Keyword font overrides it for that style alone.
                lexer->setDefaultFont(font);
                lexer->setFont(font, -1);
                if (slot == kPascalSlot) StylePascal(lexer, font);
                // The lexer is handed over only after its fonts and colours are set.
                editor->setLexer(lexer);
            } else {
                // Plain text: no lexer object at all.
                editor->setLexer(nullptr);
            }
    }
    // The old lexer is freed only when the editor no longer holds it, and the deletion is deferred
    // to the event loop.
    if (old && old != editor->lexer()) old->deleteLater();
}

}  // namespace pinlore
