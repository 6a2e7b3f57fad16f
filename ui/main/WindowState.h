#pragma once
// The texts of the window state as the settings file holds them. A value of
// the settings file is one line, trimmed, so a text with a line break, another
// control character or blanks at either end would not read back as it was
// written (and a line break cannot be written at all). Such texts, and texts
// that begin with a double quote, are stored in double quotes with backslash
// escapes (\n \r \t \\ \" \xHH); every other text is stored as it is, so the
// usual values ('Parsing\Lexer\', '/home/u/src') stay readable by hand.
#include <string>
#include <string_view>

namespace pinlore {

std::string EncodeStateText(std::string_view text);
// A stored value that is not a well-formed quoted text is taken as it is.
std::string DecodeStateText(std::string_view stored);

}  // namespace pinlore
