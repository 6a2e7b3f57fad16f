#pragma once
// pinlore-cli watch: the library kept in step with its files while the
// command runs, one line printed for each file whose markers changed.
#include "cli/CliCommandLine.h"

namespace pinlore::cli {

// watch [--json] [DIR...]: watches the search paths (and the files the
// library lists outside them), or the folders given, which must lie in a
// search path; ends on SIGINT or SIGTERM with status 0.
int RunWatch(const TCommandLine& line, const TCommandIo& io);

}  // namespace pinlore::cli
