#pragma once
// pinlore-cli's commands for what the search path and options windows keep:
// path add/remove/replace, reload --all, filetypes ..., customtypes ....

namespace pinlore::cli {

// The lines these commands add to --help.
extern const char* const kSetupCommandsHelp;

struct TCommandLine;
struct TCommandIo;

// The exit status as RunCli gives it; a refused change is an error (1).
int RunPathAdd(const TCommandLine& line, const TCommandIo& io);
int RunPathRemove(const TCommandLine& line, const TCommandIo& io);
int RunPathReplace(const TCommandLine& line, const TCommandIo& io);
int RunFileTypeList(const TCommandLine& line, const TCommandIo& io);
int RunFileTypeAdd(const TCommandLine& line, const TCommandIo& io);
int RunFileTypeEdit(const TCommandLine& line, const TCommandIo& io);
// enable NAME and disable NAME.
int RunFileTypeEnable(const TCommandLine& line, const TCommandIo& io);
int RunFileTypeRemove(const TCommandLine& line, const TCommandIo& io);
int RunCustomTypeList(const TCommandLine& line, const TCommandIo& io);
int RunCustomTypeAdd(const TCommandLine& line, const TCommandIo& io);
int RunCustomTypeRemove(const TCommandLine& line, const TCommandIo& io);
// An action the command does not have: a usage error.
int RunUnknownAction(const TCommandLine& line, const TCommandIo& io);

}  // namespace pinlore::cli
