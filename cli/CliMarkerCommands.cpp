#include "cli/CliMarkerCommands.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>

#include "cli/CliApp.h"
#include "cli/CliLibrary.h"
#include "library/UserReport.h"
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

class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TSpec {
    const char* Name;
    int Operands;
    std::vector<std::string> ValueOptions;
    std::vector<std::string> FlagOptions;
};

const std::vector<TSpec>& Specs() {
    static const std::vector<TSpec> specs = {
        {"new", 2, {"--title", "--type", "--hint"}, {}},
        {"rename", 2, {}, {}},
        {"edit", 1, {"--title", "--type", "--hint"}, {}},
        {"remove", 1, {}, {"--keep-line"}},
        {"favourite", 1, {}, {}},
        {"unfavourite", 1, {}, {}},
        {"read", 1, {}, {}},
        {"unread", 1, {}, {}},
        {"clear", 1, {}, {}},
    };
    return specs;
}

const TSpec* SpecOf(const std::string& name) {
    for (const auto& spec : Specs())
        if (name == spec.Name) return &spec;
    return nullptr;
}

struct TLine {
    std::string Command;
    std::vector<std::string> Operands;
    std::map<std::string, std::string> Values;
    std::set<std::string> Flags;
    std::optional<std::string> Value(const char* name) const {
        auto it = Values.find(name);
        return it == Values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TLine Parse(const std::vector<std::string>& args) {
    TLine line;
    line.Command = args.at(0);
    const TSpec& spec = *SpecOf(line.Command);
    bool optionsEnd = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
            continue;
        }
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            line.Operands.push_back(arg);
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        if (auto eq = arg.find('='); eq != std::string::npos && arg.starts_with("--")) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        if (Contains(spec.ValueOptions, name)) {
            if (!value) {
                if (i + 1 >= args.size()) throw EUsage("option " + name + " needs a value");
                value = args[++i];
            }
            line.Values[name] = *value;
        } else if (Contains(spec.FlagOptions, name) && !value) {
            line.Flags.insert(name);
        } else {
            throw EUsage("unknown option '" + arg + "' for " + line.Command);
        }
    }
    int count = static_cast<int>(line.Operands.size());
    if (count < spec.Operands) throw EUsage(line.Command + ": missing argument");
    if (count > spec.Operands) throw EUsage(line.Command + ": too many arguments");
    if (line.Command == "new" && (!line.Value("--title") || !line.Value("--type")))
        throw EUsage("new: --title and --type are needed");
    return line;
}

// A line number from 1 on.
int ParseLineNumber(const std::string& text, const std::string& what) {
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(text) < 1)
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

// The core's reports on standard error, in the companion's words.
class TErrReport final : public TUserReport {
public:
    explicit TErrReport(std::ostream& err) : Err_(err), Previous_(SetUserReport(this)) {}
    ~TErrReport() override { SetUserReport(Previous_); }
    void ShowError(const std::string& text) override { Err_ << "pinlore-cli: " << text << '\n'; }

private:
    std::ostream& Err_;
    TUserReport* Previous_;
};

// The data module for one command, closed without compacting the library.
class TCommandModule {
public:
    TCommandModule() : Module_(std::make_unique<TPublicModule>()) {}
    ~TCommandModule() {
        Module_->LibraryFactory.reset();
        Module_->LibrarySource.reset();
    }

private:
    std::unique_ptr<TPublicModule> Module_;
};

// The marker whose line stands at the place, as 'markers' reports it.
std::unique_ptr<TCodeInfoObj> MarkerAt(const TPlace& place) {
    auto list = LoadList(TCodeInfoObj::ClassRef, FileCondition(lib::kOwnerFile, place.File));
    auto items = list->Release();
    std::vector<const TCodeInfoObj*> markers;
    for (auto& item : items) markers.push_back(static_cast<const TCodeInfoObj*>(item.get()));
    const std::vector<int> lines = MarkerLinesInFile(place.File, markers);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (lines[i] == place.Line) return std::unique_ptr<TCodeInfoObj>(static_cast<TCodeInfoObj*>(items[i].release()));
    }
    return nullptr;
}

void PrintMarker(std::ostream& out, const TCodeInfoObj& marker) {
    auto oneLine = [](std::string text) {
        std::replace(text.begin(), text.end(), '\r', ' ');
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    };
    out << oneLine(marker.OwnerFile) << ':' << MarkerLinesInFile(marker.OwnerFile, {&marker}).front() << ": " << oneLine(marker.Title) << " ["
        << oneLine(marker.TypePath) << "]\n";
}

int Finish(const TCommandResult& result, std::ostream& err) {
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

int Run(const TLine& line, std::ostream& out, std::ostream& err) {
    TMarkerViews noViews;  // a terminal has nothing to keep in step
    const std::string& c = line.Command;
    if (c == "read" || c == "unread" || c == "clear") {
        std::string file = AbsolutePath(line.Operands[0]);
        TCommandModule module;
        if (c == "clear") return Finish(RemoveAllMarkers(file, noViews), err);
        return Finish(SetReadMarker(file, c == "read", noViews), err);
    }
    if (c == "new") {
        std::string file = AbsolutePath(line.Operands[0]);
        int lineNumber = ParseLineNumber(line.Operands[1], line.Operands[1]);
        TCommandModule module;
        TCodeInfoObj marker("", &LibraryFactory());
        marker.OwnerFile = file;
        marker.Title = *line.Value("--title");
        marker.TypePath = *line.Value("--type");
        marker.Hint = line.Value("--hint").value_or("");
        TCommandResult result = NewMarker(marker, lineNumber - 1, noViews);
        if (result.Ok()) PrintMarker(out, marker);
        return Finish(result, err);
    }

    TPlace place = ParsePlace(line.Operands[0]);
    TCommandModule module;
    std::unique_ptr<TCodeInfoObj> marker = MarkerAt(place);
    if (!marker) {
        err << "pinlore-cli: no marker of the library stands at " << place.File << ':' << place.Line << "\n";
        return kExitError;
    }
    TCommandResult result;
    if (c == "rename") {
        result = RenameMarker(*marker, line.Operands[1], noViews);
    } else if (c == "edit") {
        TCodeInfoObj edited = *marker;
        edited.Title = line.Value("--title").value_or(marker->Title);
        edited.TypePath = line.Value("--type").value_or(marker->TypePath);
        edited.Hint = line.Value("--hint").value_or(marker->Hint);
        result = ChangeMarkerProperties(*marker, edited, noViews);
    } else if (c == "remove") {
        return Finish(RemoveMarker(*marker, line.Flags.count("--keep-line") == 0, noViews), err);
    } else {
        result = SetFavourite(*marker, c == "favourite", noViews);
    }
    if (result.Ok()) PrintMarker(out, *marker);
    return Finish(result, err);
}

}  // namespace

bool IsMarkerCommand(const std::string& name) { return SpecOf(name) != nullptr; }

int RunMarkerCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    TLine line;
    try {
        line = Parse(args);
        // Places and line numbers are checked before the library is opened.
        if (line.Command == "new") ParseLineNumber(line.Operands[1], line.Operands[1]);
        const std::string& c = line.Command;
        if (c != "new" && c != "read" && c != "unread" && c != "clear") ParsePlace(line.Operands[0]);
    } catch (const EUsage& e) {
        err << "pinlore-cli: " << e.what() << "\nTry 'pinlore-cli --help' for more information.\n";
        return kExitUsage;
    }
    TErrReport report(err);
    try {
        int status = Run(line, out, err);
        out.flush();
        return status;
    } catch (const std::exception& e) {
        err << "pinlore-cli: " << e.what() << '\n';
        return kExitError;
    }
}

}  // namespace pinlore::cli
