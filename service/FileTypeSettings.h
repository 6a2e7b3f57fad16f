#pragma once
// Creating, editing, enabling and removing file types: the checks that keep
// the [FileType] section readable and the write of the whole table. The
// options window and pinlore-cli both go through these routines.
#include <stdexcept>
#include <string>
#include <vector>

namespace pinlore {

class TIniFile;

struct TFileTypeEntry {
    std::string Name;
    std::string ExtList;
    std::string CommentStart;
    std::string CommentFinish;
    bool Enabled = false;

    // The stored value: 'exts|start|finish|True'.
    std::string Value() const;
    bool operator==(const TFileTypeEntry&) const = default;
};

// A file type or table that cannot be stored; the message says why.
class EFileTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kFileTypeNameEmpty = "Please input a valid file type!";
inline constexpr const char* kFileTypeExtsEmpty = "Please input a valid fileExtList!";

// The entries of the section in order. An entry whose flag is not a boolean
// reads as disabled (badFlags, when given, receives its name), so the table
// can still be shown and mended.
std::vector<TFileTypeEntry> ReadFileTypeEntries(const TIniFile& settings, std::vector<std::string>* badFlags = nullptr);

// Why the entry cannot be stored; empty when it can. Checked in order: an
// empty name, an empty extension list, a "|" or a line break in any text, a
// "=" in the name, a name that begins with "[" or ";" or has blanks at its
// ends (the settings file would read it back as something else).
std::string FileTypeEntryError(const TFileTypeEntry& entry);

// Why the table cannot be stored: the first entry error, or two names that
// differ only in letter case (the settings file keeps one key of them).
std::string FileTypeTableError(const std::vector<TFileTypeEntry>& entries);

// Replaces the whole section by the entries, in their order. Raises
// EFileTypeError, with nothing written, when the table cannot be stored.
void WriteFileTypeEntries(TIniFile& settings, const std::vector<TFileTypeEntry>& entries);

// The single changes pinlore-cli makes; each reads the table, changes it and
// writes it back, or raises EFileTypeError with nothing written. Names are
// found ignoring letter case.
void AddFileType(TIniFile& settings, const TFileTypeEntry& entry);
struct TFileTypeEdit {
    const std::string* ExtList = nullptr;
    const std::string* CommentStart = nullptr;
    const std::string* CommentFinish = nullptr;
};
void EditFileType(TIniFile& settings, const std::string& name, const TFileTypeEdit& edit);
void SetFileTypeEnabled(TIniFile& settings, const std::string& name, bool enabled);
void RemoveFileType(TIniFile& settings, const std::string& name);

}  // namespace pinlore
