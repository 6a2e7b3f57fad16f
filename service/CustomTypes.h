#pragma once
// Writing the custom type list as the options window edits it: the lines as
// they stand, each followed by CR LF.
#include <string>
#include <vector>

namespace pinlore {

void SaveCustomTypeList(const std::vector<std::string>& lines);

// Why the text cannot be one entry of the list; empty when it can (not
// empty, no line break).
std::string CustomTypeError(const std::string& typePath);

// A type path as the type tree adds it to the list: blanks around it cut,
// one trailing "\" (empty when only blanks are given).
std::string CustomTypePathOf(const std::string& text);

}  // namespace pinlore
