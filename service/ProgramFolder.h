#pragma once
// Where the program's files live (the library, the settings file, the custom
// type list, the first-run flag, Example and Help.html), for the desktop
// program and the command-line companion alike:
//   1. the folder named by $PINLORE_HOME, when it is set (a new or empty one
//      gets the first files as the per-user folder does, FillProgramFolder);
//   2. else the folder of the running executable, when it holds the program's
//      files (a settings file or a library) and may be written: a build tree
//      or a portable copy;
//   3. else $XDG_DATA_HOME/pinlore (~/.local/share/pinlore when unset). The
//      first start makes it, with the first settings file, Help.html and the
//      Example folder copied from the installed <prefix>/share/pinlore/ (found
//      beside the executable's <prefix>/bin/). An installed program never
//      writes beside its executable.
#include <string>

namespace pinlore {

// What the choice depends on; empty texts stand for unset variables.
struct TProgramFolderInputs {
    std::string PinloreHome;    // $PINLORE_HOME
    std::string ExecutableDir;  // the folder of the running executable
    std::string XdgDataHome;    // $XDG_DATA_HOME (ignored unless absolute)
    std::string Home;           // $HOME, else the user's home from the password file
};

// The inputs of this process.
TProgramFolderInputs CurrentProgramFolderInputs();

// The folder the rules above choose, without a trailing "/"; nothing is made.
std::string ChooseProgramFolder(const TProgramFolderInputs& inputs);

// The installed shared data folder <exe>/../share/pinlore when it holds the
// first settings file; empty otherwise.
std::string SharedDataDir(const std::string& executableDir);

// Makes a per-user program folder that does not exist yet: its parents, then
// the folder itself with copies of the shared folder's pinlore.INI, Help.html
// and Example (whatever of them the shared folder holds; nothing when
// sharedDir is empty). The copy is made in a temporary sibling folder that is
// renamed into place, so an interrupted first start leaves no half-filled
// folder and two programs starting at once do not mix their copies. False
// when the folder could not be made.
bool MakeUserProgramFolder(const std::string& dir, const std::string& sharedDir);

// Where a program folder's first files come from: the installed shared data
// folder, else the executable's folder when it holds Help.html or Example (a
// build tree); empty when neither does.
std::string ProgramFilesSource(const std::string& executableDir);

// A folder named by $PINLORE_HOME: made when missing (with its parents), and
// while it holds neither a settings file nor a library (a new or empty
// folder) it gets copies of the source's pinlore.INI, Help.html and Example
// that it lacks. Example is copied into a temporary sibling and renamed into
// place, so an interrupted copy leaves no half-filled Example. False when the
// folder could not be made or a copy failed.
bool FillProgramFolder(const std::string& dir, const std::string& sourceDir);

// The program folder of this process (ChooseProgramFolder of its inputs); the
// per-user folder is made on the first call that chooses it. The answer is
// kept until the inputs change.
std::string ResolveProgramFolder();

}  // namespace pinlore
