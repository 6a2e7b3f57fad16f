#pragma once
// The companion's commands that write markers: new, rename, edit, remove,
// favourite, unfavourite, read, unread, clear. Each runs the core routine the
// desktop program's command runs.
#include <iosfwd>
#include <string>
#include <vector>

namespace pinlore::cli {

// Their lines of the --help text.
extern const char* const kMarkerCommandsHelp;

bool IsMarkerCommand(const std::string& name);
// args[0] is the command. Exit status 0 done, 1 an error or a clash (nothing
// changed), 2 a usage error or a refused value (nothing changed).
int RunMarkerCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pinlore::cli
