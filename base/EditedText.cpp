#include "base/EditedText.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "base/FileIO.h"

namespace pinlore {

namespace {

// The number of LF bytes in the text, eight bytes at a time (a byte loop
// takes a few times as long on a file of tens of megabytes).
std::size_t CountLf(std::string_view text) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = kOnes * 0x80;
    constexpr std::uint64_t kLf = kOnes * '\n';
    constexpr std::uint64_t kEvenBytes = 0x00ff00ff00ff00ffULL;
    const char* const d = text.data();
    const std::size_t n = text.size();
    std::size_t count = 0, at = 0;
    while (at + 8 <= n) {
        // Up to 255 words at a time, each byte of sums counting its column.
        std::uint64_t sums = 0;
        for (int k = 0; k < 255 && at + 8 <= n; ++k, at += 8) {
            std::uint64_t word;
            std::memcpy(&word, d + at, 8);
            const std::uint64_t x = word ^ kLf;  // a zero byte where an LF was
            // The high bit of each byte of y is set where x's byte is not
            // zero (no carry runs into the next byte).
            const std::uint64_t y = ((x & ~kHigh) + ~kHigh) | x;
            sums += (~y & kHigh) >> 7;
        }
        const std::uint64_t pairs = (sums & kEvenBytes) + ((sums >> 8) & kEvenBytes);
        count += static_cast<std::size_t>((pairs * 0x0001000100010001ULL) >> 48);
    }
    for (; at < n; ++at) count += d[at] == '\n';
    return count;
}

}  // namespace

TEditedText::TEditedText(std::string_view text)
    : Text_(text), LineBreak_(LineBreakOf(text)), HasCr_(text.find('\r') != std::string_view::npos) {}

void TEditedText::ForEachLine(const std::function<bool(int, const TLine&)>& each) const {
    const char* const d = Text_.data();
    const std::size_t n = Text_.size();
    std::size_t start = 0;
    int index = 0;
    while (start < n) {
        // The next break: a byte search for LF, then a look for a lone CR.
        const void* lf = std::memchr(d + start, '\n', n - start);
        std::size_t end = lf ? static_cast<const char*>(lf) - d : n;
        const void* cr = HasCr_ ? std::memchr(d + start, '\r', end - start) : nullptr;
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

void TEditedText::Survey() const {
    if (!HasCr_) {
        // LF breaks only: a count of bytes.
        const bool endsWithBreak = Text_.ends_with('\n');
        LineCount_ = static_cast<int>(CountLf(Text_)) + (Text_.empty() || endsWithBreak ? 0 : 1);
        Uniform_ = Text_.empty() || (endsWithBreak && LineBreak_ == "\n");
        return;
    }
    int count = 0;
    // Compared byte for byte: a lone CR and a lone LF are both one byte long.
    bool uniform = Text_.empty() || Text_.ends_with(LineBreak_);
    ForEachLine([&](int, const TLine& line) {
        ++count;
        uniform = uniform && Text_.compare(line.Offset + line.Length, line.BreakLength, LineBreak_) == 0;
        return true;
    });
    LineCount_ = count;
    Uniform_ = uniform;
}

int TEditedText::LineCount() const {
    if (LineCount_ < 0) Survey();
    return LineCount_;
}

TEditedText::TLine TEditedText::LineInfo(int index) const {
    if (index == LastIndex_ && index >= 0) return LastLine_;
    TLine found;
    bool seen = false;
    ForEachLine([&](int i, const TLine& line) {
        if (i < index) return true;
        found = line;
        seen = true;
        return false;
    });
    if (!seen) throw std::out_of_range("line " + std::to_string(index) + " is not in the text");
    LastIndex_ = index;
    LastLine_ = found;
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
    if (LineCount_ < 0) Survey();
    const bool uniform = Uniform_;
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
