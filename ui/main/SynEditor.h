#pragma once
// The editor of one page: QScintilla holding the file's bytes as they are,
// with the page's document name, read state and bookmarks 0-9. A page is
// modified while its text differs from the text it last read or wrote.
#include <Qsci/qsciscintilla.h>

#include <QFont>
#include <QKeySequence>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "service/PageFile.h"

class QKeyEvent;
class QTimer;
class QMenu;

namespace pinlore {

class TIniFile;

// The platform's fixed-width font family: the editor's by default, so that
// columns line up and the right edge stands at its column.
QString FixedFontFamily();

// The editor settings kept in [Setup Editor] under our own keys. A font the
// system does not have reads as the fixed-width one.
struct TEditorSettings {
    QString FontName = FixedFontFamily();
    int FontPixels = 13;
    QString GutterFontName = FixedFontFamily();
    int GutterFontPixels = 13;
    int TabWidth = 8;
    bool GutterVisible = true;
    bool LineNumbers = true;
    int RightEdge = 80;  // 0: no right edge
    bool WordWrap = false;

    static TEditorSettings Read(const TIniFile& ini);
    void Write(TIniFile& ini) const;
};
inline constexpr const char* kEditorSection = "Setup Editor";

class TSynEditor : public QsciScintilla {
    Q_OBJECT
public:
    static constexpr int kActiveLineMarker = 10;  // bookmarks are 0 to 9
    static constexpr int kMarkerLineMarker = 11;  // the glyph beside a marker line
    static constexpr int kHiddenLineMarker = 12;  // unseen: the line after the hidden read marker line

    explicit TSynEditor(QWidget* parent = nullptr);

    // The page's identity: the file's full path.
    std::string DocumentName;
    // The page's read state: 1 when the file carries a true read marker.
    int Tag = 0;
    // The break the file was read with; new lines typed get it too.
    std::string LineBreak = "\n";
    // The file as the page last read or wrote it: a save writes over this
    // version only, and a file that is no longer it was changed by someone
    // else.
    TFileVersion Version;

    // The whole text as bytes (NULs kept), and replacing it. SetBytes clears
    // the undo history; it neither sets nor clears the modified flag.
    std::string Bytes() const;
    // The same, read in place: valid until the text changes.
    std::string_view Text() const;
    void SetBytes(std::string_view bytes);
    // The text the page stands for: the bytes, and the file's break at the
    // end when the text set last ended with a break and now ends without
    // one. The empty line after a file's last break is where one types the
    // next line; what is typed there keeps the file ending with its break,
    // as in any desktop editor. A text that ended without a break (or was
    // empty) is given as it is.
    std::string PageText() const;
    // Whether PageText is the editor's text as it stands (Text()).
    bool PageTextIsText() const;

    // Whether the text differs from the one set or saved last (undo back to
    // it clears the mark), or SetModified(true) said so.
    bool Modified() const;
    void SetModified(bool on);

    // The page hides its file's read marker line, which stands in the file
    // before the page's line `line` (0-based; -1: the file has none). The
    // line numbers shown are the file's own, which count it; the place
    // follows the edits above it.
    void SetHiddenLine(int line);
    // The line of the file (0-based) a line of the page is, and the line of
    // the page a line of the file is (-1 for the hidden line).
    int FileLine(int pageLine) const;
    int PageLine(int fileLine) const;

    int CaretLine() const;  // 0-based
    int LineCount() const;
    int TopLine() const;  // 0-based first visible line
    // Caret to the line (0-based, column kept where the line allows), which
    // becomes the top visible line.
    void GoToLine(int line);
    // Inserts a line with the file's break above the line (0-based).
    void InsertLineAbove(int line, std::string_view text);
    // Makes the text `text` by changing only the lines that differ from it,
    // as one step of the undo history (what came before stays undoable). The
    // caret and the top visible line stay with the text they were at; a caret
    // at the start of inserted lines stays on its own line, below them.
    // Neither sets nor clears the modified flag. False when the editor could
    // not hold the bytes as they are (then it holds what it could).
    bool TakeText(std::string_view text);
    // TakeText for a text in pieces (they may be the editor's own bytes).
    bool TakePieces(const std::vector<std::string_view>& pieces);

    // Marker lines carry a glyph in their own margin; resting the mouse on it
    // shows the marker's title. The glyphs follow every change of the text.
    bool HasMarkerGlyph(int line) const;
    // The lines that carry the glyph, in order.
    std::vector<int> MarkerGlyphLines() const;
    // The title of the marker on the line; empty when the line holds none.
    QString MarkerTitleOfLine(int line) const;
    // Where the line's glyph is drawn, in viewport coordinates; empty when
    // the margin is hidden.
    QRect MarkerGlyphRect(int line) const;

    void ToggleBookmark(int number);
    bool GotoBookmark(int number);
    int BookmarkLine(int number) const;  // -1 when not set

    // The bookmark keys: Ctrl+Shift+digit toggles that bookmark on the caret
    // line, Ctrl+digit goes to it. The digit is found by the key of the
    // digit row whatever the layout makes of it ('#' for Ctrl+Shift+3 on a
    // US layout, '&' for Ctrl+1 on a French one): by its scan code where the
    // events carry the keyboard's (scanCodes), else by the key, a digit or a
    // US layout's shifted digit. No digit is ever typed by them.
    struct TBookmarkKey {
        int Number = -1;  // 0-9; -1: not a bookmark key
        bool Toggle = false;
        bool operator==(const TBookmarkKey&) const = default;
    };
    static TBookmarkKey BookmarkKeyOf(const QKeyEvent* event, bool scanCodes);
    // Whether this platform's key events carry the keyboard's scan codes.
    static bool KeyboardScanCodes();

    // The glyph of the caret line (the main window's img1 picture).
    void SetActiveLineGlyph(const QPixmap& glyph);
    void ApplySettings(const TEditorSettings& settings);
    // 0 plain text ... 14 VBScript (the highlighter table's slots).
    void SetHighlighterSlot(int slot);
    int HighlighterSlot() const { return Slot_; }

    void SetPopupMenu(QMenu* menu) { Popup_ = menu; }

    // The keys of the window's commands: the editor's own key map lets go of
    // each of them, so that the command the menus show for a key is what the
    // key does while the editor has the focus (Ctrl+D lists the file's
    // markers instead of doubling the line). Keys of several chords are
    // passed over.
    void LeaveKeys(const QList<QKeySequence>& keys);

    // What an input method is told of the text around the caret: the caret's
    // line (QScintilla gives the whole paragraph, which in a text without
    // blank lines is all of it, copied for every key typed).
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    // Ctrl+Enter (Return or keypad Enter, other modifiers allowed).
    void CtrlEnterPressed();
    // Modified() became true or false.
    void ModifiedChanged(bool modified);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // QScintilla resets the styles of an editor without a lexer object when
    // it is shown or its font or palette changes: the built-in lexers' styles
    // are put back then.
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ShowActiveLine();
    // Puts the marker glyph on the marker lines among lines first..last and
    // takes it from the others.
    void UpdateMarkerGlyphs(int first, int last);
    // A change about to be made (Scintilla's notice before it), and the
    // glyphs and the number margin brought up to date once it is made.
    void TextModifying(int position, int type, int length);
    void TextChanged() const;
    bool ShowGlyphTip(const QPoint& at, const QPoint& globalAt);
    // The line-number margin as wide as the page's largest line number needs.
    void SizeNumberMargin();
    // The page line before which the hidden line stands; -1: none.
    int HiddenLine() const;
    // The file's numbers of the lines in view, while a line is hidden.
    void ShowFileNumbers();
    // Emits ModifiedChanged when Modified() is no longer what was told.
    void NoteModified();
    // Lines shown far beyond the styled text are styled at once from a little
    // above them; the text before them is styled afterwards in pieces while
    // the window is idle (StyleLater, StyleSome).
    void StyleLater(int line);
    void StyleSome();
    QTimer* StyleTimer_ = nullptr;
    long StyleFrom_ = 0;  // the part left to style in pieces
    long StyleTo_ = 0;
    bool Pending_ = false;   // a change is made whose lines were not looked at
    long PendingFrom_ = 0;   // its first position
    long PendingAfter_ = 0;  // the length of the text after it
    bool Marked_ = false;    // modified by SetModified(true), whatever the text
    bool ShownModified_ = false;
    bool EndsWithBreak_ = false;  // the text set last ended with a line break
    int Slot_ = 0;
    int ActiveLineMarkerHandle_ = -1;
    int HiddenLineHandle_ = -1;
    TEditorSettings Settings_;
    QString NumberMarginSample_;  // the text the number margin was sized for
    QMenu* Popup_ = nullptr;
};

}  // namespace pinlore
