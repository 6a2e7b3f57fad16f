#pragma once
// The main window's state in the settings file (section "MainForm"): how its
// values are stored and read back. TMain's ReadWindowState,
// CurrentWindowState and SaveWindowState are defined with them.
//
// The texts of the window state as the settings file holds them. A value of
// the settings file is one line, trimmed, so a text with a line break, another
// control character or blanks at either end would not read back as it was
// written (and a line break cannot be written at all). Such texts, and texts
// that begin with a double quote, are stored in double quotes with backslash
// escapes (\n \r \t \\ \" \xHH); every other text is stored as it is, so the
// usual values ('Parsing\Lexer\', '/home/u/src') stay readable by hand.
#include <string>
#include <string_view>
#include <vector>

namespace pinlore {

std::string EncodeStateText(std::string_view text);
// A stored value that is not a well-formed quoted text is taken as it is.
std::string DecodeStateText(std::string_view stored);

// Text to boolean as the settings file has it: "0"/"-1" (any number),
// "True"/"False"; anything else gives the default.
bool StateTextToBool(const std::string& text, bool defaultValue);
// Out-of-range stored indexes fall back to the default (0).
int StateIndexInRange(long long value, int last);

// Pane sizes as "211,789". Reading gives nothing unless the text holds count
// sizes, none negative and not all 0.
std::string EncodeSizes(const std::vector<int>& sizes);
std::vector<int> DecodeSizes(const std::string& stored, std::size_t count);

}  // namespace pinlore
