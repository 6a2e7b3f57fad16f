#pragma once
// The help page the Help and HomePage commands open. The program carries its
// own copy of Help.html, so the help opens whatever the program folder holds.
#include <string>

namespace pinlore {

// The help text built into the program (resources/Help.html).
std::string BuiltInHelpText();

// The help file to open: <ProgramDir>/Help.html when it is there; else that
// file written anew from the built-in text; else, when the program folder
// cannot be written, the built-in text in a file of the user's temporary
// folder. Empty only when no file could be written at all.
std::string HelpFileToOpen();

}  // namespace pinlore
