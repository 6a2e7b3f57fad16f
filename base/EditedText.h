#pragma once
// A file's text edited a few lines at a time, without cutting the whole text
// into lines: a marker command on a file of hundreds of megabytes holds the
// file once, plus the lines it changes. The new text is handed out as pieces
// of the old one and of the changed lines, each line followed by the file's
// own line break, as any write of a file's lines gives it.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/StringOps.h"

namespace pinlore {

class TEditedText {
public:
    // text must outlive the object.
    explicit TEditedText(std::string_view text);

    const std::string& LineBreak() const { return LineBreak_; }
    int LineCount() const;
    // The first line (0-based, in the text as read) for which found holds.
    bool FindLine(const std::function<bool(std::string_view)>& found, int& index) const;
    // The line as read; index must be below LineCount.
    std::string_view LineAt(int index) const;
    // Every line for which found holds.
    std::vector<int> LinesWhere(const std::function<bool(std::string_view)>& found) const;

    // The line at index (as read) becomes the given lines: none removes it
    // with its break. index == LineCount adds the lines after the last one.
    void Replace(int index, TStringList lines);
    // Inserts a line before the line at index (LineCount: after the last).
    void InsertBefore(int index, std::string line);
    bool Changed() const { return !Edits_.empty(); }

    // The new text as pieces to be written one after another; they point
    // into the text and into scratch.
    std::vector<std::string_view> Pieces(std::string& scratch) const;

private:
    struct TLine {
        std::size_t Offset = 0, Length = 0, BreakLength = 0;
    };
    // Calls each(index, line) for the lines in order until it returns false.
    void ForEachLine(const std::function<bool(int, const TLine&)>& each) const;
    TLine LineInfo(int index) const;
    // One pass over the text: its line count, and whether every line ends
    // with the line break it is written with.
    void Survey() const;

    struct TEdit {
        TLine Line;
        bool AtEnd = false;
        TStringList Lines;
    };
    std::string_view Text_;
    std::string LineBreak_;
    bool HasCr_ = true;  // whether the text holds a CR at all
    mutable int LineCount_ = -1;
    mutable bool Uniform_ = false;
    // The line last looked up (a command looks at the line it changes twice).
    mutable int LastIndex_ = -1;
    mutable TLine LastLine_;
    std::map<int, TEdit> Edits_;
};

}  // namespace pinlore
