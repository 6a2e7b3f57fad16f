#include "base/EditedText.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "base/FileIO.h"

namespace pinlore {

TEditedText::TEditedText(std::string_view text) : Text_(text), LineBreak_(LineBreakOf(text)) {}

void TEditedText::ForEachLine(const std::function<bool(int, const TLine&)>& each) const {
    const char* const d = Text_.data();
    const std::size_t n = Text_.size();
    std::size_t start = 0;
    int index = 0;
    while (start < n) {
        // The next break: a byte search for LF, then a look for a lone CR.
        const void* lf = std::memchr(d + start, '\n', n - start);
        std::size_t end = lf ? static_cast<const char*>(lf) - d : n;
        const void* cr = std::memchr(d + start, '\r', end - start);
        TLine line;
        line.Offset = start;
        if (cr) {
            end = static_cast<const char*>(cr) - d;
            line.BreakLength = (end + 1 < n && d[end + 1] == '\n') ? 2 : 1;
        } else {
            line.BreakLength = lf ? 1 : 0;
        }
        line.Length = end - start;
        if (!each(index++, line)) return;
        start = end + line.BreakLength;
    }
}

int TEditedText::LineCount() const {
    if (LineCount_ < 0) {
        int count = 0;
        ForEachLine([&](int, const TLine&) {
            ++count;
            return true;
        });
        LineCount_ = count;
    }
    return LineCount_;
}

TEditedText::TLine TEditedText::LineInfo(int index) const {
    TLine found;
    bool seen = false;
    ForEachLine([&](int i, const TLine& line) {
        if (i < index) return true;
        found = line;
        seen = true;
        return false;
    });
    if (!seen) throw std::out_of_range("line " + std::to_string(index) + " is not in the text");
    return found;
}

std::string_view TEditedText::LineAt(int index) const {
    const TLine line = LineInfo(index);
    return Text_.substr(line.Offset, line.Length);
}

bool TEditedText::FindLine(const std::function<bool(std::string_view)>& found, int& index) const {
    bool any = false;
    ForEachLine([&](int i, const TLine& line) {
        if (!found(Text_.substr(line.Offset, line.Length))) return true;
        index = i;
        any = true;
        return false;
    });
    return any;
}

std::vector<int> TEditedText::LinesWhere(const std::function<bool(std::string_view)>& found) const {
    std::vector<int> out;
    ForEachLine([&](int i, const TLine& line) {
        if (found(Text_.substr(line.Offset, line.Length))) out.push_back(i);
        return true;
    });
    return out;
}

void TEditedText::Replace(int index, TStringList lines) {
    auto it = Edits_.find(index);
    if (it == Edits_.end()) {
        TEdit edit;
        if (index == LineCount()) {
            edit.AtEnd = true;
            edit.Line.Offset = Text_.size();
        } else {
            edit.Line = LineInfo(index);
        }
        it = Edits_.emplace(index, std::move(edit)).first;
    }
    it->second.Lines = std::move(lines);
    // A line given back as it was is no change: the text stays as it is.
    const TEdit& edit = it->second;
    if (edit.AtEnd ? edit.Lines.empty()
                   : (edit.Lines.size() == 1 && edit.Lines[0] == Text_.substr(edit.Line.Offset, edit.Line.Length)))
        Edits_.erase(it);
}

void TEditedText::InsertBefore(int index, std::string line) {
    TStringList lines{std::move(line)};
    auto it = Edits_.find(index);
    if (it != Edits_.end())
        lines.insert(lines.end(), it->second.Lines.begin(), it->second.Lines.end());
    else if (index < LineCount())
        lines.emplace_back(LineAt(index));
    Replace(index, std::move(lines));
}

std::vector<std::string_view> TEditedText::Pieces(std::string& scratch) const {
    scratch.clear();
    // Nothing changed: the text as it stands, whatever its breaks.
    if (Edits_.empty()) return {Text_};
    // Whether every line of the text already ends with the line break it is
    // written with: then what no edit touches is written as it stands.
    bool uniform = Text_.empty() || Text_.ends_with(LineBreak_);
    if (uniform) {
        // Compared byte for byte: a lone CR and a lone LF are both one byte long.
        ForEachLine([&](int, const TLine& line) {
            uniform = Text_.compare(line.Offset + line.Length, line.BreakLength, LineBreak_) == 0;
            return uniform;
        });
    }
    scratch.clear();
    std::vector<std::string_view> pieces;
    if (!uniform) {
        // Breaks of several kinds, or none at the end: the whole text anew.
        ForEachLine([&](int i, const TLine& line) {
            auto edit = Edits_.find(i);
            if (edit == Edits_.end()) {
                scratch.append(Text_.substr(line.Offset, line.Length)).append(LineBreak_);
            } else {
                for (const auto& l : edit->second.Lines) scratch.append(l).append(LineBreak_);
            }
            return true;
        });
        auto end = Edits_.find(LineCount());
        if (end != Edits_.end())
            for (const auto& l : end->second.Lines) scratch.append(l).append(LineBreak_);
        pieces.emplace_back(scratch);
        return pieces;
    }
    // The changed lines first, so that the views into scratch stay valid.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (const auto& [index, edit] : Edits_) {
        const std::size_t from = scratch.size();
        for (const auto& l : edit.Lines) scratch.append(l).append(LineBreak_);
        spans.emplace_back(from, scratch.size() - from);
    }
    std::size_t at = 0, k = 0;
    for (const auto& [index, edit] : Edits_) {
        if (edit.Line.Offset > at) pieces.push_back(Text_.substr(at, edit.Line.Offset - at));
        pieces.push_back(std::string_view(scratch).substr(spans[k].first, spans[k].second));
        ++k;
        at = edit.AtEnd ? Text_.size() : edit.Line.Offset + edit.Line.Length + edit.Line.BreakLength;
    }
    if (at < Text_.size()) pieces.push_back(Text_.substr(at));
    return pieces;
}

}  // namespace pinlore
