#pragma once
// Marker lines in source files: the codec that composes and reads them.
//
// A marker is one comment line of a fixed syntax:
//   CommentStart<-M-><-C->title</-C-><-T->type\path\</-T-><-H->hint</-H-></-M->CommentFinish
// and a file the user has worked through carries the read marker line
//   CommentStart<-R->True</-R->CommentFinish
// The delimiters come from the file type of the file at hand.
#include <optional>
#include <string>
#include <string_view>

#include "library/CodeLibDataUnit.h"
#include "markers/StringOps.h"

namespace pinlore {

// Tag names; the opening form is "<" + tag + ">", the closing one "</" + tag + ">".
inline constexpr const char* kMarkerTag = "-M-";
inline constexpr const char* kTitleTag = "-C-";
inline constexpr const char* kTypeTag = "-T-";
inline constexpr const char* kHintTag = "-H-";
inline constexpr const char* kReadTag = "-R-";

// A line break inside a value is written as this text so that the marker stays
// on one line.
inline constexpr const char* kLineBreakEscape = "_13_10";
// Type of a marker whose line names none (read back with a trailing backslash).
inline constexpr const char* kUndefinedType = "UnDefine";
// Title of a marker whose line carries an empty one.
inline constexpr const char* kUnnamedTitle = "Unname";
// First character of a favourite's title text.
inline constexpr const char* kFavouritePrefix = "-";

class TTextSourceFileOperation {
public:
    std::string CommentStart;   // '{', '//', or empty
    std::string CommentFinish;  // '}', or empty for line comments

    // --- tags (no delimiters involved) ---
    static std::string OpenTag(std::string_view tag);
    static std::string CloseTag(std::string_view tag);
    static std::string WrapTag(std::string_view tag, std::string_view value);
    // The text between the first opening text and the first closing text after
    // it; nullopt when either is missing.
    static std::optional<std::string> ExtractBetween(std::string_view text, std::string_view opening,
                                                     std::string_view closing);
    // The value of the first occurrence of the tag; empty when there is none.
    static std::string ExtractTagValue(std::string_view tag, std::string_view text);
    // The line holds the opening tag and, from there on, the closing tag.
    // Matching is exact; delimiters and code around the tags do not matter.
    static bool HasTagPair(std::string_view tag, std::string_view line);
    static bool IsMarkerLine(std::string_view line);
    static bool IsReadMarkerLine(std::string_view line);
    // True when the read marker's value, trimmed, is "true" in any letter case.
    static bool ReadMarkerValue(std::string_view line);

    // --- escape of line breaks in values ---
    // CR LF becomes "_13_10"; so does a lone CR or a lone LF, which would
    // otherwise split the marker line (it reads back as CR LF).
    static std::string EscapeValue(std::string_view value);
    // Every "_13_10" becomes CR LF.
    static std::string UnescapeValue(std::string_view value);

    // --- lines with this object's delimiters ---
    std::string WrapComment(std::string_view text) const;
    // The canonical marker line of the record; nothing trimmed, no defaults.
    std::string ComposeMarkerLine(const TCodeInfoObj& record) const;
    std::string ComposeReadMarkerLine() const;

    // Sets Title, TypePath and Hint from a marker body (the text between
    // <-M-> and </-M->) and moves a favourite mark into TitlePrefix. Missing
    // tags give empty values.
    static void ParseMarkerBody(std::string_view body, TCodeInfoObj& record);
    // The canonical reading of a marker line: its body parsed, an empty type
    // read as "UnDefine\", a trailing backslash added to the type when missing,
    // an empty title read as "Unname". Returns the body.
    static std::string ReadMarkerLine(std::string_view line, TCodeInfoObj& record);
};

}  // namespace pinlore
