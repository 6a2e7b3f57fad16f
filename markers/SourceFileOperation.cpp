#include "markers/SourceFileOperation.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "markers/FileTypes.h"
#include "base/IniFile.h"

namespace pinlore {

namespace {

// The text between the first opening text and the first closing text after
// it, as a view into text.
std::optional<std::string_view> FindBetween(std::string_view text, std::string_view opening, std::string_view closing) {
    std::size_t p = text.find(opening);
    if (p == std::string_view::npos) return std::nullopt;
    std::size_t start = p + opening.size();
    std::size_t q = text.find(closing, start);
    if (q == std::string_view::npos) return std::nullopt;
    return text.substr(start, q - start);
}

// out := value with every "_13_10" turned into CR LF.
void AssignUnescaped(std::string& out, std::string_view value) {
    out.clear();
    out.reserve(value.size());
    std::size_t start = 0;
    for (std::size_t i = value.find('_'); i != std::string_view::npos; i = value.find('_', i)) {
        if (value.compare(i, 6, kLineBreakEscape) == 0) {
            out.append(value.substr(start, i - start));
            out += "\r\n";
            i += 6;
            start = i;
        } else {
            ++i;
        }
    }
    out.append(value.substr(start));
}

// The five tags found in one pass over a marker line: for "-M-" and "-R-"
// the first opening tag in the line and the first closing tag after it; for
// "-C-", "-T-" and "-H-" the same inside the marker body only (or inside the
// whole text when it is a body already). npos where missing. Gives what
// HasTagPair and ExtractTagValue give, without a search per tag.
struct TTagSpans {
    enum { M, C, T, H, R, Count };
    std::size_t Open[Count], Close[Count];

    TTagSpans(std::string_view s, bool isBody) {
        constexpr std::size_t npos = std::string_view::npos;
        for (int k = 0; k < Count; ++k) Open[k] = Close[k] = npos;
        // Where the inner tags count: from the body's start to its end.
        bool inBody = isBody;
        const char* const d = s.data();
        const std::size_t n = s.size();
        for (std::size_t i = 0; i + 5 <= n; ++i) {
            const void* hit = std::memchr(d + i, '<', n - 4 - i);
            if (!hit) break;
            i = static_cast<std::size_t>(static_cast<const char*>(hit) - d);
            bool closing = d[i + 1] == '/';
            std::size_t j = closing ? i + 1 : i;
            if (closing && i + 6 > n) break;
            if (d[j + 1] != '-' || d[j + 3] != '-' || d[j + 4] != '>') continue;
            int k = Index(d[j + 2]);
            if (k < 0) continue;
            if ((k == C || k == T || k == H) && !inBody) continue;
            if (!closing) {
                if (Open[k] != npos) continue;
                Open[k] = i;
                if (k == M && !isBody) inBody = true;
            } else if (Open[k] != npos && Close[k] == npos) {
                Close[k] = i;
                if (k == M && !isBody) inBody = false;
            }
        }
    }
    static int Index(char letter) {
        switch (letter) {
            case 'M':
                return M;
            case 'C':
                return C;
            case 'T':
                return T;
            case 'H':
                return H;
            case 'R':
                return R;
            default:
                return -1;
        }
    }
    bool Has(int k) const { return Close[k] != std::string_view::npos; }
    std::string_view Value(std::string_view s, int k) const {
        return Has(k) ? s.substr(Open[k] + 5, Close[k] - Open[k] - 5) : std::string_view();
    }
};

// Title, type and hint of a marker, as the line holds them (escaped).
struct TRawValues {
    std::string_view Title, Type, Hint;
};

TRawValues RawValues(std::string_view text, const TTagSpans& tags) {
    return {tags.Value(text, TTagSpans::C), tags.Value(text, TTagSpans::T), tags.Value(text, TTagSpans::H)};
}

// Whether a marker line's body is already canonical, read from the tag
// positions alone: C, T and H in this order filling the whole body, a title
// that stays a title after the favourite mark is split off, a type ending in
// a backslash. (A value read from one line holds no line break, so escaping
// what was unescaped gives the value back unchanged.) Such a line composes
// to its stored form.
bool IsCanonicalBody(std::string_view line, const TTagSpans& t) {
    using S = TTagSpans;
    if (!t.Has(S::M) || !t.Has(S::C) || !t.Has(S::T) || !t.Has(S::H)) return false;
    if (t.Open[S::C] != t.Open[S::M] + 5 || t.Open[S::T] != t.Close[S::C] + 6 || t.Open[S::H] != t.Close[S::T] + 6 ||
        t.Close[S::H] + 6 != t.Close[S::M])
        return false;
    std::string_view title = t.Value(line, S::C), type = t.Value(line, S::T);
    return !title.empty() && title != "-" && !type.empty() && type.back() == '\\';
}

void AssignValues(const TRawValues& raw, TMarkerValues& record) {
    AssignUnescaped(record.Title, raw.Title);
    AssignUnescaped(record.TypePath, raw.Type);
    AssignUnescaped(record.Hint, raw.Hint);
    record.SplitTitlePrefix();
}

// The canonical defaults of a marker line read.
void ApplyReadDefaults(TMarkerValues& record) {
    if (record.TypePath.empty()) record.TypePath = kUndefinedType;
    // In UTF-8 a 0x5C byte is always the backslash character itself.
    if (record.TypePath.back() != '\\') record.TypePath += '\\';
    if (record.Title.empty()) record.Title = kUnnamedTitle;
}

}  // namespace

std::string TTextSourceFileOperation::OpenTag(std::string_view tag) {
    std::string out;
    out.reserve(tag.size() + 2);
    out += '<';
    out += tag;
    out += '>';
    return out;
}

std::string TTextSourceFileOperation::CloseTag(std::string_view tag) {
    std::string out;
    out.reserve(tag.size() + 3);
    out += "</";
    out += tag;
    out += '>';
    return out;
}

std::string TTextSourceFileOperation::WrapTag(std::string_view tag, std::string_view value) {
    std::string out = OpenTag(tag);
    out += value;
    out += CloseTag(tag);
    return out;
}

std::optional<std::string> TTextSourceFileOperation::ExtractBetween(std::string_view text, std::string_view opening,
                                                                    std::string_view closing) {
    auto value = FindBetween(text, opening, closing);
    if (!value) return std::nullopt;
    return std::string(*value);
}

std::string TTextSourceFileOperation::ExtractTagValue(std::string_view tag, std::string_view text) {
    return ExtractBetween(text, OpenTag(tag), CloseTag(tag)).value_or(std::string());
}

bool TTextSourceFileOperation::HasTagPair(std::string_view tag, std::string_view line) {
    // Tags are at most a few bytes; build them on the stack.
    char open[16], close[16];
    if (tag.size() + 3 > sizeof open) return false;
    std::size_t n = 0;
    open[n++] = '<';
    for (char c : tag) open[n++] = c;
    open[n++] = '>';
    std::string_view openTag(open, n);
    n = 0;
    close[n++] = '<';
    close[n++] = '/';
    for (char c : tag) close[n++] = c;
    close[n++] = '>';
    std::string_view closeTag(close, n);

    std::size_t p = line.find(openTag);
    if (p == std::string_view::npos) return false;
    return line.find(closeTag, p) != std::string_view::npos;
}

bool TTextSourceFileOperation::IsMarkerLine(std::string_view line) { return HasTagPair(kMarkerTag, line); }

bool TTextSourceFileOperation::IsReadMarkerLine(std::string_view line) { return HasTagPair(kReadTag, line); }

bool TTextSourceFileOperation::ReadMarkerValue(std::string_view line) {
    return SameText(Trim(ExtractTagValue(kReadTag, line)), "true");
}

// Appends value with every line break (CR LF, lone CR, lone LF) escaped.
static void AppendEscaped(std::string& out, std::string_view value) {
    // Most values hold no break at all.
    if (value.empty()) return;
    if (!std::memchr(value.data(), '\n', value.size()) && !std::memchr(value.data(), '\r', value.size())) {
        out.append(value);
        return;
    }
    std::size_t start = 0;
    auto nextBreak = [&](std::size_t from) {
        for (std::size_t i = from; i < value.size(); ++i)
            if (value[i] == '\r' || value[i] == '\n') return i;
        return std::string_view::npos;
    };
    for (std::size_t i = nextBreak(0); i != std::string_view::npos; i = nextBreak(start)) {
        out.append(value.substr(start, i - start));
        out.append(kLineBreakEscape, 6);
        start = (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ? i + 2 : i + 1;
    }
    out.append(value.substr(start));
}

std::string TTextSourceFileOperation::EscapeValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    AppendEscaped(out, value);
    return out;
}

std::string TTextSourceFileOperation::UnescapeValue(std::string_view value) {
    if (value.find(kLineBreakEscape) == std::string_view::npos) return std::string(value);
    return ReplaceAll(value, kLineBreakEscape, "\r\n");
}

std::string TTextSourceFileOperation::WrapComment(std::string_view text) const {
    std::string out;
    out.reserve(CommentStart.size() + text.size() + CommentFinish.size());
    out += CommentStart;
    out += text;
    out += CommentFinish;
    return out;
}

std::string TTextSourceFileOperation::ComposeMarkerLine(const TMarkerValues& record) const {
    // Built in one buffer: this runs for every marker line of every scanned file.
    std::string out;
    out.reserve(CommentStart.size() + CommentFinish.size() + record.TitlePrefix.size() + record.Title.size() +
                record.TypePath.size() + record.Hint.size() + 48);
    out += CommentStart;
    out += "<-M-><-C->";
    if (record.TitlePrefix.empty())
        AppendEscaped(out, record.Title);
    else
        AppendEscaped(out, record.TitlePrefix + record.Title);
    out += "</-C-><-T->";
    AppendEscaped(out, record.TypePath);
    out += "</-T-><-H->";
    AppendEscaped(out, record.Hint);
    out += "</-H-></-M->";
    out += CommentFinish;
    return out;
}

std::string TTextSourceFileOperation::ComposeReadMarkerLine() const { return WrapComment(WrapTag(kReadTag, "True")); }

std::string TTextSourceFileOperation::ComposeUnreadMarkerLine() const {
    return WrapComment(WrapTag(kReadTag, "False"));
}

void TTextSourceFileOperation::ParseMarkerBody(std::string_view body, TMarkerValues& record) {
    AssignValues(RawValues(body, TTagSpans(body, true)), record);
}

std::string TTextSourceFileOperation::ReadMarkerLine(std::string_view line, TMarkerValues& record) {
    TTagSpans tags(line, false);
    AssignValues(RawValues(line, tags), record);
    ApplyReadDefaults(record);
    return std::string(tags.Value(line, TTagSpans::M));
}

}  // namespace pinlore

// ---------------------------------------------------------------------------
// Lines of a file

namespace pinlore {

namespace {

std::size_t LineStartBefore(std::string_view text, std::size_t p, std::size_t floor) {
    const char* d = text.data();
    const void* lf = ::memrchr(d + floor, '\n', p - floor);
    std::size_t lo = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - d) + 1 : floor;
    const void* cr = ::memrchr(d + lo, '\r', p - lo);
    return cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - d) + 1 : lo;
}

std::size_t LineEndFrom(std::string_view text, std::size_t p) {
    const char* d = text.data();
    const void* lf = std::memchr(d + p, '\n', text.size() - p);
    std::size_t hi = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - d) : text.size();
    const void* cr = std::memchr(d + p, '\r', hi - p);
    return cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - d) : hi;
}

// Walks the lines of text that hold a marker tag pair or a read marker tag
// pair, in order: onMarker(line, offset, tags) for each marker line, onRead(line)
// for the first read marker line. Only the bytes near a "<" are looked at, so
// a file without tags costs one fast search.
template <class MarkerFn, class ReadFn>
void ScanTagLines(std::string_view text, MarkerFn onMarker, ReadFn onRead) {
    bool readFound = false;
    const char* const data = text.data();
    const std::size_t n = text.size();
    std::size_t from = 0;
    // End of the last line handed on: no line starts before it. (from may
    // stand inside a line, just past a "<" that opened no tag.)
    std::size_t floor = 0;
    while (from + 5 <= n) {
        const void* hit = std::memchr(data + from, '<', n - from);
        if (!hit) return;
        std::size_t p = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
        if (p + 5 > n) return;
        if (data[p + 1] != '-' || data[p + 3] != '-' || data[p + 4] != '>' ||
            (data[p + 2] != 'M' && data[p + 2] != 'R')) {
            from = p + 1;
            continue;
        }
        std::size_t start = LineStartBefore(text, p, floor);
        std::size_t end = LineEndFrom(text, p);
        std::string_view line = text.substr(start, end - start);
        TTagSpans tags(line, false);
        if (tags.Has(TTagSpans::M)) onMarker(line, start, tags);
        if (!readFound && tags.Has(TTagSpans::R)) {
            readFound = true;
            onRead(line);
        }
        from = floor = end;
    }
}

void CheckIndex(const TStringList& lines, int index, bool forInsert) {
    std::size_t limit = lines.size() + (forInsert ? 1 : 0);
    if (index < 0 || static_cast<std::size_t>(index) >= limit)
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

TStringList TTextSourceFileOperation::LoadTextFile(const std::string& fileName, std::string* lineBreak) {
    std::string bytes = ReadFileBytes(fileName);
    if (lineBreak) *lineBreak = LineBreakOf(bytes);
    return SplitLines(bytes);
}

void TTextSourceFileOperation::SaveTextFile(const std::string& fileName, const TStringList& lines,
                                            std::string_view lineBreak) {
    WriteFileBytes(fileName, JoinLines(lines, lineBreak.empty() ? std::string_view("\n") : lineBreak));
}

TReadMarkerInfo TTextSourceFileOperation::FindReadMarker(const TStringList& lines) {
    TReadMarkerInfo info;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!IsReadMarkerLine(lines[i])) continue;
        info.Found = true;
        info.IsRead = ReadMarkerValue(lines[i]);
        info.LineIndex = static_cast<int>(i);
        break;
    }
    return info;
}

bool TTextSourceFileOperation::FindMarkerLine(std::string_view text, const TStringList& lines, int& index) {
    if (text.empty()) return false;
    // A marker line's text holds a tag, whose "<-" has no letter case: lines
    // without one are passed over at the speed of a byte search.
    const bool tagged = text.find("<-") != std::string_view::npos;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (tagged && lines[i].find("<-") == std::string::npos) continue;
        if (ContainsText(text, lines[i])) {
            index = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

void TTextSourceFileOperation::RemoveMarkerText(std::string_view text, TStringList& lines, int index) {
    CheckIndex(lines, index, false);
    auto& line = lines[static_cast<std::size_t>(index)];
    if (SameText(line, text))
        lines.erase(lines.begin() + index);
    else
        line = ReplaceText(line, text, "");
}

void TTextSourceFileOperation::InsertMarker(const TMarkerValues& record, TStringList& lines, int index) const {
    CheckIndex(lines, index, true);
    lines.insert(lines.begin() + index, ComposeMarkerLine(record));
}

void TTextSourceFileOperation::RemoveMarker(const TMarkerValues& record, TStringList& lines) const {
    std::string text = ComposeMarkerLine(record);
    int index = -1;
    if (FindMarkerLine(text, lines, index)) RemoveMarkerText(text, lines, index);
}

void TTextSourceFileOperation::ReplaceMarker(const TMarkerValues& oldRecord, const TMarkerValues& newRecord,
                                             TStringList& lines) const {
    std::string text = ComposeMarkerLine(oldRecord);
    int index = -1;
    if (!FindMarkerLine(text, lines, index)) return;
    // Only the marker's text changes: code beside it stays where it is.
    auto& line = lines[static_cast<std::size_t>(index)];
    line = LineWithValues(line, newRecord);
}

std::string TTextSourceFileOperation::WithoutMarkerText(std::string_view line, std::string_view text) const {
    std::string out;
    std::size_t at = 0;
    for (std::size_t p = FindText(line, text); p != std::string_view::npos; p = FindText(line, text, at)) {
        out.append(line.substr(at, p - at));
        at = p + text.size();
        // A line comment that goes on after the marker keeps its start.
        if (CommentFinish.empty() && line.find_first_not_of(" \t", at) != std::string_view::npos) out += CommentStart;
    }
    out.append(line.substr(at));
    return out;
}

std::string TTextSourceFileOperation::LineWithValues(std::string_view line, const TMarkerValues& record) const {
    std::string out(line);
    const std::string fresh = ComposeMarkerLine(record);
    const auto span = TagSpan(line, kMarkerTag);
    const auto inner = TagSpan(fresh, kMarkerTag);
    if (span && inner) out.replace(span->first, span->second, fresh, inner->first, inner->second);
    return out;
}

std::optional<std::pair<std::size_t, std::size_t>> TTextSourceFileOperation::TagSpan(std::string_view line,
                                                                                     std::string_view tag) {
    const std::string open = OpenTag(tag), close = CloseTag(tag);
    const std::size_t p = line.find(open);
    if (p == std::string_view::npos) return std::nullopt;
    const std::size_t q = line.find(close, p + open.size());
    if (q == std::string_view::npos) return std::nullopt;
    return std::make_pair(p, q + close.size() - p);
}

std::optional<std::string> TTextSourceFileOperation::LineWithoutTag(std::string_view line, std::string_view tag,
                                                                    bool firstOnly) const {
    std::string rest(line);
    for (bool first = true; first || !firstOnly; first = false) {
        const auto span = TagSpan(rest, tag);
        if (!span) break;
        std::size_t start = span->first, end = span->first + span->second;
        auto blank = [](char c) { return c == ' ' || c == '\t'; };
        // A comment that ends with the line and goes on after the tags keeps
        // its start: the text after them stays a comment, never becomes code.
        std::size_t next = end;
        while (next < rest.size() && blank(rest[next])) ++next;
        const bool goesOn =
            CommentFinish.empty() && next < rest.size() && rest.compare(next, CommentStart.size(), CommentStart) != 0;
        if (!CommentStart.empty() && !goesOn) {
            std::size_t s = start;
            while (s > 0 && blank(rest[s - 1])) --s;
            if (s >= CommentStart.size() &&
                rest.compare(s - CommentStart.size(), CommentStart.size(), CommentStart) == 0)
                start = s - CommentStart.size();
        }
        if (!CommentFinish.empty()) {
            std::size_t e = end;
            while (e < rest.size() && blank(rest[e])) ++e;
            if (rest.compare(e, CommentFinish.size(), CommentFinish) == 0) end = e + CommentFinish.size();
        }
        rest.erase(start, end - start);
    }
    std::string bare;
    for (char c : rest)
        if (c != ' ' && c != '\t') bare += c;
    if (bare.empty() || bare == CommentStart || bare == CommentStart + CommentFinish) return std::nullopt;
    return rest;
}

void TTextSourceFileOperation::RemoveAllMarkerLines(TStringList& lines) {
    std::erase_if(lines, [](const std::string& line) { return IsMarkerLine(line); });
}

int TTextSourceFileOperation::LineIndexOfText(const TStringList& lines, std::string_view text) {
    if (lines.empty() || text.empty()) return -1;
    std::string joined = JoinLines(lines, "\r\n");
    std::size_t p = joined.find(text);
    if (p == std::string::npos) return -1;
    return static_cast<int>(CountOccurrences(std::string_view(joined).substr(0, p), "\r\n"));
}

std::vector<TMarkerValues> TTextSourceFileOperation::ListMarkers(const std::string& fileName, bool& isRead) const {
    return ListMarkers(fileName, isRead, TListOptions{});
}

namespace {

bool SameValues(const TMarkerValues& a, const TMarkerValues& b) {
    return a.Title == b.Title && a.TitlePrefix == b.TitlePrefix && a.TypePath == b.TypePath && a.Hint == b.Hint;
}

// The file's text with its lines written anew: each line (or its edit, for
// the lines that have one, in offset order) followed by lineBreak. Built
// straight into one string of the exact size, so a rewrite holds the file
// twice at most: as read and as written.
struct TLineEdit {
    std::size_t Offset;
    std::size_t OldSize;
    std::string Line;
};

std::string RewrittenText(std::string_view text, const std::vector<TLineEdit>& edits, std::string_view lineBreak) {
    const char* const d = text.data();
    const std::size_t n = text.size();
    std::size_t lines = 0, breakBytes = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (d[i] != '\r' && d[i] != '\n') continue;
        ++lines;
        ++breakBytes;
        if (d[i] == '\r' && i + 1 < n && d[i + 1] == '\n') {
            ++i;
            ++breakBytes;
        }
    }
    if (n > 0 && d[n - 1] != '\r' && d[n - 1] != '\n') ++lines;
    std::size_t size = n - breakBytes + lines * lineBreak.size();
    for (const auto& e : edits) size = size - e.OldSize + e.Line.size();

    std::string out;
    out.reserve(size);
    std::size_t start = 0, next = 0;
    auto emit = [&](std::size_t end) {
        if (next < edits.size() && edits[next].Offset == start)
            out += edits[next++].Line;
        else
            out.append(d + start, end - start);
        out += lineBreak;
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (d[i] != '\r' && d[i] != '\n') continue;
        emit(i);
        if (d[i] == '\r' && i + 1 < n && d[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < n) emit(n);
    return out;
}

}  // namespace

std::optional<std::string> TTextSourceFileOperation::NormalisedLine(std::string_view line, const TMarkerValues& record,
                                                                    const std::string& fresh,
                                                                    std::string_view stored) const {
    std::string replaced = ReplaceText(line, stored, fresh);
    if (replaced == line) return std::nullopt;
    // The new line must read back to the same values, hold the same read
    // marker, and be left alone by the next listing; a value holding tag
    // texts can make the canonical line read otherwise (a title with an
    // opening tag text in it would grow at every scan), and then the line
    // stays as it stands.
    TTagSpans tags(replaced, false);
    if (!tags.Has(TTagSpans::M)) return std::nullopt;
    TMarkerValues again;
    AssignValues(RawValues(replaced, tags), again);
    ApplyReadDefaults(again);
    if (!SameValues(again, record)) return std::nullopt;
    TTagSpans before(line, false);
    if (tags.Has(TTagSpans::R) != before.Has(TTagSpans::R) ||
        (tags.Has(TTagSpans::R) && ReadMarkerValue(replaced) != ReadMarkerValue(line)))
        return std::nullopt;
    if (!IsCanonicalBody(replaced, tags)) {
        std::string_view body = tags.Value(replaced, TTagSpans::M);
        if (!IsStoredForm(fresh, body)) {
            std::string storedAgain = WrapComment(WrapTag(kMarkerTag, body));
            if (!SameText(storedAgain, fresh) && ReplaceText(replaced, storedAgain, fresh) != replaced)
                return std::nullopt;
        }
    }
    return replaced;
}

std::optional<std::string> TTextSourceFileOperation::RewrittenMarkerLine(std::string_view line,
                                                                         const TMarkerValues& record) const {
    TTagSpans tags(line, false);
    if (!tags.Has(TTagSpans::M) || IsCanonicalBody(line, tags)) return std::nullopt;
    std::string_view body = tags.Value(line, TTagSpans::M);
    std::string fresh = ComposeMarkerLine(record);
    if (IsStoredForm(fresh, body)) return std::nullopt;  // canonical, the usual case
    std::string stored = WrapComment(WrapTag(kMarkerTag, body));
    if (SameText(stored, fresh)) return std::nullopt;
    // Found only where the line carries this type's own delimiters; a line
    // the replacement leaves as it was gives no reason to write the file.
    return NormalisedLine(line, record, fresh, stored);
}

std::optional<std::string> TTextSourceFileOperation::ListedLine(std::string_view line, TMarkerValues& record) const {
    TTagSpans tags(line, false);
    if (!tags.Has(TTagSpans::M)) return std::nullopt;
    AssignValues(RawValues(line, tags), record);
    ApplyReadDefaults(record);
    if (auto replaced = RewrittenMarkerLine(line, record)) return replaced;
    return std::string(line);
}

std::vector<TMarkerValues> TTextSourceFileOperation::ListMarkers(const std::string& fileName, bool& isRead,
                                                                 const TListOptions& options) const {
    std::vector<TMarkerValues> list;
    isRead = false;
    if (options.RewriteError) options.RewriteError->reset();
    if (fileName.empty()) return list;

    // The listing of a scan reads thousands of files; they share one buffer,
    // and a file is read through it a piece at a time: only a file that is
    // to be rewritten is held whole.
    static thread_local TReadBuffer buffer;
    struct TCloseAfter {
        TReadBuffer& Buffer;
        ~TCloseAfter() { Buffer.Close(); }
    } closeAfter{buffer};
    // No such file (or a folder by that name): nothing to list.
    auto gone = [](const EFileError& e) {
        return e.ErrorCode == ENOENT || e.ErrorCode == ENOTDIR || e.ErrorCode == EISDIR;
    };
    try {
        buffer.Open(fileName, options.DirFd, options.Name);
    } catch (const EFileError& e) {
        if (gone(e)) return list;
        throw;
    }
    const std::string ext = ExtractFileExt(fileName);
    std::vector<TLineEdit> edits;
    bool streaming = true, needsRewrite = false, readSeen = false;
    auto onMarker = [&](std::string_view line, std::size_t offset, const TTagSpans& tags) {
        TMarkerValues* record = &list.emplace_back();
        record->OwnerFile = fileName;
        AssignValues(RawValues(line, tags), *record);
        ApplyReadDefaults(*record);
        record->FileExt = ext;
        if (options.LeaveText || IsCanonicalBody(line, tags)) return;  // the usual case: nothing to compose
        if (auto replaced = RewrittenMarkerLine(line, *record)) {
            if (streaming)
                needsRewrite = true;
            else
                edits.push_back({offset, line.size(), std::move(*replaced)});
        }
    };
    auto onRead = [&](std::string_view line) {
        if (readSeen) return;
        readSeen = true;
        isRead = ReadMarkerValue(line);
    };
    std::string_view text;
    try {
        std::string_view piece;
        while (!needsRewrite && buffer.NextLines(piece)) ScanTagLines(piece, onMarker, onRead);
        if (needsRewrite) {
            // Listed again from the whole text, which the rewrite is made of.
            streaming = false;
            list.clear();
            isRead = readSeen = false;
            text = buffer.ReadWhole();
        }
    } catch (const EFileError& e) {
        if (gone(e)) {
            list.clear();
            isRead = false;
            return list;
        }
        throw;
    }
    if (options.Stamp) *options.Stamp = buffer.LastStamp();
    if (options.Rewritten) *options.Rewritten = false;
    if (!streaming) ScanTagLines(text, onMarker, onRead);

    if (!edits.empty()) {
        try {
            // Written only over the very text that was read: a change made
            // meanwhile by someone else wins, and the rewrite is dropped.
            const TFileVersion read = buffer.LastVersion();
            if (options.Deferred) {
                *options.Deferred = PrepareFileWrite(fileName, RewrittenText(text, edits, LineBreakOf(text)),
                                                     options.MakeWritable, &read);
                // The stamp the rewrite leaves is known once it is committed.
                if (options.Stamp && options.Deferred->Done()) options.Stamp->MtimeNs = TFileStamp::kUnsure;
            } else {
                WriteFileBytes(fileName, RewrittenText(text, edits, LineBreakOf(text)), options.MakeWritable, &read);
                if (options.Stamp) options.Stamp->MtimeNs = TFileStamp::kUnsure;
            }
            if (options.Rewritten) *options.Rewritten = true;
        } catch (const EFileError& e) {
            if (!options.RewriteError) throw;
            options.RewriteError->emplace(e);
        }
    }
    return list;
}

// ---------------------------------------------------------------------------
// File-level operations

namespace {
const TIniFile* gFileTypeSettings = nullptr;
}  // namespace

void SetFileTypeSettings(const TIniFile* settings) { gFileTypeSettings = settings; }
const TIniFile* FileTypeSettings() { return gFileTypeSettings; }

namespace {

// Delimiters of an extension's file type: FileTypeValue(FileTypeOfExt(ext))
// split, computed with one read of the section.
std::pair<std::string, std::string> DelimitersOfExt(const TIniFile& settings, const std::string& wanted) {
    TStringList lines = ReadFileTypeSection(settings);
    const std::string* entry = FileTypeEntryOfExt(lines, wanted);
    if (!entry) {
        // No type claims it: the value stored under "UnDefine", if any.
        for (const auto& line : lines)
            if (SameText(FileTypeEntryName(line), kUndefinedFileType)) {
                entry = &line;
                break;
            }
    }
    std::string_view value;
    if (entry) value = std::string_view(*entry).substr(entry->find('=') + 1);
    return {ValueCommentStart(value), ValueCommentFinish(value)};
}

// What DelimitersOfExt gave, kept while the settings stay as they were: a
// scan asks for the same few extensions thousands of times.
struct TDelimiterCache {
    const TIniFile* Settings = nullptr;
    std::uint64_t Version = 0;
    std::unordered_map<std::string, std::pair<std::string, std::string>> ByExt;
} gDelimiterCache;

// Open holds of the settings (TFileTypeSettingsHold).
int gSettingsHolds = 0;

// The cache, for scans that read files on several threads.
std::mutex gOperationMutex;

}  // namespace

TFileTypeSettingsHold::TFileTypeSettingsHold() {
    std::lock_guard<std::mutex> lock(gOperationMutex);
    // The one look at the settings file for the whole hold.
    if (gSettingsHolds++ == 0 && gFileTypeSettings) gDelimiterCache.Version = 0;
}

TFileTypeSettingsHold::~TFileTypeSettingsHold() {
    std::lock_guard<std::mutex> lock(gOperationMutex);
    --gSettingsHolds;
}

TTextSourceFileOperation OperationForExt(std::string_view ext) {
    std::lock_guard<std::mutex> lock(gOperationMutex);
    std::pair<std::string, std::string> delimiters;
    if (gFileTypeSettings) {
        const bool held =
            gSettingsHolds > 0 && gDelimiterCache.Settings == gFileTypeSettings && gDelimiterCache.Version != 0;
        std::uint64_t version = held ? gDelimiterCache.Version : gFileTypeSettings->Version();
        if (gDelimiterCache.Settings != gFileTypeSettings || gDelimiterCache.Version != version) {
            gDelimiterCache.ByExt.clear();
            gDelimiterCache.Settings = gFileTypeSettings;
            gDelimiterCache.Version = version;
        }
        std::string wanted = AsciiLowerCase(ext);
        auto it = gDelimiterCache.ByExt.find(wanted);
        if (it == gDelimiterCache.ByExt.end())
            it = gDelimiterCache.ByExt.emplace(wanted, DelimitersOfExt(*gFileTypeSettings, wanted)).first;
        delimiters = it->second;
    }
    TTextSourceFileOperation op;
    op.CommentStart = std::move(delimiters.first);
    op.CommentFinish = std::move(delimiters.second);
    return op;
}

TTextSourceFileOperation OperationForMarker(const TMarkerValues& record) {
    return OperationForExt(AsciiUpperCase(ExtractFileExt(record.OwnerFile)));
}

std::vector<TMarkerValues> ListMarkerValuesOfFile(const std::string& fileName, bool& isRead,
                                                  const TTextSourceFileOperation::TListOptions& options) {
    return OperationForExt(AsciiUpperCase(ExtractFileExt(fileName))).ListMarkers(fileName, isRead, options);
}

std::string ComposeMarkerLineFor(const TMarkerValues& record) {
    return OperationForMarker(record).ComposeMarkerLine(record);
}

namespace {
// A marker line that was not found leaves the file as it is: writing it back
// could only change its line breaks.
void SaveIfChanged(const std::string& fileName, const TStringList& before, const TStringList& lines,
                   const std::string& lineBreak) {
    if (lines != before) TTextSourceFileOperation::SaveTextFile(fileName, lines, lineBreak);
}
}  // namespace

void RemoveMarkerFromFile(const TMarkerValues& record) {
    const auto op = OperationForMarker(record);
    std::string lineBreak;
    TStringList lines = TTextSourceFileOperation::LoadTextFile(record.OwnerFile, &lineBreak);
    const TStringList before = lines;
    op.RemoveMarker(record, lines);
    SaveIfChanged(record.OwnerFile, before, lines, lineBreak);
}

void ReplaceMarkerInFile(const TMarkerValues& oldRecord, const TMarkerValues& newRecord) {
    const auto op = OperationForMarker(oldRecord);
    std::string lineBreak;
    TStringList lines = TTextSourceFileOperation::LoadTextFile(oldRecord.OwnerFile, &lineBreak);
    const TStringList before = lines;
    op.ReplaceMarker(oldRecord, newRecord, lines);
    SaveIfChanged(oldRecord.OwnerFile, before, lines, lineBreak);
}

}  // namespace pinlore

namespace pinlore {

bool TTextSourceFileOperation::IsStoredForm(std::string_view line, std::string_view body) const {
    constexpr std::string_view open = "<-M->", close = "</-M->";
    if (line.size() != CommentStart.size() + open.size() + body.size() + close.size() + CommentFinish.size())
        return false;
    std::size_t p = 0;
    for (std::string_view piece :
         {std::string_view(CommentStart), open, body, close, std::string_view(CommentFinish)}) {
        if (line.compare(p, piece.size(), piece) != 0) return false;
        p += piece.size();
    }
    return true;
}

}  // namespace pinlore
