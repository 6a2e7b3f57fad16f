/*
 * Byte-string helpers for case folding, searching, splitting, replacing and path cleaning.
 * Case-insensitive comparisons fold only ASCII A-Z through AsciiLower. Searches route by part
 * length: short parts use a direct scan filtered by first byte, and longer ones use the
 * TLinearSearch prefix table, so cost stays linear in the text. FoldedCase is the one routine that
 * folds full Unicode, through utf8proc. Path routines give a single absolute, normalized form that
 * IsPathUnder then compares name by name.
 */
#include "base/StringOps.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace pinlore {

bool IsEmptyText(std::string_view text) { return text.empty(); }

// Bytes outside A-Z pass unchanged, including every byte of a multi-byte UTF-8 character, since
// those are all 0x80 or above.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

static char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string AsciiLowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

std::string AsciiUpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

// Texts of different lengths never match, so the byte loop never reads past either text.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

namespace {

// Parts up to this long are searched the plain way: a position costs at most
// this many comparisons, so the search stays linear in the text.
constexpr std::size_t kShortPart = 64;

// Knuth-Morris-Pratt over bytes, folded or exact: linear in text and part
// whatever they hold (a crafted line that matches long prefixes of the part
// at every position costs no more than any other).
class TLinearSearch {
public:
    // Next_ is sized m+1, and its first two entries stay 0. For the part "abab", the loop fills
    // Next_ as 0,0,0,1,2: after a mismatch with three bytes matched, the search resumes as if one
    // byte ("a") matched.
    TLinearSearch(std::string_view part, bool ignoreCase) : Part_(part), Fold_(ignoreCase), Next_(part.size() + 1) {
        if (Fold_) Part_ = AsciiLowerCase(part);
        std::size_t k = 0;
        for (std::size_t i = 1; i < Part_.size(); ++i) {
            while (k > 0 && Part_[i] != Part_[k]) k = Next_[k];
            if (Part_[i] == Part_[k]) ++k;
            Next_[i + 1] = k;
        }
    }
    // k counts the part's bytes matched so far. On a mismatch it falls back through Next_ instead
    // of rescanning the text. In "xabab", the part "abab" completes at i=4 and the result is 1.
    std::size_t Find(std::string_view text, std::size_t from) const {
        const std::size_t m = Part_.size();
        std::size_t k = 0;
        for (std::size_t i = from; i < text.size(); ++i) {
            const char c = Fold_ ? AsciiLower(text[i]) : text[i];
            while (k > 0 && c != Part_[k]) k = Next_[k];
            if (c == Part_[k] && ++k == m) return i + 1 - m;
        }
        return std::string_view::npos;
    }

private:
    std::string Part_;
    bool Fold_;
    std::vector<std::size_t> Next_;  // Next_[k]: the longest border of the part's first k bytes
};

// This relies on FindText's checks that part is non-empty, no longer than text, and that from <=
// last. Without them, part[0] and text.size() - part.size() would be invalid.
std::size_t FindShortText(std::string_view text, std::string_view part, std::size_t from) {
    const char first = AsciiLower(part[0]);
    const char firstUpper = AsciiUpper(part[0]);
    const std::size_t last = text.size() - part.size();
    for (std::size_t i = from; i <= last; ++i) {
        // This is a cheap first-byte test in both cases before the full folded comparison.
        if (text[i] != first && text[i] != firstUpper) continue;
        if (SameText(text.substr(i, part.size()), part)) return i;
    }
    return std::string_view::npos;
}

}  // namespace

std::size_t FindText(std::string_view text, std::string_view part, std::size_t from) {
    // The last test also keeps the unsigned subtraction from wrapping, because part.size() <=
    // text.size() is checked first.
    if (part.empty() || part.size() > text.size() || from > text.size() - part.size()) return std::string_view::npos;
    if (part.size() <= kShortPart) return FindShortText(text, part, from);
    return TLinearSearch(part, true).Find(text, from);
}

// The part comes first and the text second, the reverse of FindText.
bool ContainsText(std::string_view part, std::string_view text) {
    return FindText(text, part) != std::string_view::npos;
}

std::size_t CountOccurrences(std::string_view text, std::string_view part) {
    if (part.empty()) return 0;
    std::size_t count = 0;
    // Restarting one byte after each hit counts overlaps, so "aa" occurs twice in "aaa".
    for (std::size_t p = text.find(part); p != std::string_view::npos; p = text.find(part, p + 1)) ++count;
    return count;
}

TStringList SplitString(std::string_view text, char separator) {
    TStringList out;
    if (text.empty()) return out;
    // Only one leading separator is dropped, so ",,a" gives "" and "a".
    if (text.front() == separator) text.remove_prefix(1);
    std::size_t start = 0;
    for (std::size_t p = text.find(separator); p != std::string_view::npos; p = text.find(separator, start)) {
        out.emplace_back(text.substr(start, p - start));
        start = p + 1;
    }
    out.emplace_back(text.substr(start));
    return out;
}

void StripTrailingBackslash(std::string& text) {
    if (!text.empty() && text.back() == '\\') text.pop_back();
}

std::string_view WithoutTrailingSlash(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

std::string FoldedCase(std::string_view text) {
    // Pure ASCII needs only ASCII folding, which skips utf8proc.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return AsciiLowerCase(text);
    utf8proc_uint8_t* folded = nullptr;
    const utf8proc_ssize_t size =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                     &folded, static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD | UTF8PROC_COMPOSE | UTF8PROC_STABLE));
    // A negative size means utf8proc rejected the input, for example when it is not valid UTF-8.
    if (size < 0) return AsciiLowerCase(text);
    std::string out(reinterpret_cast<const char*>(folded), static_cast<std::size_t>(size));
    // utf8proc allocates the buffer with malloc, so it is released with free after copying.
    std::free(folded);
    return out;
}

std::string CleanPath(std::string_view path) {
    std::filesystem::path full(path);
    if (!full.is_absolute()) {
        std::error_code ec;
        // The error_code overload reports a failure instead of throwing.
        full = std::filesystem::current_path(ec) / full;
    }
    // "a/./b/../c/" run from "/w" gives "/w/a/c/" after lexically_normal, then "/w/a/c" here.
    return std::string(WithoutTrailingSlash(full.lexically_normal().string()));
}

bool IsPathUnder(std::string_view path, std::string_view folder) {
    // The general test below would need a second "/" after the root, so the root is checked on its
    // own.
    if (folder == "/") return path.size() > 1 && path.front() == '/';
    // With folder "/a/b", the path "/a/b/c" has "/" at index 4 and is under it; "/a/bc" has "c"
    // there and is not.
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

std::string LeftOfNth(std::string_view text, std::string_view separator, int n) {
    if (n <= 0 || separator.empty()) return std::string(text);
    std::size_t p = std::string_view::npos;
    std::size_t from = 0;
    for (int found = 0; found < n; ++found) {
        p = text.find(separator, from);
        if (p == std::string_view::npos) return std::string(text);
        from = p + 1;
    }
    return std::string(text.substr(0, p));
}

std::string RightOfNthFromEnd(std::string_view text, std::string_view separator, int n) {
    // Searching backward starts at the last spot where a whole separator fits.
    if (n <= 0 || separator.empty() || separator.size() > text.size()) return {};
    std::size_t from = text.size() - separator.size();
    std::size_t p = std::string_view::npos;
    for (int found = 0; found < n; ++found) {
        p = text.rfind(separator, from);
        if (p == std::string_view::npos) return {};
        if (found + 1 < n) {
            // At p == 0, p - 1 would wrap around, so there is nothing more to find.
            if (p == 0) return {};
            from = p - 1;
        }
    }
    // For "a.b.c" with "." and n=2, the hits are 3 then 1, giving "b.c".
    return std::string(text.substr(p + separator.size()));
}

std::string LeftOfFirst(std::string_view text, std::string_view separator) { return LeftOfNth(text, separator, 1); }

std::string RightOfLast(std::string_view text, std::string_view separator) {
    return RightOfNthFromEnd(text, separator, 1);
}

static std::string ReplaceWith(std::string_view text, std::string_view part, std::string_view replacement,
                               bool ignoreCase) {
    if (part.empty()) return std::string(text);
    // A long part is searched in linear time, with one table for all its occurrences.
    std::optional<TLinearSearch> linear;
    // One table is built per call and reused for every occurrence. An exact replacement with a
    // long part also uses it, unfolded.
    if (part.size() > kShortPart) linear.emplace(part, ignoreCase);
    auto find = [&](std::size_t from) {
        if (linear) return linear->Find(text, from);
        return ignoreCase ? FindText(text, part, from) : text.find(part, from);
    };
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (;;) {
        std::size_t p = find(start);
        if (p == std::string_view::npos) break;
        out.append(text.substr(start, p - start));
        out.append(replacement);
        // Searching resumes after the whole match, so replaced occurrences never overlap.
        start = p + part.size();
    }
    out.append(text.substr(start));
    return out;
}

std::string ReplaceText(std::string_view text, std::string_view part, std::string_view replacement) {
    return ReplaceWith(text, part, replacement, true);
}

std::string ReplaceAll(std::string_view text, std::string_view part, std::string_view replacement) {
    return ReplaceWith(text, part, replacement, false);
}

std::string Trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return std::string(text.substr(b, e - b));
}

std::string ExtractFileExt(std::string_view path) {
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder name: "/a.d/b" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return std::string(path.substr(dot));
}

}  // namespace pinlore
