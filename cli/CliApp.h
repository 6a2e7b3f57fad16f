#pragma once
// The command-line companion: parses a command line, runs the command on the
// program's library and settings, writes the results.
#include <iosfwd>
#include <string>
#include <vector>

namespace pinlore::cli {

enum TExitStatus : int { kExitOk = 0, kExitError = 1, kExitUsage = 2 };

struct TCliOptions {
    // Show the progress of imports and reloads on err (a terminal).
    bool ShowProgress = false;
    // Columns of the progress line.
    int Columns = 80;
};

// args without the program name. Errors go to err in plain words.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TCliOptions& options = {});

}  // namespace pinlore::cli
