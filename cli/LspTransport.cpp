/*
 * Reads and writes language-server messages framed by a Content-Length header. ReadLspFrame reads
 * header lines through ReadHeaderLine and keeps only the Content-Length value. It then reads the
 * body whole, or, over the limit, skips it with SkipBody. A skip can stop inside the next
 * message's "Content-Length:", so the caller must pass the frame's NextLengthNamed back as
 * lengthNamed on the next call. TLspWriter sums the body's length, then writes header and parts
 * under one lock, so messages sent from several threads never interleave.
 */
#include "cli/LspTransport.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "base/StringOps.h"

namespace pinlore::cli {

namespace {

// Caps on a header, so a stream that never sends a line break or a blank line cannot make a line
// or a header grow without end.
constexpr std::size_t kHeaderLineLimit = 4096;
constexpr int kHeaderLinesLimit = 32;

enum class TLine { Ok, End, TooLong };

// One header line without its CR LF (a lone LF is taken too).
TLine ReadHeaderLine(std::istream& in, std::string& line) {
    line.clear();
    for (;;) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof()) return TLine::End;
        if (c == '\n') break;
        // Checked before appending: up to 4096 bytes are taken, a trailing CR included, and one
        // more byte before the LF gives TooLong.
        if (line.size() >= kHeaderLineLimit) return TLine::TooLong;
        line += static_cast<char>(c);
    }
    // Only a CR just before the LF is dropped; a CR elsewhere stays in the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return TLine::Ok;
}

TLspFrame Bad(std::string error) {
    TLspFrame frame;
    frame.Kind = TLspFrame::BadHeader;
    frame.Error = std::move(error);
    return frame;
}

constexpr std::string_view kLengthName = "content-length:";

enum class TSkip { Done, NextHeader, End };

// Skips up to length bytes, stopping early past a "Content-Length:" (any
// case). The name's first letter occurs only once in it, so a failed match
// starts again at the byte that broke it.
TSkip SkipBody(std::istream& in, unsigned long long length) {
    // How many bytes of kLengthName the most recent bytes have matched in a row.
    std::size_t matched = 0;
    std::streambuf* const buffer = in.rdbuf();
    for (unsigned long long left = length; left > 0; --left) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            // sbumpc bypasses the istream's state, so end of input is marked by hand for the next
            // read to see.
            in.setstate(std::ios::eofbit);
            return TSkip::End;
        }
        const char lower = AsciiLower(static_cast<char>(c));
        if (lower == kLengthName[matched]) {
            if (++matched == kLengthName.size()) return TSkip::NextHeader;
        } else {
            // Example: after "con", a 'c' breaks the match and counts as a new match of length 1,
            // not 0.
            matched = lower == kLengthName[0] ? 1 : 0;
        }
    }
    return TSkip::Done;
}

}  // namespace

TLspFrame ReadLspFrame(std::istream& in, std::size_t limit, bool lengthNamed) {
    TLspFrame frame;
    std::string line;
    bool haveLength = false, anyLine = false;
    unsigned long long length = 0;
    for (int count = 0;; ++count) {
        TLine got = ReadHeaderLine(in, line);
        if (lengthNamed && got != TLine::End) {
            // The skip already consumed the name, so it is put back before the first line read;
            // lengthNamed is cleared so this happens once.
            line.insert(0, "Content-Length:");
            lengthNamed = false;
        }
        if (got == TLine::End) {
            // The input ended between messages, or inside a header.
            frame.Kind = TLspFrame::End;
            return frame;
        }
        if (got == TLine::TooLong)
            return Bad("a header line longer than " + std::to_string(kHeaderLineLimit) + " bytes");
        if (line.empty()) {
            // Blank lines between messages are no header.
            if (!anyLine) {
                // Leading blank lines do not count against kHeaderLinesLimit.
                --count;
                continue;
            }
            break;
        }
        anyLine = true;
        // count starts at 0, so 32 header lines are taken and a 33rd is refused; the blank line
        // ending the header breaks out before this check.
        if (count >= kHeaderLinesLimit)
            return Bad("a header of more than " + std::to_string(kHeaderLinesLimit) + " lines");
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) return Bad("a header line without ':': '" + line + "'");
        const std::string name = AsciiLowerCase(Trim(line.substr(0, colon)));
        const std::string value = Trim(line.substr(colon + 1));
        // Other headers such as Content-Type are ignored; a repeated Content-Length replaces the
        // earlier value.
        if (name != "content-length") continue;
        // At most 18 digits, so stoull cannot overflow: 999999999999999999 fits in unsigned long
        // long.
        if (value.empty() || value.size() > 18 ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return Bad("Content-Length '" + value + "' is no length");
        length = std::stoull(value);
        haveLength = true;
    }
    if (!haveLength) return Bad("a header without Content-Length");

    if (length > limit) {
        // Skipped unread: the next message can follow.
        const TSkip skip = SkipBody(in, length);
        if (skip == TSkip::End) {
            frame.Kind = TLspFrame::End;
            return frame;
        }
        frame.Kind = TLspFrame::TooLarge;
        frame.NextLengthNamed = skip == TSkip::NextHeader;
        frame.Error = "a message of " + std::to_string(length) + " bytes, more than the " + std::to_string(limit) +
                      " bytes taken, was skipped";
        return frame;
    }
    frame.Body.resize(static_cast<std::size_t>(length));
    in.read(frame.Body.data(), static_cast<std::streamsize>(length));
    // A short read means the input ended inside the body; the partial body is dropped and the
    // frame is End.
    if (static_cast<unsigned long long>(in.gcount()) != length) {
        frame.Body.clear();
        frame.Kind = TLspFrame::End;
        return frame;
    }
    frame.Kind = TLspFrame::Message;
    return frame;
}

bool TLspWriter::Write(std::string_view body) { return Write({body}); }

// The length is summed outside the lock; header, every part and the flush all happen while it is
// held.
bool TLspWriter::Write(std::initializer_list<std::string_view> parts) {
    std::size_t length = 0;
    for (std::string_view part : parts) length += part.size();
    std::lock_guard<std::mutex> hold(Lock_);
    Out_ << "Content-Length: " << length << "\r\n\r\n";
    for (std::string_view part : parts) Out_.write(part.data(), static_cast<std::streamsize>(part.size()));
    Out_.flush();
    // The stream's failure state sticks, so once a write fails every later Write returns false.
    return static_cast<bool>(Out_);
}

}  // namespace pinlore::cli
