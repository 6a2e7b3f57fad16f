#pragma once
// The application-wide data module and the small service routines every
// window and the command-line companion share: where the program's files are,
// the custom type list, the first-run flag, and the copy of a marker.
#include <memory>
#include <string>
#include <vector>

#include "library/AbsDataObjSource.h"
#include "library/CodeLibDataUnit.h"

namespace pinlore {

class TIniFile;
class TTextSourceFileOperation;

// What the windows add to the data module (image lists, the shared layout
// object). The core only keeps it alive for the run and frees it last.
class TModuleUiParts {
public:
    virtual ~TModuleUiParts() = default;
};

// Opens the library, the settings file and the shared marker operations for
// the whole run; closes and compacts the library when destroyed. At most one
// exists at a time; PublicModule() reaches it.
class TPublicModule {
public:
    // Start-up. A library file that cannot be opened raises EDatabaseError
    // naming the file and the reason; nothing is left half made.
    // With readOnlyLibrary the library is opened for queries only.
    explicit TPublicModule(bool readOnlyLibrary = false);
    // Shut-down: frees the shared objects, compacts the library.
    ~TPublicModule();
    TPublicModule(const TPublicModule&) = delete;
    TPublicModule& operator=(const TPublicModule&) = delete;

    std::string LibraryFileName;
    std::unique_ptr<TABSDataObjSource> LibrarySource;
    std::unique_ptr<TCodeLibDataFactory> LibraryFactory;
    std::unique_ptr<TIniFile> Settings;
    std::string LastFileName;
    std::unique_ptr<TModuleUiParts> UiParts;
};

// The data module in force; null before start-up and after shut-down.
TPublicModule* PublicModule();
// Its factory and settings; they raise std::logic_error without a data module.
TCodeLibDataFactory& LibraryFactory();
TABSDataObjSource& LibrarySource();
TIniFile& Settings();

// The program's folder, without a trailing "/": $PINLORE_HOME when set, else
// the executable's folder when it holds the program's files, else the
// per-user folder (see ProgramFolder.h).
std::string ProgramDir();
std::string IniFileName();  // <ProgramDir>/pinlore.INI
// The settings file a program folder without one gets: the file types and
// their delimiters (resources/pinlore.INI).
std::string FirstSettingsText();
std::string CustomTypeFileName();  // <ProgramDir>/CustomType.dll
std::string HelpFileName();        // <ProgramDir>/Help.html
std::string RegistryFileName();    // <ProgramDir>/pinlore.reg
std::string ExampleDir();          // <ProgramDir>/Example

// The custom type list: type paths the user added without any marker. A
// missing list reads as empty and is created by the first change.
std::vector<std::string> LoadCustomTypes();
bool AddCustomType(const std::string& typePath);
bool RemoveCustomType(const std::string& typePath);

bool IsFirstRun();
bool ClearFirstRun();

// A new, unsaved copy of a marker (Id and favourite mark included) on the
// library's factory: the old version of a marker about to change.
std::unique_ptr<TCodeInfoObj> CloneMarker(const TCodeInfoObj& marker);

// Registry stand-in: boolean values under "root\key" sections of a file in
// the program's folder.
inline constexpr const char* HKEY_LOCAL_MACHINE = "HKEY_LOCAL_MACHINE";
inline constexpr const char* kFirstRunKey = "SOFTWARE\\Velmora\\1.0\\";
bool RegReadBool(const std::string& root, const std::string& key, const std::string& name, bool defaultValue);
bool RegWriteBool(const std::string& root, const std::string& key, const std::string& name, bool value);

// A file of that name exists and is not a folder.
bool IsExistingFile(const std::string& path);

}  // namespace pinlore
