/*
 * Finds a help page to open: the program folder's copy, written from the built-in text when
 * absent, or else a per-user folder in the temporary directory, with the folder rejected unless it
 * is a real directory owned by this user.
 */
#include "service/HelpFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "base/FileIO.h"
#include "service/uPublicUnit.h"

namespace pinlore {

namespace {
// Reports success instead of raising, so a folder that cannot be written falls through to the next
// place.
bool WriteHelp(const std::string& fileName) {
    try {
        WriteFileBytes(fileName, BuiltInHelpText());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
}  // namespace

std::string HelpFileToOpen() {
    const std::string inFolder = HelpFileName();
    if (FileExists(inFolder) || WriteHelp(inFolder)) return inFolder;
    std::error_code error;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path(error) / ("pinlore-help-" + std::to_string(::getuid()));
    if (error) return {};
    // Its error is ignored: a folder already there is fine, and the lstat check below decides.
    std::filesystem::create_directory(dir, error);
    // Only a folder of our own: another user's (or a link) is not written into.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
    const std::string inTemp = (dir / "Help.html").string();
    return WriteHelp(inTemp) ? inTemp : std::string();
}

}  // namespace pinlore
