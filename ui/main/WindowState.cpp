#include "ui/main/WindowState.h"

namespace pinlore {

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool NeedsQuotes(std::string_view text) {
    if (text.empty()) return false;
    if (text.front() == '"') return true;
    if (static_cast<unsigned char>(text.front()) <= ' ' || static_cast<unsigned char>(text.back()) <= ' ') return true;
    for (char c : text)
        if (IsControl(static_cast<unsigned char>(c))) return true;
    return false;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string EncodeStateText(std::string_view text) {
    if (!NeedsQuotes(text)) return std::string(text);
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            default:
                if (IsControl(u)) {
                    out += "\\x";
                    out += kHex[u >> 4];
                    out += kHex[u & 0xf];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string DecodeStateText(std::string_view stored) {
    if (stored.size() < 2 || stored.front() != '"' || stored.back() != '"') return std::string(stored);
    const std::string_view body = stored.substr(1, stored.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '"') return std::string(stored);  // an unescaped quote: not ours
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= body.size()) return std::string(stored);
        switch (body[i]) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'x': {
                const int hi = i + 1 < body.size() ? HexValue(body[i + 1]) : -1;
                const int lo = i + 2 < body.size() ? HexValue(body[i + 2]) : -1;
                if (hi < 0 || lo < 0) return std::string(stored);
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default: return std::string(stored);
        }
    }
    return out;
}

}  // namespace pinlore
