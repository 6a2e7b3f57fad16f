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

}  // namespace pinlore
