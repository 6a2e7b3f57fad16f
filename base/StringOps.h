#pragma once
// Plain text operations shared by the marker codec, the file type table, the
// settings file and the windows. Texts are byte strings; every comparison that
// ignores letter case folds ASCII A-Z only, so multi-byte characters are never
// touched; FoldedCase alone folds all of Unicode, for searches by letters.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pinlore {

// An ordered list of texts: the lines of a file, the entries of a section.
using TStringList = std::vector<std::string>;

// True exactly when the text is empty.
bool IsEmptyText(std::string_view text);

// Whether part occurs in text ignoring ASCII letter case; false for an empty part.
bool ContainsText(std::string_view part, std::string_view text);

// Number of occurrences of part in text, overlapping ones counted; 0 for an
// empty part.
std::size_t CountOccurrences(std::string_view text, std::string_view part);

// Cuts text at every separator. An empty text gives an empty list; one leading
// separator is dropped; the part after the last separator is always added:
// 'a\b\' gives 'a', 'b', ''.
TStringList SplitString(std::string_view text, char separator);

// Removes one backslash from the end of the text when it ends with one. In
// UTF-8 a byte with the backslash's code is always a whole character, never
// the tail of a longer one, so looking at the last byte is enough.
void StripTrailingBackslash(std::string& text);
// The path without its trailing slashes; the root "/" stays.
std::string_view WithoutTrailingSlash(std::string_view path);
// The one form of a path every caller compares: absolute (a relative path is
// taken from the working folder), "." and ".." resolved by the names alone
// (never above "/", no link followed), no doubled or trailing "/". Every
// path that comes in from outside is cleaned once where it enters.
std::string CleanPath(std::string_view path);
// Whether the clean path lies inside the clean folder (not the folder
// itself), compared a whole name at a time: "/a/bc" is not under "/a/b".
bool IsPathUnder(std::string_view path, std::string_view folder);

// The text before the n-th separator counted from the start; the whole text
// when there are fewer separators or n is 0.
std::string LeftOfNth(std::string_view text, std::string_view separator, int n);
// The text after the n-th separator counted from the end; empty when there are
// fewer separators or n is 0.
std::string RightOfNthFromEnd(std::string_view text, std::string_view separator, int n);
std::string LeftOfFirst(std::string_view text, std::string_view separator);
std::string RightOfLast(std::string_view text, std::string_view separator);

// ASCII case folding and the comparisons built on it.
char AsciiLower(char c);
std::string AsciiLowerCase(std::string_view text);
std::string AsciiUpperCase(std::string_view text);
// The text with letter case folded over all of Unicode ("ÜNÏ" and "ünï"
// fold alike; composed and decomposed letters too), for matching by letters
// rather than bytes. A text that is no UTF-8 has its ASCII letters folded.
std::string FoldedCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);
// Position of the first occurrence of part in text at or after from, ignoring
// ASCII letter case; npos when none (and for an empty part).
std::size_t FindText(std::string_view text, std::string_view part, std::size_t from = 0);
// Every occurrence of part replaced by replacement, ignoring ASCII letter case.
std::string ReplaceText(std::string_view text, std::string_view part, std::string_view replacement);
// Every occurrence of part replaced by replacement, matching exactly.
std::string ReplaceAll(std::string_view text, std::string_view part, std::string_view replacement);

// Leading and trailing blanks and control characters (bytes up to 0x20) removed.
std::string Trim(std::string_view text);

// The extension of a file path with its dot, in its own case ('/a/b.Pas' gives
// '.Pas'); empty when the last path element holds no dot.
std::string ExtractFileExt(std::string_view path);

}  // namespace pinlore
