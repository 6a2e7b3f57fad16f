#pragma once
// What the language server needs of a text as the editor counts it: file
// URIs, lines (ended by CR LF, lone CR or LF, as the marker codec cuts them),
// positions in UTF-16 code units, and the edit that turns one text into
// another.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pinlore::cli {

using TJson = nlohmann::json;

// "file://" and the path, every byte but letters, digits, "/" and "-._~"
// percent-encoded.
std::string UriOfPath(std::string_view path);
// The path of a "file:" URI (percent-decoding undone); nullopt for another
// scheme, a remote host or a relative path.
std::optional<std::string> PathOfUri(std::string_view uri);

class TTextLines {
public:
    // text must outlive the object.
    explicit TTextLines(std::string_view text);
    int Count() const { return static_cast<int>(Starts_.size()); }
    // The line without its break; index must be below Count.
    std::string_view Line(int index) const;
    std::size_t Start(int index) const { return Starts_[static_cast<std::size_t>(index)]; }
    // {"line", "character"} of a byte offset into the text (0..size).
    TJson Position(std::size_t offset) const;
    // The range of the whole line, its break left out.
    TJson LineRange(int index) const;
    // The byte offset of an LSP position, clamped to the text.
    std::size_t Offset(int line, int character) const;

private:
    std::string_view Text_;
    std::vector<std::size_t> Starts_;
    std::vector<std::size_t> Lengths_;
};

// Code units of UTF-16 the bytes take (a byte that begins no valid UTF-8
// sequence counts as one).
std::size_t Utf16Length(std::string_view text);

// One TextEdit turning before into after: the lines from the first that
// differs to the last that differs replaced; null when the texts are equal.
TJson TextEditBetween(std::string_view before, std::string_view after);

// A JSON text of the value; bytes that are no UTF-8 become U+FFFD.
std::string JsonText(const TJson& value);

}  // namespace pinlore::cli
