#pragma once
// pinlore-cli's commands for what the search path and options windows keep:
// path add/remove/replace, reload --all, filetypes ..., customtypes ....
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/CliApp.h"

namespace pinlore::cli {

// The lines these commands add to --help.
extern const char* const kSetupCommandsHelp;

// Whether the command line is one of these commands.
bool IsSetupCommand(const std::vector<std::string>& args);
// Runs it; the exit status as RunCli gives it.
int RunSetupCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    const TCliOptions& options);

}  // namespace pinlore::cli
