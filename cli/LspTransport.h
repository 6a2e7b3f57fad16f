#pragma once
// The framing of the language server's messages: a header of lines ending in
// CR LF ("Content-Length: N" required, "Content-Type" taken as it comes), an
// empty line, then N bytes of JSON.
#include <cstddef>
#include <iosfwd>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

namespace pinlore::cli {

// The largest message body the server takes; a longer one is skipped unread.
inline constexpr std::size_t kLspMessageLimit = std::size_t(32) << 20;

struct TLspFrame {
    enum TKind {
        Message,    // Body holds the message
        End,        // the input ended (between messages, or inside one)
        TooLarge,   // a body over the limit was skipped; the next frame follows
        BadHeader,  // a header that gives no length: nothing can be read after it
    };
    TKind Kind = End;
    std::string Body;
    std::string Error;  // TooLarge, BadHeader: what was wrong, in plain words
    // TooLarge: the skip ended at the next message's "Content-Length:",
    // which is read; the next call is told so (lengthNamed).
    bool NextLengthNamed = false;
};

// Reads the next frame. A body over limit is read in small pieces and thrown
// away, so no more than a piece is ever held of it. Its length is not
// trusted: a header may promise more than will ever come, so the skip stops
// early where a header line naming "Content-Length:" begins, and the server
// hears the next message. lengthNamed: the frame's header begins after a
// "Content-Length:" already read (the previous frame's NextLengthNamed).
TLspFrame ReadLspFrame(std::istream& in, std::size_t limit = kLspMessageLimit, bool lengthNamed = false);

// Writes whole messages, one at a time, from any thread.
class TLspWriter {
public:
    explicit TLspWriter(std::ostream& out) : Out_(out) {}
    // false once the output cannot be written.
    bool Write(std::string_view body);
    // One message whose body is the parts one after the other: a large
    // answer is written without being joined first.
    bool Write(std::initializer_list<std::string_view> parts);

private:
    std::ostream& Out_;
    std::mutex Lock_;
};

}  // namespace pinlore::cli
