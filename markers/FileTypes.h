#pragma once
// The table of file types: which files are scanned for markers and which
// comment delimiters their marker lines get.
//
// The table is the [FileType] section of the settings file, one entry per
// type, in table order (first match wins):
//   Braces=*.pas;*.dpr;*.inc|{|}|True
//   Slashes=*.c;*.h|//||True
// key = type name; value = extension list | comment start | comment finish |
// enabled flag. The flag reads "True"/"False" in any letter case or a number
// (0 false, others true); anything else raises EInvalidFileTypeFlag.
//
// Every function reads the section afresh from the settings object it is
// given, so a change written by the options window counts at once.
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/StringOps.h"

namespace pinlore {

class TIniFile;

inline constexpr const char* kFileTypeSection = "FileType";
// Type name of extensions no enabled type lists.
inline constexpr const char* kUndefinedFileType = "UnDefine";
// Stands in for an entry that is read by name and missing.
inline constexpr const char* kDefaultFileTypeValue = "*.pas|{|}|False";

// A file type entry whose flag is not a boolean. The message names the entry.
class EInvalidFileTypeFlag : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One 'name=value' line per key of the section, in section order.
TStringList ReadFileTypeSection(const TIniFile& settings);
// The text before the first "=" of an entry line.
std::string FileTypeEntryName(std::string_view line);
// The flag of an entry line or value: the text after the last "|".
bool FileTypeEntryEnabled(std::string_view lineOrValue);
// The stored value of a type; empty when the key is missing.
std::string FileTypeValue(const TIniFile& settings, std::string_view typeName);
// The extension list of a type (of "*.pas|{|}|False" when the key is missing).
std::string FileTypeExtList(const TIniFile& settings, std::string_view typeName);
// The text between the first and the second "|".
std::string ValueCommentStart(std::string_view value);
// The text between the second-to-last and the last "|".
std::string ValueCommentFinish(std::string_view value);
// Names of the enabled entries, in order, empty names left out.
TStringList EnabledFileTypeNames(const TIniFile& settings);
// The one rule that gives an extension its type: the entry line (of the
// section's lines as ReadFileTypeSection gives them) of the first enabled type
// with a name whose extension list contains the extension (with its dot, any
// letter case; ASCII case folding; substring match); nullptr when none, and
// always for an empty extension. Every flag is read first, so an invalid one
// stops the lookup wherever it stands.
const std::string* FileTypeEntryOfExt(const TStringList& section, std::string_view ext);
// Name of the type FileTypeEntryOfExt finds; "UnDefine" when none.
std::string FileTypeOfExt(const TIniFile& settings, std::string_view ext);
// The extension lists of all enabled types joined with ";".
std::string AllFileTypesMask(const TIniFile& settings);
// 'All supported files(*.a;*.b;*.c)|*.a;*.b;*.c|Name(*.a;*.b)|*.a;*.b|...':
// every enabled type's extensions first, then each enabled type.
std::string FileTypesDialogFilter(const TIniFile& settings);

// The flag text read as a boolean; throws EInvalidFileTypeFlag naming entry.
bool FileTypeFlagValue(std::string_view flag, std::string_view entry);

}  // namespace pinlore
