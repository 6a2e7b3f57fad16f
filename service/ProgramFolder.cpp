/*
 * Works out the program's folder and gives it its first files. ResolveProgramFolder gathers this
 * process's inputs, lets ChooseProgramFolder pick the folder, then seeds it: with
 * FillProgramFolder from ProgramFilesSource when $PINLORE_HOME names it, or with
 * MakeUserProgramFolder from SharedDataDir for a per-user folder. Copies are built in mkdtemp
 * folders beside their target and renamed into place, so a half-done copy never appears under the
 * final name. Filesystem calls report through error_code, so failures come back as false or an
 * empty text rather than exceptions.
 */
#include "service/ProgramFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "base/StringOps.h"

namespace pinlore {

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string WithoutSlash(const std::string& dir) { return std::string(WithoutTrailingSlash(dir)); }

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder the program may use as it stands: it holds the settings file or
// the library, and the program may write there.
bool HoldsProgramFiles(const std::string& dir) {
    if (dir.empty() || !IsDir(dir)) return false;
    // Either the settings file or the library is enough.
    if (!IsFile(dir + "/pinlore.INI") && !IsFile(dir + "/Pinlore.Abs")) return false;
    // Write and search rights on the folder are both needed to create files inside it.
    return ::access(dir.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

TProgramFolderInputs CurrentProgramFolderInputs() {
    TProgramFolderInputs in;
    in.PinloreHome = Env("PINLORE_HOME");
    char buffer[PATH_MAX];
    // readlink writes no terminating NUL, so the text is built from the n bytes it returns. On
    // failure ExecutableDir stays empty, which HoldsProgramFiles and SharedDataDir then refuse.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) {
        std::string exe(buffer, static_cast<std::size_t>(n));
        in.ExecutableDir = exe.substr(0, exe.find_last_of('/'));
        // An executable at "/pinlore" gives an empty prefix, which stands for the root folder.
        if (in.ExecutableDir.empty()) in.ExecutableDir = "/";
    }
    in.XdgDataHome = Env("XDG_DATA_HOME");
    in.Home = Env("HOME");
    if (in.Home.empty()) {
        // Without $HOME, the password file's entry for the real user id is used.
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) in.Home = pw->pw_dir;
    }
    return in;
}

std::string ChooseProgramFolder(const TProgramFolderInputs& in) {
    // $PINLORE_HOME wins even when the folder does not exist yet.
    if (!in.PinloreHome.empty()) return WithoutSlash(in.PinloreHome);
    if (HoldsProgramFiles(in.ExecutableDir)) return WithoutSlash(in.ExecutableDir);
    // As the XDG base directory rules say: a relative value is ignored.
    std::string data = in.XdgDataHome.starts_with('/') ? WithoutSlash(in.XdgDataHome) : "";
    // With a Home of "/home/u" this gives "/home/u/.local/share", so the result is
    // "/home/u/.local/share/pinlore".
    if (data.empty()) data = WithoutSlash(in.Home.empty() ? "/" : in.Home) + "/.local/share";
    // This avoids a result of "//pinlore".
    if (data == "/") data.clear();
    return data + "/pinlore";
}

std::string SharedDataDir(const std::string& executableDir) {
    if (executableDir.empty()) return "";
    std::error_code ec;
    // weakly_canonical resolves the "..", so "/usr/bin" gives "/usr/share/pinlore".
    fs::path shared = fs::weakly_canonical(fs::path(executableDir) / ".." / "share" / "pinlore", ec);
    if (ec || !IsFile((shared / "pinlore.INI").string())) return "";
    return shared.string();
}

bool MakeUserProgramFolder(const std::string& dir, const std::string& sharedDir) {
    // An existing folder is taken as it stands and is never refilled.
    if (IsDir(dir)) return true;
    std::error_code ec;
    fs::path target(dir);
    // The parents must exist before mkdtemp can make the sibling staging folder.
    fs::create_directories(target.parent_path(), ec);
    if (ec) return false;

    // The staging folder sits in the same parent as the target, so the rename at the end stays
    // within one folder.
    std::string pattern = dir + ".new-XXXXXX";
    if (!::mkdtemp(pattern.data())) return false;
    fs::path staging(pattern);
    ::chmod(staging.c_str(), 0700);
    bool copied = true;
    if (!sharedDir.empty()) {
        fs::path from(sharedDir);
        for (const char* name : {"pinlore.INI", "Help.html"}) {
            if (!IsFile((from / name).string())) continue;
            fs::copy_file(from / name, staging / name, ec);
            // One failed copy is enough to skip the rename below.
            copied = copied && !ec;
        }
        if (IsDir((from / "Example").string())) {
            fs::copy(from / "Example", staging / "Example", fs::copy_options::recursive, ec);
            copied = copied && !ec;
        }
        // The shared files are read-only when installed system-wide; the
        // user's copies are the user's to change.
        for (auto it = fs::recursive_directory_iterator(staging, ec); copied && !ec && it != fs::end(it);
             it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
    }
    // When the copy or the rename fails, the staging folder is deleted.
    if (copied && ::rename(staging.c_str(), target.c_str()) == 0) return true;
    fs::remove_all(staging, ec);
    // Another program may have made it in the meantime.
    return IsDir(dir);
}

std::string ProgramFilesSource(const std::string& executableDir) {
    if (std::string shared = SharedDataDir(executableDir); !shared.empty()) return shared;
    // This is a build tree: its files sit beside the executable with no share folder.
    if (!executableDir.empty() && (IsFile(executableDir + "/Help.html") || IsDir(executableDir + "/Example")))
        return WithoutSlash(executableDir);
    return "";
}

bool FillProgramFolder(const std::string& dir, const std::string& sourceDir) {
    std::error_code ec;
    if (!IsDir(dir)) {
        fs::create_directories(dir, ec);
        if (!IsDir(dir)) return false;
    }
    // A settings file or a library already present means the folder is set up, so nothing is
    // copied.
    if (sourceDir.empty() || IsFile(dir + "/pinlore.INI") || IsFile(dir + "/Pinlore.Abs")) return true;
    const fs::path from(sourceDir), to(dir);
    // The source and the target may be the same folder.
    if (fs::equivalent(from, to, ec)) return true;
    bool copied = true;
    for (const char* name : {"pinlore.INI", "Help.html"}) {
        // Files the folder already has are kept as they are.
        if (!IsFile((from / name).string()) || fs::exists(to / name, ec)) continue;
        fs::copy_file(from / name, to / name, ec);
        if (!ec) fs::permissions(to / name, fs::perms::owner_write, fs::perm_options::add, ec);
        copied = copied && !ec;
    }
    if (IsDir((from / "Example").string()) && !fs::exists(to / "Example", ec)) {
        std::string pattern = dir + "/Example.new-XXXXXX";
        if (!::mkdtemp(pattern.data())) return false;
        const fs::path staging(pattern);
        fs::copy(from / "Example", staging, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        // A failed copy leaves ec set, which skips this loop and sends the staging folder to
        // removal below.
        for (auto it = fs::recursive_directory_iterator(staging, ec); !ec && it != fs::end(it); it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
        ::chmod(staging.c_str(), 0755);
        if (ec || ::rename(staging.c_str(), (to / "Example").c_str()) != 0) {
            fs::remove_all(staging, ec);
            copied = copied && IsDir(dir + "/Example");  // another program may have put it there
        }
    }
    return copied;
}

std::string ResolveProgramFolder() {
    static std::mutex mutex;
    static std::string lastKey, lastDir;
    TProgramFolderInputs in = CurrentProgramFolderInputs();
    // The four inputs joined with newlines form the cache key.
    std::string key = in.PinloreHome + '\n' + in.ExecutableDir + '\n' + in.XdgDataHome + '\n' + in.Home;
    std::lock_guard lock(mutex);
    if (!lastDir.empty() && key == lastKey) return lastDir;
    std::string dir = ChooseProgramFolder(in);
    // The results of the filling are not checked; the chosen folder is returned either way.
    if (!in.PinloreHome.empty())
        FillProgramFolder(dir, ProgramFilesSource(in.ExecutableDir));
    else if (dir != WithoutSlash(in.ExecutableDir))
        MakeUserProgramFolder(dir, SharedDataDir(in.ExecutableDir));
    lastKey = key;
    lastDir = dir;
    return dir;
}

}  // namespace pinlore
