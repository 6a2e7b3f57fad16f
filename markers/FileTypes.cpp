/*
 * Interprets the settings' file type entries, reading the section afresh through
 * ReadFileTypeSection on every call and cutting each 'name=value' line apart with the "=" and "|"
 * helpers, so nothing is kept between calls. FileTypeEntryEnabled passes the text after an entry's
 * last "|" to FileTypeFlagValue, which tries the words "true" and "false" before ParseNumber. The
 * name lists, extension lookup, mask and dialog filter read each flag in turn, skip disabled or
 * nameless entries and stop with EInvalidFileTypeFlag at the first bad one. Each of them takes an
 * entry's extension list as the text after the first "=" up to the next "|".
 */
#include "markers/FileTypes.h"

#include <cctype>
#include <vector>

#include "base/IniFile.h"

namespace pinlore {

namespace {

// A decimal number as the settings' boolean reading accepts it: optional
// sign, digits with an optional fraction, an optional exponent.
bool ParseNumber(std::string_view text, bool& nonZero) {
    std::size_t i = 0, n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    bool digits = false;
    // Only mantissa digits set nonZero, so "0e5" reads false while "0.01" and "-2" read true.
    nonZero = false;
    auto digit = [&](char c) {
        digits = true;
        if (c != '0') nonZero = true;
    };
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) digit(text[i++]);
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) digit(text[i++]);
    }
    // A lone sign, a lone "." or an empty flag has no digits and is refused here.
    if (!digits) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        // An exponent needs at least one digit: "1e" and "1e+" are refused.
        if (i >= n || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    }
    // Nothing may follow the number, not even a blank: "1 " and "1x" are refused, and so is a
    // leading blank.
    return i == n;
}

}  // namespace

bool FileTypeFlagValue(std::string_view flag, std::string_view entry) {
    // The words are tried before the number; a flag like "Yes" is neither and throws.
    if (SameText(flag, "true")) return true;
    if (SameText(flag, "false")) return false;
    bool nonZero = false;
    if (ParseNumber(flag, nonZero)) return nonZero;
    throw EInvalidFileTypeFlag("Invalid file type entry \"" + std::string(entry) + "\": '" + std::string(flag) +
                               "' is not a valid boolean value");
}

TStringList ReadFileTypeSection(const TIniFile& settings) { return settings.ReadSectionValues(kFileTypeSection); }

std::string FileTypeEntryName(std::string_view line) { return LeftOfFirst(line, "="); }

bool FileTypeEntryEnabled(std::string_view lineOrValue) {
    return FileTypeFlagValue(RightOfLast(lineOrValue, "|"), lineOrValue);
}

std::string FileTypeValue(const TIniFile& settings, std::string_view typeName) {
    if (typeName.empty()) return {};
    return settings.ReadString(kFileTypeSection, typeName, "");
}

std::string FileTypeExtList(const TIniFile& settings, std::string_view typeName) {
    std::string value = typeName.empty() ? std::string() : settings.ReadString(kFileTypeSection, typeName, "");
    // A key that does not exist reads as the default value, whose list is "*.pas".
    if (!settings.ValueExists(kFileTypeSection, typeName)) value = kDefaultFileTypeValue;
    return LeftOfFirst(value, "|");
}

// For "*.pas;*.dpr;*.inc|{|}|True" this gives "{"; for "*.c;*.h|//||True" it gives "//".
std::string ValueCommentStart(std::string_view value) { return RightOfLast(LeftOfNth(value, "|", 2), "|"); }

// For the same two values this gives "}" and an empty finish.
std::string ValueCommentFinish(std::string_view value) { return LeftOfFirst(RightOfNthFromEnd(value, "|", 2), "|"); }

TStringList EnabledFileTypeNames(const TIniFile& settings) {
    TStringList names;
    for (const auto& line : ReadFileTypeSection(settings)) {
        if (!FileTypeEntryEnabled(line)) continue;
        std::string name = FileTypeEntryName(line);
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

const std::string* FileTypeEntryOfExt(const TStringList& section, std::string_view ext) {
    std::vector<const std::string*> enabled;
    // Every line's flag is read before the extension is checked, so an invalid flag throws even
    // for an empty extension.
    for (const auto& line : section)
        if (FileTypeEntryEnabled(line) && !FileTypeEntryName(line).empty()) enabled.push_back(&line);
    std::string wanted = AsciiLowerCase(ext);
    if (wanted.empty()) return nullptr;
    for (const std::string* line : enabled) {
        std::size_t eq = line->find('=');
        // A substring test on the lowered list: ".C" becomes ".c" and matches "*.c;*.h", and it
        // would match a list holding "*.cpp" too.
        if (AsciiLowerCase(LeftOfFirst(std::string_view(*line).substr(eq + 1), "|")).find(wanted) != std::string::npos)
            return line;
    }
    return nullptr;
}

std::string FileTypeOfExt(const TIniFile& settings, std::string_view ext) {
    TStringList section = ReadFileTypeSection(settings);
    const std::string* entry = FileTypeEntryOfExt(section, ext);
    return entry ? FileTypeEntryName(*entry) : std::string(kUndefinedFileType);
}

// The section is read once: each key stands in it once, with its stored
// value, which is what FileTypeExtList would read by name.
std::string AllFileTypesMask(const TIniFile& settings) {
    std::string mask;
    for (const auto& line : ReadFileTypeSection(settings)) {
        if (!FileTypeEntryEnabled(line) || FileTypeEntryName(line).empty()) continue;
        // Every list is followed by ";", so an enabled entry with an empty list still adds a lone
        // ";".
        mask += LeftOfFirst(std::string_view(line).substr(line.find('=') + 1), "|") + ";";
    }
    mask = Trim(mask);
    // Drops the final ";": with the Braces and Slashes entries the mask is
    // "*.pas;*.dpr;*.inc;*.c;*.h".
    if (!mask.empty()) mask.pop_back();
    return mask;
}

std::string FileTypesDialogFilter(const TIniFile& settings) {
    std::string filter, all;
    for (const auto& line : ReadFileTypeSection(settings)) {
        std::string name = FileTypeEntryName(line);
        if (!FileTypeEntryEnabled(line) || name.empty()) continue;
        std::string list = LeftOfFirst(std::string_view(line).substr(line.find('=') + 1), "|");
        filter += name + "(" + list + ")|" + list + "|";
        // A type with a blank list keeps its own filter pair but adds nothing to the combined
        // list.
        if (!Trim(list).empty()) all += (all.empty() ? "" : ";") + list;
    }
    filter = Trim(filter);
    // Drops the "|" after the last 'Name(list)|list' pair.
    if (!filter.empty()) filter.pop_back();
    // The files of every type first: a dialog opens on its first filter.
    if (!all.empty()) filter = "All supported files(" + all + ")|" + all + "|" + filter;
    return filter;
}

}  // namespace pinlore
