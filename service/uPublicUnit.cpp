#include "service/uPublicUnit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "library/UserReport.h"
#include "base/FileIO.h"
#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"
#include "base/StringOps.h"
#include "base/IniFile.h"
#include "service/ProgramFolder.h"

namespace pinlore {

namespace {

TPublicModule* gModule = nullptr;

std::string JoinProgramDir(const char* name) { return ProgramDir() + "/" + name; }

// Writes the custom type list: one type path a line, each ended by CR LF.
void SaveCustomTypes(const std::vector<std::string>& types) {
    std::string bytes;
    for (const auto& type : types) bytes += type + "\r\n";
    WriteFileBytes(CustomTypeFileName(), bytes);
}

// Creates the file with the given text when none exists; an existing file
// is left alone.
void EnsureFileExists(const std::string& fileName, const std::string& text = {}) {
    struct stat st {};
    if (::lstat(fileName.c_str(), &st) == 0) return;
    WriteFileBytes(fileName, text);
}

}  // namespace

TPublicModule::TPublicModule(bool readOnlyLibrary) {
    if (gModule) throw std::logic_error("The data module exists already");
    std::string dir = ProgramDir();
    LibraryFileName = dir + (dir.ends_with('/') ? "" : "/") + "Pinlore.Abs";
    // Each step either completes or throws; what was made before is freed by
    // the members' own destructors, so no half-made module is left behind.
    LibrarySource = std::make_unique<TABSDataObjSource>(LibraryFileName, readOnlyLibrary);
    LibraryFactory = std::make_unique<TCodeLibDataFactory>(LibrarySource.get());
    // A fresh program folder gets the file types, or no file would be found.
    EnsureFileExists(IniFileName(), FirstSettingsText());
    Settings = std::make_unique<TIniFile>(IniFileName());
    EnsureFileExists(CustomTypeFileName());
    LastFileName = Settings->ReadString("Setup", "LastFileName", "");
    SetFileTypeSettings(Settings.get());
    gModule = this;
    // A program stopped in the middle of an in-place write left a note of
    // it: the file is put back as it was before when it still holds what the
    // write left, else left alone with its backup named. The user hears of it
    // once; it is no failure of the command that starts.
    SetWriteJournalFolder(JoinProgramDir("InterruptedWrites"));
    for (const std::string& message : RecoverInterruptedWrites()) UserReport().ShowNotice(message);
}

TPublicModule::~TPublicModule() {
    if (gModule == this) gModule = nullptr;
    SetWriteJournalFolder({});
    SetFileTypeSettings(nullptr);
    LibraryFactory.reset();
    if (LibrarySource) LibrarySource->CloseAndCompact();
    LibrarySource.reset();
    Settings.reset();
    UiParts.reset();
}

TPublicModule* PublicModule() { return gModule; }

static TPublicModule& Module() {
    if (!gModule) throw std::logic_error("The data module has not been started");
    return *gModule;
}

TCodeLibDataFactory& LibraryFactory() { return *Module().LibraryFactory; }
TABSDataObjSource& LibrarySource() { return *Module().LibrarySource; }
TIniFile& Settings() { return *Module().Settings; }

std::string ProgramDir() { return ResolveProgramFolder(); }

std::string IniFileName() { return JoinProgramDir("pinlore.INI"); }
std::string CustomTypeFileName() { return JoinProgramDir("CustomType.dll"); }
std::string HelpFileName() { return JoinProgramDir("Help.html"); }
std::string RegistryFileName() { return JoinProgramDir("pinlore.reg"); }
std::string ExampleDir() { return JoinProgramDir("Example"); }

std::vector<std::string> LoadCustomTypes() {
    if (!FileExists(CustomTypeFileName())) return {};
    TStringList lines = SplitLines(ReadFileBytes(CustomTypeFileName()));
    return std::vector<std::string>(lines.begin(), lines.end());
}

bool AddCustomType(const std::string& typePath) {
    std::vector<std::string> types = LoadCustomTypes();
    bool known = false;
    for (const auto& type : types) known = known || SameText(type, typePath);
    if (!known) types.push_back(typePath);
    SaveCustomTypes(types);
    return true;
}

bool RemoveCustomType(const std::string& typePath) {
    std::vector<std::string> types = LoadCustomTypes();
    for (auto it = types.begin(); it != types.end(); ++it) {
        if (SameText(*it, typePath)) {
            types.erase(it);
            break;
        }
    }
    SaveCustomTypes(types);
    return true;
}

bool RegReadBool(const std::string& root, const std::string& key, const std::string& name, bool defaultValue) {
    try {
        TIniFile registry(RegistryFileName());
        std::string section = root + "\\" + key;
        if (!registry.ValueExists(section, name)) return defaultValue;
        return registry.ReadInteger(section, name, defaultValue ? 1 : 0) != 0;
    } catch (const std::exception&) {
        return defaultValue;
    }
}

bool RegWriteBool(const std::string& root, const std::string& key, const std::string& name, bool value) {
    try {
        TIniFile registry(RegistryFileName());
        registry.WriteInteger(root + "\\" + key, name, value ? 1 : 0);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool IsFirstRun() { return RegReadBool(HKEY_LOCAL_MACHINE, kFirstRunKey, "FirstRun", true); }

bool ClearFirstRun() { return RegWriteBool(HKEY_LOCAL_MACHINE, kFirstRunKey, "FirstRun", false); }

std::unique_ptr<TCodeInfoObj> CloneMarker(const TCodeInfoObj& marker) {
    auto copy = std::make_unique<TCodeInfoObj>("", gModule ? gModule->LibraryFactory.get() : nullptr);
    copy->Id = marker.Id;
    copy->Title = marker.Title;
    copy->TypePath = marker.TypePath;
    copy->Hint = marker.Hint;
    copy->OwnerFile = marker.OwnerFile;
    copy->FileExt = marker.FileExt;
    copy->TitlePrefix = marker.TitlePrefix;
    return copy;
}

bool IsExistingFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace pinlore
