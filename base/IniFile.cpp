/*
 * Keeps an INI settings file's lines in a per-object cache and edits them in place, so comments
 * and lines it does not parse survive writes. Reads and writes first call Refresh, which compares
 * the file's stat identity with the cache and rereads the file only when they differ, taking a new
 * process-wide version number. Lookups go through an index of first sections and first keys by
 * ASCII-folded name, which is rebuilt lazily whenever the cache version moves. Writes check the
 * name and value, edit Cache_.Lines, then Store writes the whole text and refreshes to adopt the
 * new file's identity.
 */
#include "base/IniFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <stdexcept>

namespace pinlore {

namespace {

// Shared by all TIniFile objects; each fresh load takes the next value, so versions do not repeat
// within a process and 0 is left to mean no index built.
std::uint64_t gNextVersion = 1;

// A UTF-8 byte order mark, which some editors put at the start of a file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Every byte up to and including space counts as blank, so tabs and CR are trimmed; the unsigned
// cast keeps bytes of 0x80 and above as text. Example: "\t a=1 \r" gives "a=1".
std::string_view TrimView(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return text.substr(b, e - b);
}

// The section name of a header line '[name]', or false when the line is none.
bool HeaderName(std::string_view line, std::string_view& name) {
    line = TrimView(line);
    if (line.empty() || line.front() != '[') return false;
    line.remove_prefix(1);
    std::size_t close = line.find(']');
    // A header without ']' still counts, named by the rest of the line, and text after ']' is
    // ignored, so "[ Main ] x" names "Main".
    name = TrimView(close == std::string_view::npos ? line : line.substr(0, close));
    return true;
}

// Key and value of an entry line; false for blank lines, comments and lines
// without "=".
bool EntryOf(std::string_view line, std::string_view& key, std::string_view& value) {
    std::string_view trimmed = TrimView(line);
    // Lines starting with '[' are left to HeaderName, so "[a=b" is a header and never an entry.
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return false;
    // Only the first '=' splits: "a=b=c" gives key "a" and value "b=c".
    std::size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos) return false;
    key = TrimView(trimmed.substr(0, eq));
    value = TrimView(trimmed.substr(eq + 1));
    return true;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

void CheckSection(std::string_view section) {
    // These tests mirror the parsers: a name with ']' or surrounding blanks would read back as a
    // different name.
    if (TrimView(section).empty() || HasLineBreak(section) || section.find(']') != std::string_view::npos ||
        TrimView(section) != section)
        throw std::invalid_argument("Invalid settings section name \"" + std::string(section) + "\"");
}

void CheckKey(std::string_view key) {
    // The empty test comes first, so key.front() is reached only for a non-empty key; a key
    // starting with ';' or '[' would read back as a comment or a header.
    if (TrimView(key).empty() || TrimView(key) != key || HasLineBreak(key) || key.find('=') != std::string_view::npos ||
        key.front() == ';' || key.front() == '[')
        throw std::invalid_argument("Invalid settings key \"" + std::string(key) + "\"");
}

void CheckValue(std::string_view key, std::string_view value) {
    if (HasLineBreak(value))
        throw std::invalid_argument("The value of settings key \"" + std::string(key) +
                                    "\" holds a line break and cannot be stored");
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : FileName_(std::move(fileName)) {}

void TIniFile::Refresh() const {
    struct stat st {};
    if (::stat(FileName_.c_str(), &st) != 0) {
        // A missing file or path component reads as an empty file; other stat errors raise.
        if (errno != ENOENT && errno != ENOTDIR) throw EFileError(EFileError::CannotOpen, FileName_, errno);
        // The empty cache and its new version are made only once, so repeated reads of a missing
        // file keep one version.
        if (Cache_.Loaded && !Cache_.Exists) return;
        Cache_ = TCache{};
        Cache_.Loaded = true;
        Cache_.Version = gNextVersion++;
        return;
    }
    auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    // Device, inode, size, mtime and ctime must all match to skip the reread; ctime also changes
    // when a program resets mtime after writing.
    if (Cache_.Loaded && Cache_.Exists && Cache_.Device == st.st_dev && Cache_.Inode == st.st_ino &&
        Cache_.Size == static_cast<std::uint64_t>(st.st_size) && Cache_.MtimeNs == ns(st.st_mtim) &&
        Cache_.CtimeNs == ns(st.st_ctim))
        return;
    // The bytes are read before Cache_ is replaced, so if the read throws the old cache stays.
    std::string bytes = ReadFileBytes(FileName_);
    TCache fresh;
    fresh.Loaded = true;
    fresh.Exists = true;
    fresh.Device = st.st_dev;
    fresh.Inode = st.st_ino;
    fresh.Size = static_cast<std::uint64_t>(st.st_size);
    fresh.MtimeNs = ns(st.st_mtim);
    fresh.CtimeNs = ns(st.st_ctim);
    std::string_view text = bytes;
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
        fresh.ByteOrderMark = true;
    }
    fresh.Lines = SplitLines(text);
    fresh.LineBreak = LineBreakOf(text);
    fresh.Version = gNextVersion++;
    Cache_ = std::move(fresh);
}

std::uint64_t TIniFile::Version() const {
    Refresh();
    return Cache_.Version;
}

void TIniFile::Store() {
    TStringList lines = Cache_.Lines;
    std::string lineBreak = Cache_.LineBreak;
    try {
        WriteFileBytes(FileName_, (Cache_.ByteOrderMark ? std::string(kByteOrderMark) : std::string()) +
                                      JoinLines(lines, lineBreak));
    } catch (...) {
        // The cache now holds edits that never reached the disk; clearing Loaded makes the next
        // Refresh reread the file instead of trusting them.
        Cache_.Loaded = false;  // read the file as it is next time
        throw;
    }
    // Take the new version's identity so that the next read needs no reload.
    Cache_.Loaded = false;
    Refresh();
}

const TIniFile::TIndex& TIniFile::Index() const {
    // A loaded cache always has a version of at least 1, so a version of 0 here means no index was
    // built.
    if (Index_.Version == Cache_.Version && Index_.Version != 0) return Index_;
    TIndex index;
    index.Version = Cache_.Version;
    const auto& lines = Cache_.Lines;
    TSectionIndex* current = nullptr;  // the section being read, when it is the first of its name
    std::string_view name, k, v;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (HeaderName(lines[i], name)) {
            if (current) current->End = static_cast<int>(i);
            auto [it, added] = index.Sections.try_emplace(AsciiLowerCase(name));
            current = added ? &it->second : nullptr;
            if (current) current->Header = static_cast<int>(i);
        } else if (current && EntryOf(lines[i], k, v)) {
            // try_emplace keeps the first line of a repeated key.
            current->Keys.try_emplace(AsciiLowerCase(k), static_cast<int>(i));
        }
    }
    if (current) current->End = static_cast<int>(lines.size());
    Index_ = std::move(index);
    return Index_;
}

const TIniFile::TSectionIndex* TIniFile::FindSectionIndex(std::string_view section) const {
    const auto& sections = Index().Sections;
    auto it = sections.find(AsciiLowerCase(section));
    return it == sections.end() ? nullptr : &it->second;
}

int TIniFile::FindSection(std::string_view section) const {
    const TSectionIndex* s = FindSectionIndex(section);
    return s ? s->Header : -1;
}

int TIniFile::SectionEnd(int header) const {
    const auto& lines = Cache_.Lines;
    std::string_view name;
    std::size_t i = static_cast<std::size_t>(header) + 1;
    while (i < lines.size() && !HeaderName(lines[i], name)) ++i;
    return static_cast<int>(i);
}

int TIniFile::FindKey(std::string_view section, std::string_view key) const {
    const TSectionIndex* s = FindSectionIndex(section);
    if (!s) return -1;
    auto it = s->Keys.find(AsciiLowerCase(key));
    return it == s->Keys.end() ? -1 : it->second;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
    Refresh();
    int header = FindSection(section);
    if (header < 0) return std::string(defaultValue);
    int line = FindKey(section, key);
    if (line < 0) return std::string(defaultValue);
    std::string_view k, v;
    // The index was built from these same lines, so this line is an entry and EntryOf succeeds.
    EntryOf(Cache_.Lines[static_cast<std::size_t>(line)], k, v);
    return std::string(v);
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    CheckSection(section);
    CheckKey(key);
    CheckValue(key, value);
    Refresh();
    // The value is trimmed since reading trims it anyway; the key is stored as given, so writing
    // "Key" over "key" replaces the line with the new spelling.
    std::string entry = std::string(key) + "=" + std::string(TrimView(value));
    auto& lines = Cache_.Lines;
    int header = FindSection(section);
    if (header < 0) {
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(entry);
    } else if (int line = FindKey(section, key); line >= 0) {
        // An unchanged entry returns before Store, so the file and version stay as they are.
        if (lines[static_cast<std::size_t>(line)] == entry) return;
        lines[static_cast<std::size_t>(line)] = entry;
    } else {
        // After the section's last non-blank line, so a blank line that
        // parts it from the next section stays where it is.
        int at = SectionEnd(header);
        while (at > header + 1 && TrimView(lines[static_cast<std::size_t>(at - 1)]).empty()) --at;
        // Example: lines "[A]", "x=1", "", "[B]" give SectionEnd 3; the blank line moves at back
        // to 2, so the entry lands after "x=1".
        lines.insert(lines.begin() + at, entry);
    }
    Store();
}

long long TIniFile::ReadInteger(std::string_view section, std::string_view key, long long defaultValue) const {
    std::string text = ReadString(section, key, "");
    long long value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars takes no leading '+', so it is skipped here and "+7" reads as 7.
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    // Trailing text ("12px") or a number out of range for long long gives the default.
    if (text.empty() || ec != std::errc() || end != last) return defaultValue;
    return value;
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, long long value) {
    WriteString(section, key, std::to_string(value));
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    // Any nonzero integer reads as true; text such as "yes" is no integer and reads as the
    // default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(std::string_view section) const {
    Refresh();
    return FindSection(section) >= 0;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    Refresh();
    int header = FindSection(section);
    return header >= 0 && FindKey(section, key) >= 0;
}

TStringList TIniFile::ReadSections() const {
    Refresh();
    TStringList names;
    std::string_view name;
    for (const auto& line : Cache_.Lines)
        if (HeaderName(line, name)) names.emplace_back(name);
    return names;
}

TStringList TIniFile::ReadSection(std::string_view section) const {
    TStringList keys;
    // Each line from ReadSectionValues holds an '=', so the key is the text before it.
    for (const auto& line : ReadSectionValues(section)) keys.push_back(line.substr(0, line.find('=')));
    return keys;
}

TStringList TIniFile::ReadSectionValues(std::string_view section) const {
    Refresh();
    TStringList out;
    const TSectionIndex* s = FindSectionIndex(section);
    if (!s) return out;
    std::string_view k, v;
    for (int i = s->Header + 1; i < s->End; ++i) {
        // Lines with an empty key, such as "=x", are not listed.
        if (!EntryOf(Cache_.Lines[static_cast<std::size_t>(i)], k, v) || k.empty()) continue;
        // A key repeated further down reads as its first entry, as a lookup does.
        if (s->Keys.at(AsciiLowerCase(k)) != i) continue;
        out.push_back(std::string(k) + "=" + std::string(v));
    }
    return out;
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    Refresh();
    int header = FindSection(section);
    if (header < 0) return;
    int line = FindKey(section, key);
    if (line < 0) return;
    // Only the first entry of the key goes; a repeat further down becomes the one that reads.
    Cache_.Lines.erase(Cache_.Lines.begin() + line);
    Store();
}

void TIniFile::EraseSection(std::string_view section) {
    Refresh();
    int header = FindSection(section);
    if (header < 0) return;
    int end = SectionEnd(header);
    // The header and everything up to the next header go, comments and blank lines included; a
    // later section of the same name stays and becomes the first.
    Cache_.Lines.erase(Cache_.Lines.begin() + header, Cache_.Lines.begin() + end);
    Store();
}

}  // namespace pinlore
