/*
 * Treats a text held in several non-contiguous pieces as one sequence of bytes, such as
 * Scintilla's buffer split at its gap. It gives single bytes, copies of ranges, and the lengths of
 * the common start and common end of two such texts, without joining their pieces. SameStart and
 * SameEnd walk both piece lists in step and compare the overlap of the current pieces with
 * SameStartOf and SameEndOf. Those compare 4096-byte blocks with memcmp first and then single
 * bytes. The pieces are views into buffers they do not own.
 */
#include "ui/main/TextSpans.h"

#include <Qsci/qsciscintillabase.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace pinlore {

namespace {

std::string_view Range(const QsciScintillaBase& editor, std::size_t at, std::size_t length) {
    if (length == 0) return {};
    const char* data = reinterpret_cast<const char*>(editor.SendScintilla(
        QsciScintillaBase::SCI_GETRANGEPOINTER, static_cast<unsigned long>(at), static_cast<long>(length)));
    return {data, length};
}

constexpr std::size_t kBlock = 4096;

std::size_t SameStartOf(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i + kBlock <= n && std::memcmp(a.data() + i, b.data() + i, kBlock) == 0) i += kBlock;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Counts equal bytes backward from both ends, never more than limit.
std::size_t SameEndOf(std::string_view a, std::string_view b, std::size_t limit) {
    const std::size_t n = std::min({a.size(), b.size(), limit});
    const char* ea = a.data() + a.size();
    const char* eb = b.data() + b.size();
    std::size_t i = 0;
    while (i + kBlock <= n && std::memcmp(ea - i - kBlock, eb - i - kBlock, kBlock) == 0) i += kBlock;
    while (i < n && ea[-1 - static_cast<std::ptrdiff_t>(i)] == eb[-1 - static_cast<std::ptrdiff_t>(i)]) ++i;
    return i;
}

}  // namespace

TSpans::TSpans(std::vector<std::string_view> parts) : Parts_(std::move(parts)) {
    for (std::string_view part : Parts_) Size_ += part.size();
}

TSpans TSpans::OfEditor(const QsciScintillaBase& editor) {
    const auto length = static_cast<std::size_t>(editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    // The gap is clamped to the length so that length - gap cannot underflow.
    const auto gap =
        std::min(static_cast<std::size_t>(editor.SendScintilla(QsciScintillaBase::SCI_GETGAPPOSITION)), length);
    return TSpans({Range(editor, 0, gap), Range(editor, gap, length - gap)});
}

char TSpans::At(std::size_t i) const {
    for (std::string_view part : Parts_) {
        if (i < part.size()) return part[i];
        i -= part.size();
    }
    // A position past the end reads as '\0'.
    return '\0';
}

// Expects from <= to; each piece contributes only the part of it that falls within from..to.
std::string TSpans::Copy(std::size_t from, std::size_t to) const {
    std::string out;
    out.reserve(to - from);
    std::size_t at = 0;
    for (std::string_view part : Parts_) {
        const std::size_t begin = std::max(from, at), end = std::min(to, at + part.size());
        if (begin < end) out.append(part.substr(begin - at, end - begin));
        at += part.size();
    }
    return out;
}

std::size_t TSpans::SameStart(const TSpans& a, const TSpans& b) {
    std::size_t same = 0, ia = 0, oa = 0, ib = 0, ob = 0;
    while (ia < a.Parts_.size() && ib < b.Parts_.size()) {
        const std::string_view pa = a.Parts_[ia].substr(oa), pb = b.Parts_[ib].substr(ob);
        if (pa.empty()) {
            ++ia, oa = 0;
            continue;
        }
        if (pb.empty()) {
            ++ib, ob = 0;
            continue;
        }
        const std::size_t n = std::min(pa.size(), pb.size());
        const std::size_t k = SameStartOf(pa.substr(0, n), pb.substr(0, n));
        same += k;
        // A difference inside the overlap ends the count. Otherwise both sides advance by n, and
        // the side whose piece is used up moves to its next piece. For pieces "ab","cd" against
        // "abc","d", the overlaps are 2, 1 and 1, so the count is 4.
        if (k < n) break;
        oa += n, ob += n;
    }
    return same;
}

std::size_t TSpans::SameEnd(const TSpans& a, const TSpans& b, std::size_t limit) {
    std::size_t same = 0, ia = a.Parts_.size(), ea = 0, ib = b.Parts_.size(), eb = 0;
    // Stops once same reaches limit, so the result never exceeds limit.
    while (ia > 0 && ib > 0 && same < limit) {
        const std::string_view wa = a.Parts_[ia - 1], wb = b.Parts_[ib - 1];
        const std::string_view pa = wa.substr(0, wa.size() - ea), pb = wb.substr(0, wb.size() - eb);
        if (pa.empty()) {
            --ia, ea = 0;
            continue;
        }
        if (pb.empty()) {
            --ib, eb = 0;
            continue;
        }
        const std::size_t n = std::min({pa.size(), pb.size(), limit - same});
        // Compares the last n bytes still unmatched in each current piece.
        const std::size_t k = SameEndOf(pa.substr(pa.size() - n), pb.substr(pb.size() - n), n);
        same += k;
        if (k < n) break;
        ea += n, eb += n;
    }
    return same;
}

}  // namespace pinlore
