#pragma once
// A text in pieces, read in place: the document as an editor holds it (the
// text before the editor's gap and the text after it; reading it as one
// piece would move the gap, which costs a copy of the text behind it), or a
// text written in pieces. The pages compare a text with the one they hold
// by these, to change only the lines that differ.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class QsciScintillaBase;

namespace pinlore {

class TSpans {
public:
    explicit TSpans(std::vector<std::string_view> parts);
    static TSpans OfEditor(const QsciScintillaBase& editor);
    std::size_t Size() const { return Size_; }
    char At(std::size_t i) const;
    std::string Copy(std::size_t from, std::size_t to) const;
    // How many bytes at the start are the same in both.
    static std::size_t SameStart(const TSpans& a, const TSpans& b);
    // How many bytes at the end (at most limit) are the same in both.
    static std::size_t SameEnd(const TSpans& a, const TSpans& b, std::size_t limit);

private:
    std::vector<std::string_view> Parts_;
    std::size_t Size_ = 0;
};

}  // namespace pinlore
