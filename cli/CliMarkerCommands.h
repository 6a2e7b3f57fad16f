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

struct TCommandLine;
struct TCommandIo;

// Exit status 0 done, 1 an error or a clash (nothing changed), 2 a usage
// error or a refused value (nothing changed).
// new FILE LINE --title T --type P [--hint H]
int RunNewMarker(const TCommandLine& line, const TCommandIo& io);
// rename, edit, remove, favourite, unfavourite: the marker at FILE:LINE.
int RunMarkerAtPlace(const TCommandLine& line, const TCommandIo& io);
// read, unread, clear: a file's markers.
int RunFileMarkerCommand(const TCommandLine& line, const TCommandIo& io);

}  // namespace pinlore::cli
