/*
 * Runs the marker commands of the command line. Operands are parsed and checked first, then the
 * library is opened for the command, the core routine from service/MarkerCommands.h runs with no
 * views to update, and Finish turns its status into an exit code. Markers given as FILE:LINE are
 * found by loading every library marker of that file and matching the line each stands on now. A
 * successful change prints the marker as 'markers' would.
 */
#include "cli/CliMarkerCommands.h"

#include <algorithm>
#include <memory>
#include <ostream>

#include "cli/CliApp.h"
#include "cli/CliCommandLine.h"
#include "cli/CliLibrary.h"
#include "service/LibraryQueries.h"
#include "service/MarkerCommands.h"
#include "service/uPublicUnit.h"

namespace pinlore::cli {

const char* const kMarkerCommandsHelp =
    "  new FILE LINE --title T --type P [--hint H]\n"
    "                       a new marker directly above line LINE of FILE (lines\n"
    "                       counted on disk from 1; one more than the last line\n"
    "                       puts it at the end); a trailing \\ is added to P\n"
    "  rename FILE:LINE NEW_TITLE\n"
    "                       the marker at FILE:LINE (as 'markers' prints it) gets\n"
    "                       a new title; a favourite stays one\n"
    "  edit FILE:LINE [--title T] [--type P] [--hint H]\n"
    "                       the marker's title, type or hint\n"
    "  remove FILE:LINE [--keep-line]\n"
    "                       the marker leaves the library and its line the file,\n"
    "                       or with --keep-line the library only\n"
    "  favourite FILE:LINE  make the marker a favourite\n"
    "  unfavourite FILE:LINE\n"
    "                       take the marker out of the favourites\n"
    "  read FILE            line 1 of FILE becomes its read marker\n"
    "  unread FILE          FILE loses its read marker\n"
    "  clear FILE           every marker of FILE leaves the file and the library\n"
    "                       (no question asked)\n";

namespace {

// A line number from 1 on.
int ParseLineNumber(const std::string& text, const std::string& what) {
    // At most nine digits keeps std::stoi within int range (999999999 fits), and "0" fails the
    // 1-or-more test; both cases raise EUsage naming what.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) || std::stoi(text) < 1)
        throw EUsage("'" + what + "' is not a line number (1 or more)");
    return std::stoi(text);
}

struct TPlace {
    std::string File;
    int Line;
};

TPlace ParsePlace(const std::string& text) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) throw EUsage("'" + text + "' is not FILE:LINE");
    return {AbsolutePath(text.substr(0, colon)), ParseLineNumber(text.substr(colon + 1), text)};
}

// The marker whose line stands at the place, as 'markers' reports it.
std::unique_ptr<TCodeInfoObj> MarkerAt(const TPlace& place) {
    // Relies on MarkerLinesInFile returning one line per marker in the order of items, so lines[i]
    // belongs to items[i]. The first marker on the wanted line is taken out of the list, the rest
    // are freed with it, and nullptr means none stands there.
    auto list = LoadList(TCodeInfoObj::ClassRef, FileCondition(lib::kOwnerFile, place.File));
    auto items = list->Release();
    std::vector<const TCodeInfoObj*> markers;
    for (auto& item : items) markers.push_back(static_cast<const TCodeInfoObj*>(item.get()));
    const std::vector<int> lines = MarkerLinesInFile(place.File, markers);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (lines[i] == place.Line) {
            auto marker = std::unique_ptr<TCodeInfoObj>(static_cast<TCodeInfoObj*>(items[i].release()));
            marker->LineHint = place.Line;
            return marker;
        }
    }
    return nullptr;
}

void PrintMarker(std::ostream& out, const TCodeInfoObj& marker) {
    // CR and LF become spaces so each marker prints as exactly one output line.
    auto oneLine = [](std::string text) {
        std::replace(text.begin(), text.end(), '\r', ' ');
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    };
    // The line is asked of the file again, so after a change the printed FILE:LINE is where the
    // marker stands now.
    out << oneLine(marker.OwnerFile) << ':' << MarkerLinesInFile(marker.OwnerFile, {&marker}).front() << ": "
        << oneLine(marker.Title) << " [" << oneLine(marker.TypePath) << "]\n";
}

int Finish(const TCommandResult& result, std::ostream& err) {
    // Any message from the routine is shown whatever the status; Done and Unchanged exit 0,
    // Refused 2, every other status 1.
    if (!result.Message.empty()) err << "pinlore-cli: " << result.Message << '\n';
    switch (result.Status) {
        case TCommandStatus::Done:
        case TCommandStatus::Unchanged:
            return kExitOk;
        case TCommandStatus::Refused:
            return kExitUsage;
        default:
            return kExitError;
    }
}

}  // namespace

int RunFileMarkerCommand(const TCommandLine& line, const TCommandIo& io) {
    TMarkerViews noViews;  // a terminal has nothing to keep in step
    const std::string file = AbsolutePath(line.Operands[0]);
    TCommandModule module;
    // Any command other than "clear" goes to SetReadMarker, which sets the read marker only for
    // "read" and takes it away for "unread".
    if (line.Command == "clear") return Finish(RemoveAllMarkers(file, noViews), io.Err);
    return Finish(SetReadMarker(file, line.Command == "read", noViews), io.Err);
}

int RunNewMarker(const TCommandLine& line, const TCommandIo& io) {
    TMarkerViews noViews;
    // Checked before the library is opened.
    const int lineNumber = ParseLineNumber(line.Operands[1], line.Operands[1]);
    const std::string file = AbsolutePath(line.Operands[0]);
    TCommandModule module;
    TCodeInfoObj marker("", &LibraryFactory());
    marker.OwnerFile = file;
    marker.Title = *line.Value("--title");
    marker.TypePath = *line.Value("--type");
    marker.Hint = line.Value("--hint").value_or("");
    TCommandResult result = NewMarker(marker, lineNumber - 1, noViews);
    if (result.Ok()) PrintMarker(io.Out, marker);
    return Finish(result, io.Err);
}

int RunMarkerAtPlace(const TCommandLine& line, const TCommandIo& io) {
    TMarkerViews noViews;
    const std::string& c = line.Command;
    // Checked before the library is opened.
    const TPlace place = ParsePlace(line.Operands[0]);
    TCommandModule module;
    std::unique_ptr<TCodeInfoObj> marker = MarkerAt(place);
    if (!marker) {
        // No marker on that line ends with status 1 before any routine runs.
        io.Err << "pinlore-cli: no marker of the library stands at " << place.File << ':' << place.Line << "\n";
        return kExitError;
    }
    TCommandResult result;
    if (c == "rename") {
        result = RenameMarker(*marker, line.Operands[1], noViews);
    } else if (c == "edit") {
        // Options not given keep the marker's current value; the routine gets both the old marker
        // and the edited copy.
        TCodeInfoObj edited = *marker;
        edited.Title = line.Value("--title").value_or(marker->Title);
        edited.TypePath = line.Value("--type").value_or(marker->TypePath);
        edited.Hint = line.Value("--hint").value_or(marker->Hint);
        result = ChangeMarkerProperties(*marker, edited, noViews);
    } else if (c == "remove") {
        // remove returns at once without printing, as the marker is gone; --keep-line passes false
        // so the line stays in the file.
        return Finish(RemoveMarker(*marker, !line.Has("--keep-line"), noViews), io.Err);
    } else {
        // favourite and unfavourite land here; only "favourite" sets the flag.
        result = SetFavourite(*marker, c == "favourite", noViews);
    }
    if (result.Ok()) PrintMarker(io.Out, *marker);
    return Finish(result, io.Err);
}

}  // namespace pinlore::cli
