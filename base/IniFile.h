#pragma once
// The settings file: an INI file with the semantics of the Windows profile
// functions.
//  - Section and key names are compared ignoring ASCII letter case; the first
//    section and the first key of a name count.
//  - A value is the rest of its line after the first "=", trimmed; no escapes,
//    no quotes removed. Lines beginning with ";" are comments.
//  - The order of sections and entries is kept; comments, blank lines and
//    lines this layer does not understand survive every write.
//  - Every write reaches the file at once (written safely, see FileIO.h), with
//    the file's own line break (LF for a new file). A missing file reads as
//    empty; the first write creates it. A UTF-8 byte order mark at the start
//    is skipped when reading and kept when writing.
//  - Reads see changes made by other programs: the file is read again
//    whenever it changed on disk since it was last read.
// Errors: a file that cannot be read or written raises EFileError; a name or
// value that cannot be stored on one line (a line break in it, "=" in a key,
// "]" in a section name, an empty name) raises std::invalid_argument and the
// file is not touched.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/FileIO.h"
#include "base/StringOps.h"

namespace pinlore {

class TIniFile {
public:
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return FileName_; }

    // Changes whenever the contents read may have changed (a write, or the
    // file changed on disk); never repeats, across all objects. Lets callers
    // keep what they derived from the file until it changes.
    std::uint64_t Version() const;

    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

    // Integers and booleans as the Windows settings classes store them:
    // booleans as "1" / "0"; a value that is no number reads as the default.
    long long ReadInteger(std::string_view section, std::string_view key, long long defaultValue) const;
    void WriteInteger(std::string_view section, std::string_view key, long long value);
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    void WriteBool(std::string_view section, std::string_view key, bool value);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // Names of all sections, in file order.
    TStringList ReadSections() const;
    // Key names of a section, in order.
    TStringList ReadSection(std::string_view section) const;
    // 'name=value' lines of a section, in order.
    TStringList ReadSectionValues(std::string_view section) const;

    void DeleteKey(std::string_view section, std::string_view key);
    // Removes the section's header and every line of it.
    void EraseSection(std::string_view section);

private:
    struct TEntry {
        std::string_view Key;
        std::string_view Value;
    };
    // The file's lines as last read, and what identified its version on disk.
    struct TCache {
        bool Loaded = false;
        bool Exists = false;
        std::uint64_t Device = 0, Inode = 0, Size = 0;
        std::int64_t MtimeNs = 0, CtimeNs = 0;
        TStringList Lines;
        std::string LineBreak = "\n";
        bool ByteOrderMark = false;
        std::uint64_t Version = 0;
    };
    // Where each section and each key of the lines stand, built once per
    // version of the lines, so a lookup does not walk the file.
    struct TSectionIndex {
        int Header = -1;
        int End = -1;
        std::unordered_map<std::string, int> Keys;  // folded key -> its first entry line
    };
    struct TIndex {
        std::uint64_t Version = 0;                                // of the lines it was built from; 0: none
        std::unordered_map<std::string, TSectionIndex> Sections;  // folded name -> first section
    };

    void Refresh() const;
    void Store();
    const TIndex& Index() const;
    // The index of the first section of that name; nullptr when none.
    const TSectionIndex* FindSectionIndex(std::string_view section) const;
    // Index of the header line of the first section of that name; -1 when none.
    int FindSection(std::string_view section) const;
    // One past the last line of the section whose header is at index.
    int SectionEnd(int header) const;
    // Index of the first entry line of that key inside the first section of
    // that name; -1 when none.
    int FindKey(std::string_view section, std::string_view key) const;

    std::string FileName_;
    mutable TCache Cache_;
    mutable TIndex Index_;
};

}  // namespace pinlore
