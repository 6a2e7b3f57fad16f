#include "markers/SourceFileOperation.h"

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
