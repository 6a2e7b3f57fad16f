#include "ui/main/SynEditor.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cstring>

#include "base/IniFile.h"
#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"
#include "ui/main/SynHighlighters.h"
#include "ui/main/TextSpans.h"

namespace pinlore {

namespace {
// Margins: 0 line numbers, 1 bookmarks, 2 the caret line's glyph, 3 the
// glyph of marker lines.
constexpr int kNumberMargin = 0;
constexpr int kGlyphMargin = 1;
constexpr int kActiveMargin = 2;
constexpr int kMarkerMargin = 3;
constexpr int kMarkerMarginWidth = 16;

// The glyph of a marker line: a pin with a red head.
QPixmap MarkerLineGlyph() {
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.6));
    p.drawLine(QPointF(6.0, 8.0), QPointF(2.0, 13.0));
    p.setPen(QColor(0x80, 0x10, 0x10));
    p.setBrush(QColor(0xD8, 0x30, 0x30));
    p.drawEllipse(QRectF(4.5, 0.5, 9, 9));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xB0, 0xB0));
    p.drawEllipse(QRectF(6.5, 2.5, 3, 3));
    return pm;
}

// The glyph of bookmark n: its digit on a small blue plate.
QPixmap BookmarkGlyph(int number) {
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x20, 0x50, 0xB0));
    p.setPen(QColor(0x10, 0x30, 0x70));
    p.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 3, 3);
    QFont f(QStringLiteral("Sans"));
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 14, 14), Qt::AlignCenter, QString::number(number));
    return pm;
}

// The editor takes point sizes only: pixels at the usual 96 per inch.
QFont EditorFont(const QString& name, int pixels) {
    QFont font(name);
    font.setPointSizeF(pixels * 72.0 / 96.0);
    return font;
}

bool ReadBool(const TIniFile& ini, const char* key, bool def) { return ini.ReadBool(kEditorSection, key, def); }

bool IsLineBreakByte(char c) { return c == '\n' || c == '\r'; }

// The accessible of an editor while no assistive technology listens: a plain
// editable widget. QScintilla's own, made even then, counts the characters
// from the start of the text to the caret at every update of the view (a good
// part of a second in a text of millions of lines); it is made when an
// assistive technology is active, which reads the text through it.
QAccessibleInterface* EditorAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String(TSynEditor::staticMetaObject.className()) || QAccessible::isActive()) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::EditableText);
}

// The XKB key codes (evdev code + 8) of the digit row 1..9, 0: the same on
// every layout.
constexpr quint32 kScanCodeOfDigit1 = 10;
constexpr quint32 kScanCodeOfDigit0 = 19;

// The digits a US layout gives with Shift: !@#$%^&*() over 1..9, 0.
int UsShiftedDigit(int key) {
    switch (key) {
        case Qt::Key_Exclam:
            return 1;
        case Qt::Key_At:
            return 2;
        case Qt::Key_NumberSign:
            return 3;
        case Qt::Key_Dollar:
            return 4;
        case Qt::Key_Percent:
            return 5;
        case Qt::Key_AsciiCircum:
            return 6;
        case Qt::Key_Ampersand:
            return 7;
        case Qt::Key_Asterisk:
            return 8;
        case Qt::Key_ParenLeft:
            return 9;
        case Qt::Key_ParenRight:
            return 0;
        default:
            return -1;
    }
}
}  // namespace

QString FixedFontFamily() { return QFontDatabase::systemFont(QFontDatabase::FixedFont).family(); }

TEditorSettings TEditorSettings::Read(const TIniFile& ini) {
    TEditorSettings s;
    auto text = [&](const char* key, const QString& def) {
        const std::string v = ini.ReadString(kEditorSection, key, "");
        return v.empty() ? def : QString::fromStdString(v);
    };
    auto font = [&](const char* key, const QString& def) {
        const QString name = text(key, def);
        return QFontDatabase::hasFamily(name) ? name : def;
    };
    auto number = [&](const char* key, int def, int low, int high) {
        const long long v = ini.ReadInteger(kEditorSection, key, def);
        return v >= low && v <= high ? static_cast<int>(v) : def;
    };
    s.FontName = font("FontName", s.FontName);
    s.FontPixels = number("FontSize", s.FontPixels, 4, 96);
    s.GutterFontName = font("GutterFontName", s.GutterFontName);
    s.GutterFontPixels = number("GutterFontSize", s.GutterFontPixels, 4, 96);
    s.TabWidth = number("TabWidth", s.TabWidth, 1, 32);
    s.GutterVisible = ReadBool(ini, "GutterVisible", s.GutterVisible);
    s.LineNumbers = ReadBool(ini, "LineNumbers", s.LineNumbers);
    s.RightEdge = number("RightEdge", s.RightEdge, 0, 1000);
    s.WordWrap = ReadBool(ini, "WordWrap", s.WordWrap);
    return s;
}

void TEditorSettings::Write(TIniFile& ini) const {
    ini.WriteString(kEditorSection, "FontName", FontName.toStdString());
    ini.WriteInteger(kEditorSection, "FontSize", FontPixels);
    ini.WriteString(kEditorSection, "GutterFontName", GutterFontName.toStdString());
    ini.WriteInteger(kEditorSection, "GutterFontSize", GutterFontPixels);
    ini.WriteInteger(kEditorSection, "TabWidth", TabWidth);
    ini.WriteBool(kEditorSection, "GutterVisible", GutterVisible);
    ini.WriteBool(kEditorSection, "LineNumbers", LineNumbers);
    ini.WriteInteger(kEditorSection, "RightEdge", RightEdge);
    ini.WriteBool(kEditorSection, "WordWrap", WordWrap);
}

TSynEditor::TSynEditor(QWidget* parent) : QsciScintilla(parent) {
    // After QScintilla's (made by the first editor): asked first.
    static const bool accessible = (QAccessible::installFactory(EditorAccessible), true);
    (void)accessible;
    setUtf8(true);  // bytes that are not UTF-8 are held as they are
    setCaretLineVisible(true);
    setCaretLineBackgroundColor(Qt::yellow);
    SendScintilla(SCI_SETCARETLINEVISIBLEALWAYS, 1L);
    setCaretWidth(1);
    setOverwriteMode(false);
    setEdgeColor(QColor(0xC0, 0xC0, 0xC0));
    setEdgeMode(QsciScintilla::EdgeLine);
    setMarginType(kNumberMargin, QsciScintilla::NumberMargin);
    setMarginType(kGlyphMargin, QsciScintilla::SymbolMargin);
    setMarginWidth(kGlyphMargin, 18);
    setMarginMarkerMask(kNumberMargin, 0);
    setMarginMarkerMask(kGlyphMargin, (1 << kActiveLineMarker) - 1);
    setMarginType(kActiveMargin, QsciScintilla::SymbolMargin);
    setMarginMarkerMask(kActiveMargin, 1 << kActiveLineMarker);
    setMarginWidth(kActiveMargin, 16);
    setMarginType(kMarkerMargin, QsciScintilla::SymbolMargin);
    setMarginMarkerMask(kMarkerMargin, 1 << kMarkerLineMarker);
    setMarginWidth(kMarkerMargin, kMarkerMarginWidth);
    markerDefine(MarkerLineGlyph(), kMarkerLineMarker);
    for (int n = 0; n < 10; ++n) markerDefine(BookmarkGlyph(n), n);
    markerDefine(QsciScintilla::RightArrow, kActiveLineMarker);
    markerDefine(QsciScintilla::Invisible, kHiddenLineMarker);
    setMarkerBackgroundColor(QColor(0x00, 0x00, 0x80), kActiveLineMarker);
    connect(this, &QsciScintilla::cursorPositionChanged, this, [this] { ShowActiveLine(); });
    // A caret moved without a change of position as QScintilla counts it
    // (a text set anew, the caret put back where it was) still moves the glyph.
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) {
        ShowActiveLine();
        ShowFileNumbers();
    });
    connect(this, &QsciScintilla::modificationChanged, this, [this] { NoteModified(); });
    // A change of the text is told before it is made, never after: the
    // notice after a change makes QScintilla count the characters from the
    // start of the text to the change and copy the changed text into wide
    // characters, which on a text of millions of lines takes a good part of
    // a second for every key typed. The lines a change touched are looked at
    // once it is made (TextChanged).
    // (A notice is sent when any bit of its kind is in the mask, the bits
    // saying who made the change included.)
    SendScintilla(SCI_SETMODEVENTMASK,
                  static_cast<long>(SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE | SC_MOD_CHANGEFOLD));
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
                TextModifying(position, type, length);
            });
    viewport()->installEventFilter(this);
    ApplySettings(Settings_);
}

std::string TSynEditor::Bytes() const { return std::string(Text()); }

std::string_view TSynEditor::Text() const {
    const auto length = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
    if (length == 0) return {};
    return {reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER)), length};
}

bool TSynEditor::PageTextIsText() const {
    const std::string_view text = Text();
    return !(EndsWithBreak_ && !text.empty() && !IsLineBreakByte(text.back()));
}

std::string TSynEditor::PageText() const {
    std::string text = Bytes();
    if (EndsWithBreak_ && !text.empty() && !IsLineBreakByte(text.back()))
        text += LineBreak.empty() ? std::string("\n") : LineBreak;
    return text;
}

void TSynEditor::SetBytes(std::string_view bytes) {
    EndsWithBreak_ = !bytes.empty() && IsLineBreakByte(bytes.back());
    const bool wasModified = isModified();
    const bool readOnly = isReadOnly();
    setReadOnly(false);
    // The whole text goes without a notice of the change: the lines it
    // touched are all looked at below.
    const long eventMask = SendScintilla(SCI_GETMODEVENTMASK);
    SendScintilla(SCI_SETMODEVENTMASK, 0L);
    SendScintilla(SCI_CLEARALL);
    // Room for the text and for what is put into it later: a line put into
    // a text held without room copies all of it into a new buffer.
    SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(bytes.size() + bytes.size() / 64 + (64 << 10)));
    // With a length, so that NUL bytes are kept.
    if (!bytes.empty()) SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()), bytes.data());
    SendScintilla(SCI_SETMODEVENTMASK, eventMask);
    Pending_ = false;
    if (StyleTimer_) StyleTimer_->stop();
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETSAVEPOINT);
    setReadOnly(readOnly);
    SetHiddenLine(-1);  // (its marker went with the old text)
    UpdateMarkerGlyphs(0, std::max(LineCount() - 1, 0));
    if (wasModified) Marked_ = true;
    setEolMode(LineBreak == "\r\n" ? EolWindows : LineBreak == "\r" ? EolMac : EolUnix);
    ShowActiveLine();
    NoteModified();
}

bool TSynEditor::Modified() const { return Marked_ || isModified(); }

void TSynEditor::SetModified(bool on) {
    Marked_ = on;
    if (!on) setModified(false);
    NoteModified();
}

void TSynEditor::NoteModified() {
    const bool now = Modified();
    if (now == ShownModified_) return;
    ShownModified_ = now;
    emit ModifiedChanged(now);
}

void TSynEditor::SetHiddenLine(int line) {
    markerDeleteAll(kHiddenLineMarker);
    HiddenLineHandle_ = -1;
    // A line hidden after the page's last line changes no number.
    if (line >= 0 && line < LineCount() &&
        SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)) < SendScintilla(SCI_GETLENGTH))
        HiddenLineHandle_ = markerAdd(line, kHiddenLineMarker);
    SendScintilla(SCI_MARGINTEXTCLEARALL);
    setMarginType(kNumberMargin, HiddenLineHandle_ >= 0 ? TextMarginRightJustified : NumberMargin);
    NumberMarginSample_.clear();
    SizeNumberMargin();
    ShowFileNumbers();
}

int TSynEditor::HiddenLine() const {
    return HiddenLineHandle_ < 0 ? -1 : const_cast<TSynEditor*>(this)->markerLine(HiddenLineHandle_);
}

int TSynEditor::FileLine(int pageLine) const {
    const int hidden = HiddenLine();
    return hidden >= 0 && pageLine >= hidden ? pageLine + 1 : pageLine;
}

int TSynEditor::PageLine(int fileLine) const {
    const int hidden = HiddenLine();
    if (hidden < 0 || fileLine < hidden) return fileLine;
    return fileLine == hidden ? -1 : fileLine - 1;
}

void TSynEditor::ShowFileNumbers() {
    if (HiddenLineHandle_ < 0 || marginWidth(kNumberMargin) == 0) return;
    // The lines in view and a screen more below: the numbers of lines
    // scrolled to are set as they come into view.
    const long shown = SendScintilla(SCI_LINESONSCREEN);
    const long first = SendScintilla(SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(firstVisibleLine()));
    const long last = std::min<long>(first + 2 * shown + 2, LineCount() - 1);
    for (long line = first; line <= last; ++line) {
        const QByteArray number = QByteArray::number(FileLine(static_cast<int>(line)) + 1);
        const long size =
            SendScintilla(SCI_MARGINGETTEXT, static_cast<unsigned long>(line), static_cast<void*>(nullptr));
        QByteArray now(static_cast<int>(std::max(size, 0L)) + 1, '\0');
        if (size > 0)
            SendScintilla(SCI_MARGINGETTEXT, static_cast<unsigned long>(line), static_cast<void*>(now.data()));
        now.truncate(static_cast<int>(std::max(size, 0L)));
        if (now == number) continue;
        SendScintilla(SCI_MARGINSETTEXT, static_cast<unsigned long>(line), number.constData());
        SendScintilla(SCI_MARGINSETSTYLE, static_cast<unsigned long>(line), static_cast<long>(STYLE_LINENUMBER));
    }
}

int TSynEditor::CaretLine() const {
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    return line;
}

int TSynEditor::LineCount() const { return lines(); }

int TSynEditor::TopLine() const { return firstVisibleLine(); }

void TSynEditor::GoToLine(int line) {
    int caretLine = 0, column = 0;
    getCursorPosition(&caretLine, &column);
    const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, line);
    const long lineEnd = SendScintilla(SCI_GETLINEENDPOSITION, line);
    const long column0 = SendScintilla(SCI_FINDCOLUMN, line, static_cast<long>(column));
    StyleLater(line);
    SendScintilla(SCI_GOTOPOS, std::min(std::max(column0, lineStart), lineEnd));
    setFirstVisibleLine(line);
    ShowActiveLine();
}

namespace {
constexpr long kStyleAtOnceBytes = 1L << 20;  // styled before a view at once
constexpr long kStylePieceBytes = 256L << 10;
constexpr int kStyleLinesAbove = 100;
}  // namespace

void TSynEditor::StyleLater(int line) {
    const long lexer = SendScintilla(SCI_GETLEXER);
    if (lexer == SCLEX_CONTAINER || lexer == SCLEX_NULL) return;
    const long at =
        SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(std::max(line - kStyleLinesAbove, 0)));
    const long styled = SendScintilla(SCI_GETENDSTYLED);
    if (at - styled < kStyleAtOnceBytes) return;
    // The lexer starts there as at the start of a line of code: the few lines
    // inside a comment or string that began above may show wrong until the
    // pieces before them are styled.
    SendScintilla(SCI_STARTSTYLING, static_cast<unsigned long>(at), 0L);
    StyleFrom_ = StyleTimer_ && StyleTimer_->isActive() ? std::min(StyleFrom_, styled) : styled;
    StyleTo_ = at;
    if (!StyleTimer_) {
        StyleTimer_ = new QTimer(this);
        StyleTimer_->setInterval(0);
        connect(StyleTimer_, &QTimer::timeout, this, [this] { StyleSome(); });
    }
    StyleTimer_->start();
}

void TSynEditor::StyleSome() {
    const long styled = SendScintilla(SCI_GETENDSTYLED);
    // A change before the part left made Scintilla style from there itself.
    if (StyleFrom_ >= StyleTo_ || styled <= StyleFrom_) {
        StyleTimer_->stop();
        return;
    }
    const long to = std::min(StyleFrom_ + kStylePieceBytes, StyleTo_);
    SendScintilla(SCI_COLOURISE, static_cast<unsigned long>(StyleFrom_), to);
    StyleFrom_ = to;
    if (StyleFrom_ >= StyleTo_) {
        // The lines styled from a guessed start, once more from the right one.
        SendScintilla(SCI_COLOURISE, static_cast<unsigned long>(StyleTo_), std::max(styled, StyleTo_));
        StyleTimer_->stop();
    }
    SendScintilla(SCI_STARTSTYLING, static_cast<unsigned long>(std::max(styled, to)), 0L);
}

void TSynEditor::InsertLineAbove(int line, std::string_view text) {
    std::string bytes(text);
    bytes += LineBreak.empty() ? std::string("\n") : LineBreak;
    const long pos = SendScintilla(SCI_POSITIONFROMLINE, line);
    SendScintilla(SCI_INSERTTEXT, static_cast<unsigned long>(pos), bytes.c_str());
}

bool TSynEditor::TakeText(std::string_view text) { return TakePieces({text}); }

bool TSynEditor::TakePieces(const std::vector<std::string_view>& pieces) {
    const TSpans now = TSpans::OfEditor(*this);
    const TSpans text(pieces);
    // The lines the two texts share at their start and at their end stay as
    // they are, with their bookmarks and glyphs.
    std::size_t from = TSpans::SameStart(now, text);
    auto splitsBreak = [&](std::size_t at) {
        return now.At(at - 1) == '\r' &&
               ((at < now.Size() && now.At(at) == '\n') || (at < text.Size() && text.At(at) == '\n'));
    };
    while (from > 0 && ((now.At(from - 1) != '\n' && now.At(from - 1) != '\r') || splitsBreak(from))) --from;
    const std::size_t same = TSpans::SameEnd(now, text, std::min(now.Size(), text.Size()) - from);
    const std::size_t nowEnd = now.Size() - same;
    const std::size_t textEnd = text.Size() - same;
    EndsWithBreak_ = text.Size() > 0 && IsLineBreakByte(text.At(text.Size() - 1));
    if (from == nowEnd && from == textEnd) return true;
    // Copied before the editor changes: the pieces may be the editor's own
    // bytes.
    const std::string put = text.Copy(from, textEnd);

    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    const long anchor = SendScintilla(SCI_GETANCHOR);
    const int top = TopLine();
    const int linesBefore = LineCount();
    const int firstChanged = static_cast<int>(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(from)));
    const bool readOnly = isReadOnly();
    setReadOnly(false);
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_SETTARGETRANGE, static_cast<unsigned long>(from), static_cast<long>(nowEnd));
    SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(put.size()), put.data());
    SendScintilla(SCI_ENDUNDOACTION);
    setReadOnly(readOnly);
    // Lines put in above the caret's line push it down with its text.
    if (from == nowEnd) {
        const long inserted = static_cast<long>(put.size());
        if (caret == static_cast<long>(from)) SendScintilla(SCI_SETCURRENTPOS, caret + inserted);
        if (anchor == static_cast<long>(from)) SendScintilla(SCI_SETANCHOR, anchor + inserted);
    }
    if (firstChanged < top)
        setFirstVisibleLine(std::max(top + LineCount() - linesBefore, firstChanged));
    else
        setFirstVisibleLine(top);
    ShowActiveLine();

    // The editor holds the bytes put in as they are.
    if (static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH)) != text.Size()) return false;
    return std::string_view(reinterpret_cast<const char*>(SendScintilla(
                                SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), static_cast<long>(put.size()))),
                            put.size()) == put;
}

void TSynEditor::TextModifying(int position, int type, int length) {
    if (!(type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE))) return;
    StyleTo_ = std::min<long>(StyleTo_, position);
    // The changed part runs from the first position changed to the text that
    // follows the last change, counted from the end (edits before it do not
    // move it).
    const long size = SendScintilla(SCI_GETLENGTH);
    const long after = (type & SC_MOD_BEFOREINSERT) ? size - position : size - position - length;
    if (!Pending_) {
        Pending_ = true;
        PendingFrom_ = position;
        PendingAfter_ = after;
        // Once the change is made and the events of the moment are handled.
        QTimer::singleShot(0, this, [this] { TextChanged(); });
    } else {
        PendingFrom_ = std::min<long>(PendingFrom_, position);
        PendingAfter_ = std::min<long>(PendingAfter_, after);
    }
}

void TSynEditor::TextChanged() const {
    if (!Pending_) return;
    auto* self = const_cast<TSynEditor*>(this);
    self->Pending_ = false;
    const long size = SendScintilla(SCI_GETLENGTH);
    const long from = std::clamp<long>(PendingFrom_, 0, size);
    const long to = std::clamp<long>(size - PendingAfter_, from, size);
    self->UpdateMarkerGlyphs(static_cast<int>(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(from))),
                             static_cast<int>(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(to))));
    self->SizeNumberMargin();
    self->ShowFileNumbers();
}

void TSynEditor::UpdateMarkerGlyphs(int first, int last) {
    // A line may hold the glyph more than once: the glyphs of deleted lines
    // join the line above (a text replaced over several marker lines), and
    // each delete takes one away.
    const unsigned mask = 1u << kMarkerLineMarker;
    for (int line = markerFindNext(first, mask); line >= 0 && line <= last; line = markerFindNext(line, mask))
        markerDelete(line, kMarkerLineMarker);
    const long from = SendScintilla(SCI_POSITIONFROMLINE, first);
    const long to = SendScintilla(SCI_GETLINEENDPOSITION, last);
    if (from < 0 || to <= from) return;
    // Only lines holding the marker's opening tag are read.
    static const std::string tag = TTextSourceFileOperation::OpenTag(kMarkerTag);
    const std::string_view range(
        reinterpret_cast<const char*>(SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), to - from)),
        static_cast<std::size_t>(to - from));
    for (std::size_t at = range.find(tag); at != std::string_view::npos;) {
        const long pos = from + static_cast<long>(at);
        const int line = static_cast<int>(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos)));
        const long lineStart = std::max(SendScintilla(SCI_POSITIONFROMLINE, line), from);
        const long lineEnd = std::min(SendScintilla(SCI_GETLINEENDPOSITION, line), to);
        if (TTextSourceFileOperation::IsMarkerLine(range.substr(static_cast<std::size_t>(lineStart - from),
                                                                static_cast<std::size_t>(lineEnd - lineStart))))
            markerAdd(line, kMarkerLineMarker);
        at = range.find(tag, static_cast<std::size_t>(lineEnd - from));
    }
}

bool TSynEditor::HasMarkerGlyph(int line) const {
    TextChanged();
    return line >= 0 && (const_cast<TSynEditor*>(this)->markersAtLine(line) & (1u << kMarkerLineMarker)) != 0;
}

std::vector<int> TSynEditor::MarkerGlyphLines() const {
    TextChanged();
    std::vector<int> lines;
    auto* self = const_cast<TSynEditor*>(this);
    for (int line = self->markerFindNext(0, 1u << kMarkerLineMarker); line >= 0;
         line = self->markerFindNext(line + 1, 1u << kMarkerLineMarker))
        lines.push_back(line);
    return lines;
}

QString TSynEditor::MarkerTitleOfLine(int line) const {
    if (line < 0 || line >= LineCount()) return {};
    const long from = SendScintilla(SCI_POSITIONFROMLINE, line);
    const long to = SendScintilla(SCI_GETLINEENDPOSITION, line);
    const std::string_view text(
        reinterpret_cast<const char*>(SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), to - from)),
        static_cast<std::size_t>(to - from));
    if (!TTextSourceFileOperation::IsMarkerLine(text)) return {};
    TCodeInfoObj marker;
    TTextSourceFileOperation::ReadMarkerLine(text, marker);
    return QString::fromStdString(marker.Title);
}

QRect TSynEditor::MarkerGlyphRect(int line) const {
    const int width = marginWidth(kMarkerMargin);
    if (width <= 0 || line < 0 || line >= LineCount()) return {};
    int left = 0;
    for (int m = 0; m < kMarkerMargin; ++m) left += marginWidth(m);
    const long pos = SendScintilla(SCI_POSITIONFROMLINE, line);
    const int top = static_cast<int>(SendScintilla(SCI_POINTYFROMPOSITION, 0UL, pos));
    const int height = static_cast<int>(SendScintilla(SCI_TEXTHEIGHT, line));
    return QRect(left, top, width, height);
}

bool TSynEditor::ShowGlyphTip(const QPoint& at, const QPoint& globalAt) {
    int left = 0;
    for (int m = 0; m < kMarkerMargin; ++m) left += marginWidth(m);
    if (at.x() < left || at.x() >= left + marginWidth(kMarkerMargin)) return false;
    const long pos = SendScintilla(SCI_POSITIONFROMPOINT, static_cast<unsigned long>(left + marginWidth(kMarkerMargin)),
                                   static_cast<long>(at.y()));
    const int line = static_cast<int>(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos)));
    const QRect glyph = MarkerGlyphRect(line);
    if (HasMarkerGlyph(line) && glyph.contains(at)) {
        QToolTip::showText(globalAt, MarkerTitleOfLine(line), viewport(), glyph);
    } else {
        QToolTip::hideText();
    }
    return true;
}

bool TSynEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip && watched == viewport()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (ShowGlyphTip(help->pos(), help->globalPos())) return true;
    }
    return QsciScintilla::eventFilter(watched, event);
}

void TSynEditor::ToggleBookmark(int number) {
    if (number < 0 || number > 9) return;
    const int caret = CaretLine();
    const int at = BookmarkLine(number);
    markerDeleteAll(number);
    if (at != caret) markerAdd(caret, number);
}

bool TSynEditor::GotoBookmark(int number) {
    const int line = BookmarkLine(number);
    if (line < 0) return false;
    setCursorPosition(line, 0);
    ensureLineVisible(line);
    return true;
}

int TSynEditor::BookmarkLine(int number) const {
    if (number < 0 || number > 9) return -1;
    return const_cast<TSynEditor*>(this)->markerFindNext(0, 1u << number);
}

bool TSynEditor::KeyboardScanCodes() {
    // The X and Wayland platforms give the XKB key code.
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

TSynEditor::TBookmarkKey TSynEditor::BookmarkKeyOf(const QKeyEvent* event, bool scanCodes) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (!(mods & Qt::ControlModifier) || (mods & (Qt::AltModifier | Qt::MetaModifier))) return {};
    const quint32 scan = scanCodes ? event->nativeScanCode() : 0;
    const int key = event->key();
    int number = -1;
    if (scan >= kScanCodeOfDigit1 && scan <= kScanCodeOfDigit0)
        number = static_cast<int>(scan - kScanCodeOfDigit1 + 1) % 10;
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        number = key - Qt::Key_0;
    else if (scan == 0 && (mods & Qt::ShiftModifier))
        number = UsShiftedDigit(key);
    if (number < 0) return {};
    return {number, (mods & Qt::ShiftModifier) != 0};
}

void TSynEditor::SetActiveLineGlyph(const QPixmap& glyph) {
    if (glyph.isNull()) return;
    markerDefine(glyph.scaled(14, 14, Qt::KeepAspectRatio, Qt::SmoothTransformation), kActiveLineMarker);
    ShowActiveLine();
}

void TSynEditor::ShowActiveLine() {
    const int line = CaretLine();
    if (ActiveLineMarkerHandle_ >= 0) {
        if (markerLine(ActiveLineMarkerHandle_) == line) return;
        markerDeleteHandle(ActiveLineMarkerHandle_);
    }
    ActiveLineMarkerHandle_ = markerAdd(line, kActiveLineMarker);
}

void TSynEditor::SizeNumberMargin() {
    if (!(Settings_.GutterVisible && Settings_.LineNumbers)) {
        setMarginWidth(kNumberMargin, 0);
        return;
    }
    // The widest number of the page and a digit more for the margin's
    // padding; never narrower than four digits.
    const int digits = std::max(static_cast<int>(QString::number(std::max(FileLine(lines() - 1) + 1, 1)).size()), 4);
    const QString sample(digits + 1, QLatin1Char('9'));
    if (sample == NumberMarginSample_) return;
    NumberMarginSample_ = sample;
    setMarginWidth(kNumberMargin, sample);
}

void TSynEditor::ApplySettings(const TEditorSettings& s) {
    Settings_ = s;
    setFont(EditorFont(s.FontName, s.FontPixels));
    setMarginsFont(EditorFont(s.GutterFontName, s.GutterFontPixels));
    NumberMarginSample_.clear();  // measured again in the new font
    setTabWidth(s.TabWidth);
    SizeNumberMargin();
    ShowFileNumbers();
    setMarginWidth(kGlyphMargin, s.GutterVisible ? 18 : 0);
    setMarginWidth(kActiveMargin, s.GutterVisible ? 16 : 0);
    setMarginWidth(kMarkerMargin, s.GutterVisible ? kMarkerMarginWidth : 0);
    setEdgeMode(s.RightEdge > 0 ? EdgeLine : EdgeNone);
    setEdgeColumn(s.RightEdge);
    setWrapMode(s.WordWrap ? WrapWord : WrapNone);
    SetHighlighterSlot(Slot_);
}

void TSynEditor::SetHighlighterSlot(int slot) {
    Slot_ = slot >= 0 && slot < kHighlighterCount ? slot : 0;
    ApplyHighlighter(this, Slot_, EditorFont(Settings_.FontName, Settings_.FontPixels));
    setCaretLineBackgroundColor(Qt::yellow);
}

void TSynEditor::showEvent(QShowEvent* event) {
    QsciScintilla::showEvent(event);
    if (!lexer() && Slot_ != 0) SetHighlighterSlot(Slot_);
}

void TSynEditor::changeEvent(QEvent* event) {
    QsciScintilla::changeEvent(event);
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
         event->type() == QEvent::StyleChange) &&
        !lexer() && Slot_ != 0)
        SetHighlighterSlot(Slot_);
}

QVariant TSynEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImSurroundingText:
        case Qt::ImCursorPosition:
        case Qt::ImAnchorPosition:
        case Qt::ImTextBeforeCursor:
        case Qt::ImTextAfterCursor:
            break;
        default:
            return QsciScintilla::inputMethodQuery(query);
    }
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    auto textOf = [this](long from, long to) {
        if (to <= from) return QString();
        return QString::fromUtf8(reinterpret_cast<const char*>(
                                     SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), to - from)),
                                 to - from);
    };
    const QString before = textOf(start, caret);
    switch (query) {
        case Qt::ImSurroundingText:
            return textOf(start, end);
        case Qt::ImCursorPosition:
            return static_cast<int>(before.size());
        case Qt::ImAnchorPosition: {
            const long anchor = std::clamp<long>(SendScintilla(SCI_GETANCHOR), start, end);
            return static_cast<int>(textOf(start, anchor).size());
        }
        case Qt::ImTextBeforeCursor:
            return before;
        default:
            return textOf(caret, end);
    }
}

void TSynEditor::LeaveKeys(const QList<QKeySequence>& keys) {
    for (const QKeySequence& sequence : keys) {
        if (sequence.count() != 1) continue;
        const int key = sequence[0].toCombined();
        for (QsciCommand* command : standardCommands()->commands()) {
            if (command->key() == key) command->setKey(0);
            if (command->alternateKey() == key) command->setAlternateKey(0);
        }
    }
}

bool TSynEditor::event(QEvent* event) {
    // The bookmark keys are the editor's own: no shortcut of the window takes
    // them while the editor has the focus.
    if (event->type() == QEvent::ShortcutOverride &&
        BookmarkKeyOf(static_cast<QKeyEvent*>(event), KeyboardScanCodes()).Number >= 0) {
        event->accept();
        return true;
    }
    return QsciScintilla::event(event);
}

void TSynEditor::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        emit CtrlEnterPressed();
        return;
    }
    if (const TBookmarkKey bookmark = BookmarkKeyOf(event, KeyboardScanCodes()); bookmark.Number >= 0) {
        // It never reaches the text.
        event->accept();
        if (bookmark.Toggle)
            ToggleBookmark(bookmark.Number);
        else
            GotoBookmark(bookmark.Number);
        return;
    }
    QsciScintilla::keyPressEvent(event);
}

void TSynEditor::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // A right click moves the caret to the clicked place (outside a
        // selection) before the popup menu opens.
        const long pos = SendScintilla(SCI_POSITIONFROMPOINT, static_cast<unsigned long>(event->position().x()),
                                       static_cast<long>(event->position().y()));
        const long from = SendScintilla(SCI_GETSELECTIONSTART), to = SendScintilla(SCI_GETSELECTIONEND);
        if (pos >= 0 && !(from != to && pos >= from && pos <= to)) SendScintilla(SCI_GOTOPOS, pos);
    }
    QsciScintilla::mousePressEvent(event);
}

void TSynEditor::contextMenuEvent(QContextMenuEvent* event) {
    if (Popup_) {
        Popup_->popup(event->globalPos());
        event->accept();
        return;
    }
    QsciScintilla::contextMenuEvent(event);
}

}  // namespace pinlore
