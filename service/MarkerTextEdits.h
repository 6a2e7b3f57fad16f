#pragma once
// The marker commands' changes made to a text rather than a file: a text in,
// the changed text out, nothing written and the library untouched. An editor
// that holds a file's text (unsaved changes included) asks for the change and
// applies it itself. The lines are cut and written back as a command on the
// file would (CR LF, lone CR and lone LF breaks; a changed line keeps the
// break it had, a new one gets the text's own first break).
//
// fileName names the file the text belongs to: its extension gives the
// delimiters of the file's type.
#include <optional>
#include <string>
#include <string_view>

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
