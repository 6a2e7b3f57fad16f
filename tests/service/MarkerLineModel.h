#pragma once
// The reference model of the marker commands' test: what the marker line
// syntax and each command do to a file's bytes, written from what they should
// do, not from the code.
#include <cctype>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pinlore::test {
namespace ref {

using Lines = std::vector<std::string>;

struct LineSpan {
    std::size_t Offset = 0, Length = 0, Break = 0;
};

// The lines of a text: cut at CR LF, lone CR and lone LF; a break at the very
// end adds no empty line.
inline std::vector<LineSpan> Spans(const std::string& bytes) {
    std::vector<LineSpan> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') continue;
        const std::size_t brk = (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
        out.push_back({start, i - start, brk});
        i += brk - 1;
        start = i + 1;
    }
    if (start < bytes.size()) out.push_back({start, bytes.size() - start, 0});
    return out;
}

inline Lines Split(const std::string& bytes) {
    Lines out;
    for (const LineSpan& s : Spans(bytes)) out.push_back(bytes.substr(s.Offset, s.Length));
    return out;
}

// The break a rewritten file gets after every line: its own first one.
inline std::string FirstBreak(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') return "\n";
        if (bytes[i] == '\r') return (i + 1 < bytes.size() && bytes[i + 1] == '\n') ? "\r\n" : "\r";
    }
    return "\n";
}

inline std::string Join(const Lines& lines, const std::string& lineBreak) {
    std::string out;
    for (const auto& l : lines) out += l + lineBreak;
    return out;
}

inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::size_t FindCI(const std::string& hay, const std::string& needle, std::size_t from = 0) {
    if (needle.empty()) return std::string::npos;
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && Lower(hay[i + k]) == Lower(needle[k])) ++k;
        if (k == needle.size()) return i;
    }
    return std::string::npos;
}

inline bool EqualCI(const std::string& a, const std::string& b) { return a.size() == b.size() && FindCI(a, b) == 0; }

// Every occurrence of a marker's text (ignoring letter case) cut out of the
// line; where comments end with the line and text follows, the comment's
// start stays before that text.
inline std::string CutAllCI(const std::string& line, const std::string& part, const std::string& start = "",
                            bool lineComment = false) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t p = FindCI(line, part); p != std::string::npos; p = FindCI(line, part, at)) {
        out += line.substr(at, p - at);
        at = p + part.size();
        if (lineComment && line.find_first_not_of(" \t", at) != std::string::npos) out += start;
    }
    return out + line.substr(at);
}

// A line break of any kind inside a value is written as "_13_10", which
// reads back as CR LF.
inline std::string Escape(const std::string& v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\r' || v[i] == '\n') {
            out += "_13_10";
            if (v[i] == '\r' && i + 1 < v.size() && v[i + 1] == '\n') ++i;
        } else {
            out += v[i];
        }
    }
    return out;
}

inline std::string Unescape(const std::string& v) {
    std::string out;
    for (std::size_t i = 0; i < v.size();) {
        if (v.compare(i, 6, "_13_10") == 0) {
            out += "\r\n";
            i += 6;
        } else {
            out += v[i++];
        }
    }
    return out;
}

struct Values {
    std::string Prefix, Title, Type, Hint;
    bool operator==(const Values&) const = default;
};

// Where the value between the first opening text and the first closing text
// after it stands.
inline std::optional<std::pair<std::size_t, std::size_t>> Between(const std::string& text, const std::string& open,
                                                                  const std::string& close) {
    const std::size_t p = text.find(open);
    if (p == std::string::npos) return std::nullopt;
    const std::size_t q = text.find(close, p + open.size());
    if (q == std::string::npos) return std::nullopt;
    return std::make_pair(p + open.size(), q - p - open.size());
}

inline std::string Value(const std::string& text, const std::string& tag) {
    auto at = Between(text, "<" + tag + ">", "</" + tag + ">");
    return at ? text.substr(at->first, at->second) : std::string();
}

inline bool HasPair(const std::string& line, const std::string& tag) {
    return Between(line, "<" + tag + ">", "</" + tag + ">").has_value();
}

// What a marker line reads as: the values in the body, the favourite mark
// split off, the defaults of a missing type and title.
inline std::optional<Values> Parse(const std::string& line) {
    if (!HasPair(line, "-M-")) return std::nullopt;
    const std::string body = Value(line, "-M-");
    Values v;
    v.Title = Unescape(Value(body, "-C-"));
    v.Type = Unescape(Value(body, "-T-"));
    v.Hint = Unescape(Value(body, "-H-"));
    if (!v.Title.empty() && v.Title[0] == '-') {
        v.Prefix = "-";
        v.Title.erase(0, 1);
    }
    if (v.Type.empty()) v.Type = "UnDefine";
    if (v.Type.back() != '\\') v.Type += '\\';
    if (v.Title.empty()) v.Title = "Unname";
    return v;
}

inline std::string Compose(const std::string& start, const std::string& finish, const Values& v) {
    return start + "<-M-><-C->" + Escape(v.Prefix + v.Title) + "</-C-><-T->" + Escape(v.Type) + "</-T-><-H->" +
           Escape(v.Hint) + "</-H-></-M->" + finish;
}

// The values as a marker line holding them reads them back.
inline Values ReadBack(const Values& v) { return *Parse(Compose("", "", v)); }

inline bool IsReadLine(const std::string& line) { return HasPair(line, "-R-"); }

inline bool ReadValue(const std::string& line) {
    std::string v = Value(line, "-R-");
    while (!v.empty() && static_cast<unsigned char>(v.back()) <= 0x20) v.pop_back();
    std::size_t i = 0;
    while (i < v.size() && static_cast<unsigned char>(v[i]) <= 0x20) ++i;
    v.erase(0, i);
    return EqualCI(v, "true");
}

// The line with the comments holding the tag cut out: the tags, what lies
// between them, and the file type's delimiters around them (blanks between
// included). Nothing when only blanks and delimiters would be left.
inline std::optional<std::string> CutComments(std::string line, const std::string& tag, const std::string& start,
                                              const std::string& finish, bool firstOnly) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (auto at = Between(line, "<" + tag + ">", "</" + tag + ">")) {
        std::size_t from = at->first - tag.size() - 2;
        std::size_t to = at->first + at->second + tag.size() + 3;
        // Where the comment ends with the line, text after the tags is still
        // comment: its start stays, unless another comment starts there.
        std::size_t next = to;
        while (next < line.size() && blank(line[next])) ++next;
        const bool more = next < line.size() && line.compare(next, start.size(), start) != 0;
        std::size_t s = from;
        while (s > 0 && blank(line[s - 1])) --s;
        if (!start.empty() && s >= start.size() && line.compare(s - start.size(), start.size(), start) == 0 &&
            !(finish.empty() && more))
            from = s - start.size();
        std::size_t e = to;
        while (e < line.size() && blank(line[e])) ++e;
        if (!finish.empty() && line.compare(e, finish.size(), finish) == 0) to = e + finish.size();
        line.erase(from, to - from);
        if (firstOnly) break;
    }
    std::string bare;
    for (char c : line)
        if (!blank(c)) bare += c;
    if (bare.empty() || bare == start || bare == start + finish) return std::nullopt;
    return line;
}

// What an editor page shows of a file: the bytes without the first read
// marker line and its break (a last line without one takes the break before).
struct Page {
    std::string Text;
    bool IsRead = false;
    std::optional<std::string> ReadLine;
};

inline Page SplitPage(const std::string& bytes) {
    Page page;
    const std::vector<LineSpan> spans = Spans(bytes);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const std::string line = bytes.substr(spans[i].Offset, spans[i].Length);
        if (!IsReadLine(line)) continue;
        page.ReadLine = line;
        page.IsRead = ReadValue(line);
        std::size_t from = spans[i].Offset, to = spans[i].Offset + spans[i].Length + spans[i].Break;
        if (spans[i].Break == 0 && i > 0) from = spans[i - 1].Offset + spans[i - 1].Length;
        page.Text = bytes.substr(0, from) + bytes.substr(to);
        return page;
    }
    page.Text = bytes;
    return page;
}

}  // namespace ref

}  // namespace pinlore::test
