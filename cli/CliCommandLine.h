#pragma once
// pinlore-cli's command table and its one option parser: which words name a
// command, which operands and options each command takes, and the routine
// that runs it.
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/CliApp.h"

namespace pinlore::cli {

// A usage error: reported with a pointer to --help, exit status 2. Raised by
// the parser, and by a command that checks its operands before it starts.
class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TOption {
    enum TKind {
        kFlag,      // no value
        kValue,     // a value that may not be empty; the last one given counts
        kText,      // a value that may be empty; the last one given counts
        kPatterns,  // a value that may not be empty; repeated, the values are joined by ";"
    };
    const char* Name;
    TKind Kind;
    const char* Alias = nullptr;  // the name it counts as (--favorites is --favourites)
    bool Required = false;
};

// A parsed command line. Options are kept under their own names (aliases
// resolved); flags that were given are in Flags.
struct TCommandLine {
    std::string Command;
    std::string Action;  // the second word of a command of several actions
    std::vector<std::string> Operands;
    std::map<std::string, std::string> Values;
    std::set<std::string> Flags;

    std::optional<std::string> Value(const std::string& name) const;
    bool Has(const std::string& flag) const { return Flags.count(flag) > 0; }
};

// What a command writes to, and how it was started.
struct TCommandIo {
    std::ostream& Out;
    std::ostream& Err;
    const TCliOptions& Options;
};

// A command's exit status: 0 done, 1 an error, 2 a usage error.
using TCommandHandler = int (*)(const TCommandLine& line, const TCommandIo& io);

struct TCommandSpec {
    const char* Name;
    // The second word of a command of several actions ("add" of "path add"):
    // "" for the command without one, "*" for any other word; null for a
    // command of one action.
    const char* Action;
    int MinOperands;
    int MaxOperands;  // -1: any number
    std::vector<TOption> Options;
    TCommandHandler Run;
    // Words starting with a single "-" are options (else they are operands,
    // as a comment start may be).
    bool DashWordsAreOptions = true;
    bool EmptyOperandsRefused = false;
};

struct TParsedCommand {
    const TCommandSpec* Spec = nullptr;
    TCommandLine Line;
};

// The command of args (args[0] its name) in the table, and its operands and
// options. Raises EUsage for an unknown command or action, an unknown option,
// an option without its value, too few or too many operands, flags that
// exclude each other (--read and --unread, --json and --null) and a missing
// required option.
TParsedCommand ParseCommandLine(const std::vector<std::string>& args, const std::vector<TCommandSpec>& table);

}  // namespace pinlore::cli
