/*
 * Implements the shared test helpers. TempDir makes a uniquely named folder and removes it with
 * its contents. CapturedReport, FileTypeSettingsFile, TProgramHome and FileSizeLimit each change
 * process-wide state in their constructor and undo it in their destructor, so each one's effect
 * lasts only for its scope.
 */
#include "support/TestSupport.h"

#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "markers/SourceFileOperation.h"
#include "service/uPublicUnit.h"

namespace pinlore::test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& base) {
    std::random_device rd;
    // create_directory returns false when the name already exists, so up to 100 random names are
    // tried before giving up.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("pinlore-test-" + std::to_string(rd()));
        if (std::filesystem::create_directory(candidate)) {
            Path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

// The error_code overloads keep the destructor from throwing; any failure leaves the folder
// behind.
TempDir::~TempDir() {
    std::error_code ec;
    // Make everything removable again, whatever a test did to permissions.
    for (auto it = std::filesystem::recursive_directory_iterator(Path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
    }
    // The iterator does not visit the root itself, so its permissions are set here.
    std::filesystem::permissions(Path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(Path_, ec);
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// SetUserReport hands back the reporter it replaced, and the destructor puts that one back.
CapturedReport::CapturedReport() : Previous_(SetUserReport(this)) {}
CapturedReport::~CapturedReport() { SetUserReport(Previous_); }

// Ini is built on the file's path first, and the text is written before the settings are put in
// use.
FileTypeSettingsFile::FileTypeSettingsFile(const std::string& text) : Ini(Dir.File("pinlore.INI")) {
    WriteBytes(Dir.File("pinlore.INI"), text);
    SetFileTypeSettings(&Ini);
}

FileTypeSettingsFile::~FileTypeSettingsFile() { SetFileTypeSettings(nullptr); }

void SetFileTypes(TIniFile& settings, const std::vector<FileTypeEntry>& entries) {
    // Erasing the section first leaves only the given entries.
    settings.EraseSection("FileType");
    for (const auto& entry : entries) settings.WriteString("FileType", entry.Name, entry.Value);
}

std::string FileTypesText(const std::vector<FileTypeEntry>& entries, const std::string& more) {
    std::string text = "[FileType]\n";
    for (const auto& entry : entries) text += entry.Name + "=" + entry.Value + "\n";
    return text + more;
}

TProgramHome::TProgramHome() {
    // Dir already exists when the body runs, so PINLORE_HOME points at a real folder; the old
    // value is kept to put back.
    if (const char* previous = std::getenv("PINLORE_HOME")) Previous_ = previous;
    ::setenv("PINLORE_HOME", Dir.Path().c_str(), 1);
}

TProgramHome::~TProgramHome() {
    // The module is closed while PINLORE_HOME still names its folder.
    Module.reset();
    if (Previous_)
        ::setenv("PINLORE_HOME", Previous_->c_str(), 1);
    else
        ::unsetenv("PINLORE_HOME");
}

TPublicModule& TProgramHome::Open() {
    // The module is made on the first call and reused after that.
    if (!Module) Module = std::make_unique<TPublicModule>();
    return *Module;
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("getrlimit failed");
    OldCurrent_ = limit.rlim_cur;
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process;
    // only the soft limit changes.
    OldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        ::signal(SIGXFSZ, OldHandler_);
        throw std::runtime_error("setrlimit failed");
    }
}

FileSizeLimit::~FileSizeLimit() {
    // The current hard limit is read back so that only the soft limit is reset.
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = OldCurrent_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, OldHandler_);
}

}  // namespace pinlore::test
