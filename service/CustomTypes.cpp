/*
 * Saves the custom type list, checks one entry, and turns typed text into a type path.
 */
#include "service/CustomTypes.h"

#include "base/FileIO.h"
#include "service/uPublicUnit.h"

namespace pinlore {

void SaveCustomTypeList(const std::vector<std::string>& lines) {
    std::string bytes;
    // Every line, the last included, ends in CR LF, and an empty list writes an empty file.
    for (const auto& line : lines) bytes += line + "\r\n";
    WriteFileBytes(CustomTypeFileName(), bytes);
}

std::string CustomTypeError(const std::string& typePath) {
    if (typePath.empty()) return "Please input a type path.";
    if (typePath.find_first_of("\r\n") != std::string::npos) return "A type path may not hold a line break.";
    return {};
}

std::string CustomTypePathOf(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    // Example: "  UI\Forms  " becomes "UI\Forms\", while a path already ending in "\" gains
    // nothing.
    std::string path = text.substr(first, last - first + 1);
    if (path.back() != '\\') path += '\\';
    return path;
}

}  // namespace pinlore
