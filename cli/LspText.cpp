/*
 * Converts between file paths and file URIs, between byte offsets and protocol positions, and
 * between values and JSON text for the language server. A position's character counts UTF-16 units
 * or bytes, chosen once for the process by SetPositionEncoding; every count goes through
 * BytesOfCharacters or PositionLength. TTextLines cuts a fixed text into lines for lookups both
 * ways, and TextEditBetween uses it to express a change as one edit of whole lines. TDocumentText
 * holds an open document, and Replace keeps its line starts in step with each change.
 */
#include "cli/LspText.h"

#include <algorithm>

#include "base/StringOps.h"

namespace pinlore::cli {

namespace {

// '/' is kept so the path's separators stay; every other byte outside this set is percent-encoded.
bool Unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of the UTF-8 sequence starting at text[i] when it is a valid one;
// 1 otherwise.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length (110xxxxx two, 1110xxxx three, 11110xxx four), and every
    // following byte must be 10xxxxxx; a stray or cut-off byte counts as a sequence of one, so
    // callers always move on.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (i + n > text.size()) return 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

// Shared by every position conversion in the process.
TPositionEncoding Encoding = TPositionEncoding::Utf16;

// Where the line starting at start ends (its break left out), and where the
// next one starts.
std::size_t LineEnd(std::string_view text, std::size_t start) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    return end;
}
std::size_t NextStart(std::string_view text, std::size_t end) {
    // A CR LF pair is one break, as is a lone CR or LF; at the end of the text this gives size +
    // 1, which ends the callers' loops.
    return end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
}

}  // namespace

void SetPositionEncoding(TPositionEncoding encoding) { Encoding = encoding; }
TPositionEncoding PositionEncoding() { return Encoding; }

// Counts open brackets outside strings, skipping escaped characters inside them, and fails once
// the count passes depth: with depth 2, "[[[]]]" fails at the third '['.
bool JsonDepthWithin(std::string_view text, int depth) {
    int level = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '[' || c == '{') {
            if (++level > depth) return false;
        } else if (c == ']' || c == '}') {
            --level;
        }
    }
    return true;
}

std::string UriOfPath(std::string_view path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (char ch : path) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (Unreserved(c)) {
            uri += ch;
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

std::optional<std::string> PathOfUri(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size() || !std::equal(scheme.begin(), scheme.end(), uri.begin(), [](char a, char b) {
            return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
        }))
        return std::nullopt;
    std::string_view rest = uri.substr(scheme.size());
    // "file://localhost/x" is "file:///x"; another host is not ours.
    if (rest.starts_with("localhost/")) rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // A '%' without two hex digits after it is kept as it is.
        if (rest[i] == '%' && i + 2 < rest.size() + 0 && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
            path += static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            break;
        } else {
            path += rest[i];
        }
    }
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return CleanPath(path);
}

// Empty text has no lines, and a break at the very end starts no line after it: "ab\n" is one line
// of length 2.
TTextLines::TTextLines(std::string_view text) : Text_(text) {
    std::size_t start = 0;
    const std::size_t n = text.size();
    while (start < n) {
        std::size_t end = start;
        while (end < n && text[end] != '\n' && text[end] != '\r') ++end;
        Starts_.push_back(start);
        Lengths_.push_back(end - start);
        if (end < n && text[end] == '\r' && end + 1 < n && text[end + 1] == '\n')
            start = end + 2;
        else
            start = end + 1;
    }
}

std::string_view TTextLines::Line(int index) const {
    const auto i = static_cast<std::size_t>(index);
    return Text_.substr(Starts_[i], Lengths_[i]);
}

TJson TTextLines::Position(std::size_t offset) const {
    offset = std::min(offset, Text_.size());
    // The line holding the offset: the last one starting at or before it. An
    // offset past the last break is the start of the line after it.
    auto it = std::upper_bound(Starts_.begin(), Starts_.end(), offset);
    if (it == Starts_.begin()) return {{"line", 0}, {"character", 0}};
    std::size_t line = static_cast<std::size_t>(it - Starts_.begin()) - 1;
    const std::size_t lineEnd = Starts_[line] + Lengths_[line];
    if (offset > lineEnd) return {{"line", line + 1}, {"character", 0}};
    return {{"line", line}, {"character", PositionLength(Text_.substr(Starts_[line], offset - Starts_[line]))}};
}

TJson TTextLines::LineRange(int index) const {
    const std::size_t start = Start(index);
    return {{"start", Position(start)}, {"end", Position(start + Lengths_[static_cast<std::size_t>(index)])}};
}

std::size_t TTextLines::Offset(int line, int character) const {
    if (line < 0) return 0;
    // A character past the line's end stops at that end, before the break.
    if (line >= Count()) return Text_.size();
    return Start(line) + BytesOfCharacters(Line(line), character);
}

std::size_t BytesOfCharacters(std::string_view line, long long character) {
    if (character <= 0) return 0;
    if (Encoding == TPositionEncoding::Utf8)
        return static_cast<std::size_t>(
            std::min<unsigned long long>(static_cast<unsigned long long>(character), line.size()));
    std::size_t i = 0;
    // A four-byte sequence is two UTF-16 units, all else one. For "é😀" with character 2: é reaches
    // 1 unit at byte 2, then 😀 reaches 3 units at byte 6, so a position inside a surrogate pair
    // moves past the whole character.
    for (long long units = 0; i < line.size() && units < character;) {
        const std::size_t n = SequenceLength(line, i);
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return i;
}

std::size_t PositionLength(std::string_view text) {
    return Encoding == TPositionEncoding::Utf8 ? text.size() : Utf16Length(text);
}

TDocumentText::TDocumentText(std::string text) : Text_(std::move(text)) {
    for (std::size_t start = 0; start < Text_.size(); start = NextStart(Text_, LineEnd(Text_, start)))
        Starts_.push_back(start);
}

std::size_t TDocumentText::Offset(long long line, long long character) const {
    if (line < 0) return 0;
    if (line >= static_cast<long long>(Starts_.size())) return Text_.size();
    const std::size_t start = Starts_[static_cast<std::size_t>(line)];
    return start + BytesOfCharacters(std::string_view(Text_).substr(start, LineEnd(Text_, start) - start), character);
}

void TDocumentText::Replace(std::size_t from, std::size_t to, std::string_view text) {
    // The lines are cut again from the line before the one changed (a break
    // just before the change may join one in it: CR, then LF), until a start
    // past the change meets one of the old starts after it: from there on
    // the old starts hold, moved by the change's length.
    const auto first = std::upper_bound(Starts_.begin(), Starts_.end(), from);
    // For "a\nb\nc\n" with starts {0, 2, 4}, replacing "b" (2 to 3) by "xy": keep is 0 and the
    // tail {4} becomes {5}. Cutting from 0 gives 0 and 2, then meets 5 in the tail and copies the
    // rest, leaving {0, 2, 5}.
    std::size_t keep = first == Starts_.begin() ? 0 : static_cast<std::size_t>(first - Starts_.begin()) - 1;
    if (keep > 0) --keep;
    const std::size_t origin = keep < Starts_.size() ? Starts_[keep] : 0;
    // Starts at or after the end of the replaced range survive the change, moved by the difference
    // in length.
    std::vector<std::size_t> tail(std::lower_bound(Starts_.begin(), Starts_.end(), to), Starts_.end());
    Text_.replace(from, to - from, text);
    for (std::size_t& start : tail) start = start - (to - from) + text.size();
    Starts_.resize(keep);
    const std::size_t changedEnd = from + text.size();
    std::size_t t = 0;
    for (std::size_t start = origin; start < Text_.size(); start = NextStart(Text_, LineEnd(Text_, start))) {
        // A start inside the new text cannot be an old one, so matching waits until past it.
        if (start >= changedEnd) {
            while (t < tail.size() && tail[t] < start) ++t;
            if (t < tail.size() && tail[t] == start) {
                Starts_.insert(Starts_.end(), tail.begin() + static_cast<std::ptrdiff_t>(t), tail.end());
                return;
            }
        }
        Starts_.push_back(start);
    }
}

std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = SequenceLength(text, i);
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return units;
}

TJson TextEditBetween(std::string_view before, std::string_view after) {
    if (before == after) return nullptr;
    const TTextLines lines(before);
    // From the start of the first line that differs...
    std::size_t from = 0;
    for (int i = 0; i < lines.Count(); ++i) {
        const std::size_t next = i + 1 < lines.Count() ? lines.Start(i + 1) : before.size();
        if (next > after.size() ||
            before.compare(lines.Start(i), next - lines.Start(i), after, lines.Start(i), next - lines.Start(i)) != 0)
            break;
        from = next;
    }
    // ... to the start of the line after the last that differs.
    std::size_t same = 0;
    // The common tail stops at from, so it never overlaps the common head in either text.
    const std::size_t most = std::min(before.size(), after.size()) - from;
    while (same < most && before[before.size() - 1 - same] == after[after.size() - 1 - same]) ++same;
    auto lineStart = [&](std::size_t at) {
        if (at == before.size() || at == from) return true;
        const char c = before[at - 1];
        // A CR followed by an LF does not end a line; the LF does.
        return c == '\n' || (c == '\r' && before[at] != '\n');
    };
    while (same > 0 && !lineStart(before.size() - same)) --same;
    const std::size_t to = before.size() - same;
    return {{"range", {{"start", lines.Position(from)}, {"end", lines.Position(to)}}},
            {"newText", std::string(after.substr(from, after.size() - same - from))}};
}

// Compact output; invalid UTF-8 is replaced rather than raising an error.
std::string JsonText(const TJson& value) { return value.dump(-1, ' ', false, TJson::error_handler_t::replace); }

void AppendJsonString(std::string& out, std::string_view text) {
    // Printable ASCII without quote or backslash is written as it is; the
    // rest (escapes, UTF-8, broken UTF-8 replaced) by the JSON library.
    const bool plain =
        std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
    if (!plain) {
        out += JsonText(TJson(std::string(text)));
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

}  // namespace pinlore::cli
