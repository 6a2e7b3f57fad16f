#pragma once
// The one place where values become SQL text.
#include <string>
#include <string_view>
#include <initializer_list>

namespace pinlore {

// A text value as an SQL literal: enclosed in single quotes with inner quotes
// doubled. A value that holds a NUL byte (which would end the statement text
// early) is written as a blob literal cast to text, so every byte survives.
std::string QuotedStr(std::string_view value);

// The value for a LIKE pattern that must match the text literally: "%", "_"
// and the escape character "\" itself are escaped with "\". Use it with
// LikeEscapeClause.
std::string EscapeLike(std::string_view value);
inline constexpr const char* LikeEscapeClause = " ESCAPE '\\'";

// Fills each %s of a fixed statement text with the next argument, in order.
std::string FormatSql(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace pinlore
