/*
 * Turns values into SQL text: a quoted text literal, a LIKE pattern that matches literally, and a
 * fixed statement text with each %s filled in order.
 */
#include "library/SqlText.h"

namespace pinlore {

std::string QuotedStr(std::string_view value) {
    // A NUL byte would cut the statement short, so each byte becomes two hex digits: "a\0" becomes
    // CAST(X'6100' AS TEXT).
    if (value.find('\0') != std::string_view::npos) {
        static const char kHex[] = "0123456789ABCDEF";
        std::string out = "CAST(X'";
        out.reserve(out.size() + value.size() * 2 + 10);
        for (unsigned char c : value) {
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
        out += "' AS TEXT)";
        return out;
    }
    std::string out;
    out.reserve(value.size() + 2);
    out += '\'';
    for (char c : value) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

std::string EscapeLike(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string FormatSql(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(pattern.size() + 64);
    auto arg = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A %s with no argument left, or a lone % at the end, is copied as it stands; extra
        // arguments are ignored.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && arg != args.end()) {
            out.append(*arg++);
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace pinlore
