#pragma once
// Shared test helpers: temporary folders, whole-file reads and writes, a
// reporter that records what the core told the user, a settings file in use
// for the file types, and a program folder for the data module.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/UserReport.h"
#include "base/IniFile.h"

namespace pinlore {
class TPublicModule;
}

namespace pinlore::test {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    // A fresh folder under base instead.
    explicit TempDir(const std::filesystem::path& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return Path_; }
    std::string File(const std::string& name) const { return (Path_ / name).string(); }

private:
    std::filesystem::path Path_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

// Installs itself as the user reporter for its lifetime and keeps every error.
class CapturedReport : public TUserReport {
public:
    CapturedReport();
    ~CapturedReport() override;
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    std::vector<std::string> Errors;

private:
    TUserReport* Previous_;
};

// While it lives, no file this process writes may grow past bytes (a full
// disk, as far as the writer can tell): a write beyond fails with EFBIG
// instead of raising SIGXFSZ. The limit and the signal's handling are put
// back however the test leaves the scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    std::uint64_t OldCurrent_;
    void (*OldHandler_)(int);
};

// One [FileType] entry: its name and "masks|comment start|comment end|enabled".
struct FileTypeEntry {
    std::string Name, Value;
};
// The types most tests use: C and its headers with "//", Pascal with braces.
inline const FileTypeEntry kSlashesType{"Slashes", "*.c;*.h|//||True"};
inline const FileTypeEntry kBracesType{"Braces", "*.pas|{|}|True"};

// The settings' file types become exactly these (the first settings file's
// types are dropped).
void SetFileTypes(TIniFile& settings, const std::vector<FileTypeEntry>& entries);
// A settings file's text holding exactly these file types, then more.
std::string FileTypesText(const std::vector<FileTypeEntry>& entries, const std::string& more = "");

// A settings file holding text in a temporary folder, in use as the file-type
// settings while the object lives.
class FileTypeSettingsFile {
public:
    explicit FileTypeSettingsFile(const std::string& text);
    ~FileTypeSettingsFile();
    FileTypeSettingsFile(const FileTypeSettingsFile&) = delete;
    FileTypeSettingsFile& operator=(const FileTypeSettingsFile&) = delete;

    TempDir Dir;
    TIniFile Ini;
};

// A program folder in a temporary folder ($PINLORE_HOME points at it while the
// object lives) and, on demand, the data module over it.
class TProgramHome {
public:
    TProgramHome();
    ~TProgramHome();
    TProgramHome(const TProgramHome&) = delete;
    TProgramHome& operator=(const TProgramHome&) = delete;

    std::string File(const std::string& name) const { return Dir.File(name); }
    TPublicModule& Open();

    TempDir Dir;
    std::unique_ptr<TPublicModule> Module;

private:
    std::optional<std::string> Previous_;
};

}  // namespace pinlore::test
