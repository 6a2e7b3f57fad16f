/*
 * Reads, checks and rewrites the file type section of the settings, one key per name whose value
 * joins the extension list, comment delimiters and enabled flag with "|". Each change reads the
 * whole table, alters it in memory and writes it back through WriteFileTypeEntries. That function
 * checks the full table before erasing the section, so an invalid change throws EFileTypeError and
 * leaves the settings as they were.
 */
#include "service/FileTypeSettings.h"

#include <algorithm>

#include "markers/FileTypes.h"
#include "base/StringOps.h"
#include "base/IniFile.h"

namespace pinlore {

std::string TFileTypeEntry::Value() const {
    // Example: ExtList "a", CommentStart "b", CommentFinish "c" and enabled give "a|b|c|True".
    // FileTypeEntryError forbids "|" in the parts, so the value splits back apart.
    return ExtList + "|" + CommentStart + "|" + CommentFinish + "|" + (Enabled ? "True" : "False");
}

std::vector<TFileTypeEntry> ReadFileTypeEntries(const TIniFile& settings, std::vector<std::string>* badFlags) {
    std::vector<TFileTypeEntry> entries;
    for (const std::string& line : ReadFileTypeSection(settings)) {
        TFileTypeEntry e;
        e.Name = FileTypeEntryName(line);
        const std::size_t eq = line.find('=');
        // A line with no "=" gets an empty value, and so empty fields.
        const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        e.ExtList = LeftOfFirst(value, "|");
        e.CommentStart = ValueCommentStart(value);
        e.CommentFinish = ValueCommentFinish(value);
        try {
            e.Enabled = FileTypeEntryEnabled(value);
        } catch (const EInvalidFileTypeFlag&) {
            // An unreadable flag reads as disabled, and the name is reported only when the caller
            // asks for it.
            e.Enabled = false;
            if (badFlags) badFlags->push_back(e.Name);
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

namespace {
bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

TFileTypeEntry* Find(std::vector<TFileTypeEntry>& entries, const std::string& name) {
    for (auto& e : entries)
        if (SameText(e.Name, name)) return &e;
    return nullptr;
}

// Bad flags are not collected here, so any change writes back an entry with an unreadable flag as
// "False".
std::vector<TFileTypeEntry> ReadForChange(TIniFile& settings) { return ReadFileTypeEntries(settings); }

TFileTypeEntry& Existing(std::vector<TFileTypeEntry>& entries, const std::string& name) {
    TFileTypeEntry* e = Find(entries, name);
    if (!e) throw EFileTypeError("There is no file type named \"" + name + "\".");
    return *e;
}
}  // namespace

std::string FileTypeEntryError(const TFileTypeEntry& e) {
    // Emptiness is checked first, so front() and back() below never see an empty name or extension
    // list.
    if (e.Name.empty()) return kFileTypeNameEmpty;
    if (e.ExtList.empty()) return kFileTypeExtsEmpty;
    for (const std::string* text : {&e.Name, &e.ExtList, &e.CommentStart, &e.CommentFinish}) {
        if (text->find('|') != std::string::npos) return "A file type's texts may not hold \"|\".";
        if (HasLineBreak(*text)) return "A file type's texts may not hold a line break.";
    }
    if (e.Name.find('=') != std::string::npos) return "A file type's name may not hold \"=\".";
    if (e.Name.front() == '[' || e.Name.front() == ';') return "A file type's name may not begin with \"[\" or \";\".";
    if (IsBlank(e.Name.front()) || IsBlank(e.Name.back()) || IsBlank(e.ExtList.front()) || IsBlank(e.ExtList.back()))
        return "A file type's name and extension list may not begin or end with a blank.";
    return {};
}

std::string FileTypeTableError(const std::vector<TFileTypeEntry>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string error = FileTypeEntryError(entries[i]);
        if (!error.empty()) return entries[i].Name.empty() ? error : "File type \"" + entries[i].Name + "\": " + error;
        // Each entry is compared with every earlier one, and only the first invalid entry or name
        // clash found is reported.
        for (std::size_t j = 0; j < i; ++j)
            if (SameText(entries[j].Name, entries[i].Name))
                return "The file types \"" + entries[j].Name + "\" and \"" + entries[i].Name +
                       "\" differ only in letter case; the settings file keeps one name once.";
    }
    return {};
}

void WriteFileTypeEntries(TIniFile& settings, const std::vector<TFileTypeEntry>& entries) {
    const std::string error = FileTypeTableError(entries);
    if (!error.empty()) throw EFileTypeError(error);
    // The table was checked above, so the section is erased only when its full replacement can be
    // written.
    settings.EraseSection(kFileTypeSection);
    for (const auto& e : entries) settings.WriteString(kFileTypeSection, e.Name, e.Value());
    // An empty table still leaves the section, so "no file type" is written down.
    if (entries.empty() && !settings.SectionExists(kFileTypeSection)) {
        settings.WriteString(kFileTypeSection, "x", "");
        settings.DeleteKey(kFileTypeSection, "x");
    }
}

void AddFileType(TIniFile& settings, const TFileTypeEntry& entry) {
    auto entries = ReadForChange(settings);
    // Names are matched with SameText, as in the table check, so the message gives the spelling
    // already stored.
    if (const TFileTypeEntry* e = Find(entries, entry.Name))
        throw EFileTypeError("There is a file type named \"" + e->Name + "\" already.");
    entries.push_back(entry);
    WriteFileTypeEntries(settings, entries);
}

void EditFileType(TIniFile& settings, const std::string& name, const TFileTypeEdit& edit) {
    auto entries = ReadForChange(settings);
    TFileTypeEntry& e = Existing(entries, name);
    if (edit.ExtList) e.ExtList = *edit.ExtList;
    if (edit.CommentStart) e.CommentStart = *edit.CommentStart;
    if (edit.CommentFinish) e.CommentFinish = *edit.CommentFinish;
    WriteFileTypeEntries(settings, entries);
}

void SetFileTypeEnabled(TIniFile& settings, const std::string& name, bool enabled) {
    auto entries = ReadForChange(settings);
    Existing(entries, name).Enabled = enabled;
    WriteFileTypeEntries(settings, entries);
}

void RemoveFileType(TIniFile& settings, const std::string& name) {
    auto entries = ReadForChange(settings);
    const TFileTypeEntry& e = Existing(entries, name);
    // e refers into entries, so its distance from data() is its index.
    entries.erase(entries.begin() + (&e - entries.data()));
    WriteFileTypeEntries(settings, entries);
}

}  // namespace pinlore
