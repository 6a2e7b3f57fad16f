#pragma once
// The marker commands' changes made to a text rather than a file: a text in,
// the changed text out, nothing written and the library untouched. An editor
// that holds a file's text (unsaved changes included) asks for the change and
// applies it itself. The lines are cut and written back as a command on the
// file would (CR LF, lone CR and lone LF breaks; a changed line keeps the
// break it had, a new one gets the text's own first break). A text whose
// last line has no break is left without one.
//
// fileName names the file the text belongs to: its extension gives the
// delimiters of the file's type.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "markers/MarkerValues.h"
#include "markers/SourceFileOperation.h"

namespace pinlore {

// The line with the marker's comment taken out, as a removal leaves it:
// nullopt when the line goes whole (it held nothing but the marker); code
// beside the marker stays, and a line comment going on after it stays one.
// The marker is found by its line composed with op's delimiters, else by its
// tags whatever the delimiters.
std::optional<std::string> LineWithoutMarker(const TTextSourceFileOperation& op, std::string_view line,
                                             const TMarkerValues& marker);

// The marker line lineIndex (0-based) of the text reads back to; nullopt when
// that line is no marker line or not in the text.
std::optional<TMarkerValues> MarkerValuesAt(const std::string& fileName, std::string_view text, int lineIndex);

// Whether the text reads as read: its first read marker line says so.
bool TextIsRead(std::string_view text);

// What a new marker at line lineIndex of the text is offered: the title "New
// marker" (to be typed over; a marker needs one), and the type path of the
// nearest marker line above it, else below it, else the one offered for a
// new marker in a file of the type (OfferedTypePath).
TMarkerValues OfferedNewMarker(const std::string& fileName, std::string_view text, int lineIndex);

// A new marker line (the values composed with the delimiters of the file's
// type) goes in before line lineIndex (0..line count); nothing else changes.
std::string TextWithNewMarker(const std::string& fileName, std::string_view text, int lineIndex,
                              const TMarkerValues& marker);
// The marker of line lineIndex leaves the text; nullopt when the line holds
// no marker.
std::optional<std::string> TextWithoutMarker(const std::string& fileName, std::string_view text, int lineIndex);
// The marker of line lineIndex gets the favourite mark or loses it, where it
// stands; nullopt when the line holds no marker, when it already is as asked,
// or when a title beginning with the mark would still read as a favourite.
std::optional<std::string> TextWithFavourite(const std::string& fileName, std::string_view text, int lineIndex,
                                             bool favourite);
// Every read marker goes (code beside one stays), then with isRead the read
// marker line comes first.
std::string TextWithReadState(const std::string& fileName, std::string_view text, bool isRead);

// A whole marker line offered where a line holds, before the cursor, only
// the start of one: the file type's comment start, or more of the line as it
// would be composed ("//", "//<-M"). From is the byte where the typed start
// begins (blanks before it stay); Line replaces it up to the cursor: the
// values OfferedNewMarker gives, composed for the file's type.
struct TMarkerLineCompletion {
    std::size_t From = 0;
    std::string Line;
};
std::optional<TMarkerLineCompletion> CompletedMarkerLine(const std::string& fileName, std::string_view text,
                                                         int lineIndex, std::string_view typed);

// The next segments of the type paths that go on from typed, the part of a
// type path written so far up to its last "\" (ASCII letters in any case):
// each once, in the order of typePaths ("A\B\", "A\C\" after "a\" give B
// and C).
std::vector<std::string> NextTypeSegments(const std::vector<std::string>& typePaths, std::string_view typed);

// What is wrong with a marker line as the library would keep it.
struct TMarkerLineCheck {
    enum TKind {
        Fine,
        NotCanonical,  // a scan would rewrite the line: tags in another order,
                       // a value missing, a type without its trailing "\", ...
        UnsafeValue,   // a value holds a tag text or the comment's end
    };
    TKind Kind = Fine;
    std::string Message;
    // The line rewritten canonically (an unsafe value without the texts that
    // make it so); nullopt when no rewrite reads back as meant.
    std::optional<std::string> Fixed;
};
// The check of one line of a file of that name; Fine for a line that holds
// no marker.
TMarkerLineCheck CheckMarkerLine(const std::string& fileName, std::string_view line);

}  // namespace pinlore
