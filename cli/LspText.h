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
// The clean path (CleanPath) of a "file:" URI, percent-decoding undone
// first: "%2e%2e" and ".." name the parent folder alike and are resolved
// before any caller compares the path. nullopt for another scheme, a remote
// host, a relative path or one holding a NUL byte.
std::optional<std::string> PathOfUri(std::string_view uri);

// Whether no array or object of the JSON text lies deeper than depth (the
// outermost value is depth 1); strings are skipped, so brackets in them do
// not count. Checked before the text is parsed, so that nothing recursing
// over a value ever meets a deeper one.
bool JsonDepthWithin(std::string_view text, int depth);

// How positions count a line's characters: the protocol's default UTF-16
// code units, or bytes when the client takes UTF-8. One setting for the
// process, made when a server starts.
enum class TPositionEncoding { Utf16, Utf8 };
void SetPositionEncoding(TPositionEncoding encoding);
TPositionEncoding PositionEncoding();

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
// The characters of the bytes as positions count them.
std::size_t PositionLength(std::string_view text);
// The bytes of line taken by character units of the position encoding
// (clamped to the line).
std::size_t BytesOfCharacters(std::string_view line, long long character);

// An open document's text with the starts of its lines, kept as changes
// arrive: a change reads only the lines around it again, so a batch of many
// small changes costs no more than the changes themselves.
class TDocumentText {
public:
    explicit TDocumentText(std::string text = {});
    const std::string& Text() const { return Text_; }
    // The byte offset of an LSP position, clamped to the text.
    std::size_t Offset(long long line, long long character) const;
    // The bytes from..to (to >= from, both within the text) become text.
    void Replace(std::size_t from, std::size_t to, std::string_view text);

private:
    std::string Text_;
    std::vector<std::size_t> Starts_;  // as TTextLines cuts the text
};

// One TextEdit turning before into after: the lines from the first that
// differs to the last that differs replaced; null when the texts are equal.
TJson TextEditBetween(std::string_view before, std::string_view after);

// A JSON text of the value; bytes that are no UTF-8 become U+FFFD.
std::string JsonText(const TJson& value);
// Appends text as a JSON string, as JsonText writes it.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace pinlore::cli
