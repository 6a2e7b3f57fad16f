#include "markers/SourceFileOperation.h"

#include <string.h>

#include <stdexcept>

#include "markers/FileTypes.h"
#include "service/IniFile.h"

namespace pinlore {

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
    std::size_t p = text.find(opening);
    if (p == std::string_view::npos) return std::nullopt;
    std::size_t start = p + opening.size();
    std::size_t q = text.find(closing, start);
    if (q == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(start, q - start));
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
    std::size_t start = 0;
    for (std::size_t i = value.find_first_of("\r\n"); i != std::string_view::npos;
         i = value.find_first_of("\r\n", start)) {
        out.append(value.substr(start, i - start));
        out += kLineBreakEscape;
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

std::string TTextSourceFileOperation::ComposeMarkerLine(const TCodeInfoObj& record) const {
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

void TTextSourceFileOperation::ParseMarkerBody(std::string_view body, TCodeInfoObj& record) {
    record.Title = UnescapeValue(ExtractTagValue(kTitleTag, body));
    record.TypePath = UnescapeValue(ExtractTagValue(kTypeTag, body));
    record.Hint = UnescapeValue(ExtractTagValue(kHintTag, body));
    record.SplitTitlePrefix();
}

std::string TTextSourceFileOperation::ReadMarkerLine(std::string_view line, TCodeInfoObj& record) {
    std::string body = ExtractTagValue(kMarkerTag, line);
    ParseMarkerBody(body, record);
    if (record.TypePath.empty()) record.TypePath = kUndefinedType;
    // In UTF-8 a 0x5C byte is always the backslash character itself.
    if (record.TypePath.back() != '\\') record.TypePath += '\\';
    if (record.Title.empty()) record.Title = kUnnamedTitle;
    return body;
}

}  // namespace pinlore

// ---------------------------------------------------------------------------
// Lines of a file

namespace pinlore {

namespace {

std::size_t LineStartBefore(std::string_view text, std::size_t p, std::size_t floor) {
    while (p > floor && text[p - 1] != '\r' && text[p - 1] != '\n') --p;
    return p;
}

std::size_t LineEndFrom(std::string_view text, std::size_t p) {
    while (p < text.size() && text[p] != '\r' && text[p] != '\n') ++p;
    return p;
}

// Calls fn(line, offset) for every line of text that holds the tag pair, in
// order, until fn returns false. Only the bytes near an opening tag are
// looked at, so a file without tags costs one fast search.
template <class Fn>
void ForEachTagLine(std::string_view text, std::string_view tag, Fn fn) {
    const std::string open = TTextSourceFileOperation::OpenTag(tag);
    const std::string close = TTextSourceFileOperation::CloseTag(tag);
    std::size_t from = 0;
    while (from < text.size()) {
        const void* hit = ::memmem(text.data() + from, text.size() - from, open.data(), open.size());
        if (!hit) return;
        std::size_t p = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        std::size_t start = LineStartBefore(text, p, from);
        std::size_t end = LineEndFrom(text, p);
        std::string_view line = text.substr(start, end - start);
        // p is the first opening tag of its line: the search began at or before the line's start.
        if (line.find(close, p - start) != std::string_view::npos && !fn(line, start)) return;
        from = end;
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
    for (std::size_t i = 0; i < lines.size(); ++i) {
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

void TTextSourceFileOperation::InsertMarker(const TCodeInfoObj& record, TStringList& lines, int index) const {
    CheckIndex(lines, index, true);
    lines.insert(lines.begin() + index, ComposeMarkerLine(record));
}

void TTextSourceFileOperation::RemoveMarker(const TCodeInfoObj& record, TStringList& lines) const {
    std::string text = ComposeMarkerLine(record);
    int index = -1;
    if (FindMarkerLine(text, lines, index)) RemoveMarkerText(text, lines, index);
}

void TTextSourceFileOperation::ReplaceMarker(const TCodeInfoObj& oldRecord, const TCodeInfoObj& newRecord,
                                             TStringList& lines) const {
    std::string text = ComposeMarkerLine(oldRecord);
    int index = -1;
    if (!FindMarkerLine(text, lines, index)) return;
    RemoveMarkerText(text, lines, index);
    InsertMarker(newRecord, lines, index);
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

std::unique_ptr<TDataObjList> TTextSourceFileOperation::ListMarkers(const std::string& fileName, bool& isRead) const {
    auto list = std::make_unique<TDataObjList>(TCodeInfoObj::ClassRef, nullptr);
    isRead = false;
    if (fileName.empty() || !FileExists(fileName)) return list;

    const std::string bytes = ReadFileBytes(fileName);
    const std::string_view text(bytes);
    ForEachTagLine(text, kReadTag, [&](std::string_view line, std::size_t) {
        isRead = ReadMarkerValue(line);
        return false;  // the first read marker line counts
    });

    const std::string ext = ExtractFileExt(fileName);
    struct TEdit {
        std::size_t Offset;
        std::string Line;
    };
    std::vector<TEdit> edits;
    ForEachTagLine(text, kMarkerTag, [&](std::string_view line, std::size_t offset) {
        auto* record = static_cast<TCodeInfoObj*>(list->AddNew());
        record->OwnerFile = fileName;
        std::string body = ReadMarkerLine(line, *record);
        record->FileExt = ext;
        std::string fresh = ComposeMarkerLine(*record);
        std::string stored = WrapComment(WrapTag(kMarkerTag, body));
        if (!SameText(stored, fresh)) {
            // Found only where the line carries this type's own delimiters;
            // a line the replacement leaves as it was gives no reason to
            // write the file.
            std::string replaced = ReplaceText(line, stored, fresh);
            if (replaced != line) edits.push_back({offset, std::move(replaced)});
        }
        return true;
    });

    if (!edits.empty()) {
        TStringList lines;
        auto views = SplitLineViews(text);
        lines.reserve(views.size());
        std::size_t next = 0;
        for (const auto& view : views) {
            if (next < edits.size() && edits[next].Offset == view.Offset)
                lines.push_back(std::move(edits[next++].Line));
            else
                lines.emplace_back(view.Text);
        }
        SaveTextFile(fileName, lines, LineBreakOf(text));
    }
    return list;
}

// ---------------------------------------------------------------------------
// File-level operations

namespace {
const TIniFile* gFileTypeSettings = nullptr;
std::unique_ptr<TTextSourceFileOperation> gSharedOperation;
}  // namespace

void SetFileTypeSettings(const TIniFile* settings) { gFileTypeSettings = settings; }
const TIniFile* FileTypeSettings() { return gFileTypeSettings; }

TTextSourceFileOperation* SharedOperation() { return gSharedOperation.get(); }

TTextSourceFileOperation& CreateSharedOperation() {
    if (!gSharedOperation) gSharedOperation = std::make_unique<TTextSourceFileOperation>();
    return *gSharedOperation;
}

void FreeSharedOperation() { gSharedOperation.reset(); }

TTextSourceFileOperation& OperationForExt(std::string_view ext) {
    std::string value;
    if (gFileTypeSettings) value = FileTypeValue(*gFileTypeSettings, FileTypeOfExt(*gFileTypeSettings, ext));
    auto& op = CreateSharedOperation();
    op.CommentStart = ValueCommentStart(value);
    op.CommentFinish = ValueCommentFinish(value);
    return op;
}

TTextSourceFileOperation& OperationForMarker(const TCodeInfoObj& record) {
    return OperationForExt(AsciiUpperCase(ExtractFileExt(record.OwnerFile)));
}

std::unique_ptr<TDataObjList> ListMarkersOfFile(const std::string& fileName, bool& isRead) {
    return OperationForExt(AsciiUpperCase(ExtractFileExt(fileName))).ListMarkers(fileName, isRead);
}

std::string ComposeMarkerLineFor(const TCodeInfoObj& record) {
    return OperationForMarker(record).ComposeMarkerLine(record);
}

void RemoveMarkerFromFile(const TCodeInfoObj& record) {
    auto& op = OperationForMarker(record);
    std::string lineBreak;
    TStringList lines = TTextSourceFileOperation::LoadTextFile(record.OwnerFile, &lineBreak);
    op.RemoveMarker(record, lines);
    TTextSourceFileOperation::SaveTextFile(record.OwnerFile, lines, lineBreak);
}

void ReplaceMarkerInFile(const TCodeInfoObj& oldRecord, const TCodeInfoObj& newRecord) {
    auto& op = OperationForMarker(oldRecord);
    std::string lineBreak;
    TStringList lines = TTextSourceFileOperation::LoadTextFile(oldRecord.OwnerFile, &lineBreak);
    op.ReplaceMarker(oldRecord, newRecord, lines);
    TTextSourceFileOperation::SaveTextFile(oldRecord.OwnerFile, lines, lineBreak);
}

}  // namespace pinlore
