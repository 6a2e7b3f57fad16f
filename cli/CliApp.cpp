#include "cli/CliApp.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>

#include "cli/CliExport.h"
#include "cli/CliLibrary.h"
#include "cli/CliSetupCommands.h"
#include "cli/CliMarkerCommands.h"
#include "import/DirectoryImport.h"
#include "import/IgnoreRules.h"
#include "library/UserReport.h"
#include "markers/FileIO.h"
#include "markers/FileTypes.h"
#include "service/BrowseQueries.h"
#include "service/LibraryQueries.h"
#include "service/Progress.h"
#include "service/Reload.h"
#include "service/uPublicUnit.h"

#ifndef PINLORE_VERSION
#define PINLORE_VERSION "0"
#endif

namespace pinlore::cli {

namespace {

constexpr const char* kHelp =
    "Usage: pinlore-cli COMMAND [ARGUMENTS]\n"
    "\n"
    "The markers of the Pinlore library in a terminal. The library, the settings\n"
    "and the file types are those of the desktop program, in the folder named by\n"
    "$PINLORE_HOME, else the folder of this program when it holds them, else\n"
    "~/.local/share/pinlore ($XDG_DATA_HOME/pinlore).\n"
    "\n"
    "Commands:\n"
    "  import DIR           scan DIR and its subfolders, replace the library's entries\n"
    "                       under DIR by what was found and record DIR as a search path\n"
    "  add-files FILE...    replace the library's entries of these files by their markers\n"
    "  reload [--full] [DIR...]\n"
    "                       scan these folders again, or every search path; only the\n"
    "                       files changed since the last scan are read, every file\n"
    "                       with --full\n"
    "                       import and reload: --exclude GLOB leaves out folders of\n"
    "                       that name (again for more), --ignore-files honours\n"
    "                       .gitignore and .ignore files, for this run\n"
    "  paths [--home]       the search paths, one a line; --home: the program folder\n"
    "  files [--read | --unread]\n"
    "                       the library's files: path, a tab, 'read' or 'unread'\n"
    "  types                the marker types of the custom list and the library\n"
    "  markers [--type PATH] [--file FILE] [--key KEY] [--favourites]\n"
    "                       markers as FILE:LINE: TITLE [TYPE]; LINE is 0 when the\n"
    "                       marker is no longer in its file. --type takes the type and\n"
    "                       its subtypes, --file one file, --key searches the titles\n"
    "                       (SQL LIKE wildcards % and _ allowed), --favourites only\n"
    "                       favourites; given together, all must hold. Exits 1 when\n"
    "                       no marker matches, unless --allow-empty\n"
    "  export --format json|csv|markdown [--jsonl] [--output FILE] [filters]\n"
    "                       the markers (the filters of markers) with file, line,\n"
    "                       title, type, hint, favourite and the file's read flag;\n"
    "                       --jsonl: one JSON object a line\n"
    "  rename-type OLD NEW  give the markers of type OLD (not its subtypes) the type NEW,\n"
    "                       in the library and in their files; a file that cannot be\n"
    "                       rewritten is named and its markers keep OLD\n"
    "  empty                empty the library (search paths and source files stay)\n"
    "%MARKER_COMMANDS%"
    "\n"
    "  --help               this text\n"
    "  --version            the version\n"
    "  --json               paths, files, types, markers: JSON output\n"
    "  -0, --null           paths, files, types, markers: records ended by NUL\n"
    "\n"
    "Exit status: 0 success, 1 an error (or no marker matched), 2 a usage error.\n";

// Why the output failed, when it failed in the middle of a command.
int gWriteErrno = 0;

class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr const char* kPrefix = "pinlore-cli: ";

// The user report and the progress line on standard error. A progress line is
// redrawn at most every tenth of a second and cleared before any message.
class TTerminal final : public TUserReport, public TProgressSink {
public:
    TTerminal(std::ostream& err, const TCliOptions& options) : Err_(err), Options_(options) {
        PreviousReport_ = SetUserReport(this);
        if (Options_.ShowProgress) PreviousSink_ = SetProgressSink(this);
    }
    ~TTerminal() override {
        ClearLine();
        SetUserReport(PreviousReport_);
        if (Options_.ShowProgress) SetProgressSink(PreviousSink_);
    }

    void ShowError(const std::string& text) override {
        ClearLine();
        Err_ << (text.starts_with(kPrefix) ? "" : kPrefix) << text << '\n';
        Err_.flush();
        ++Errors;
    }

    void Begin(const std::string& title) override {
        Title_ = title;
        Position_ = 0;
        Draw(true);
    }
    void Text(const std::string& title) override {
        Title_ = title;
        Draw(false);
    }
    void Step(int position) override { Position_ = position; }
    int Position() const override { return Position_; }
    void End() override { ClearLine(); }

    int Errors = 0;

private:
    void Draw(bool force) {
        auto now = std::chrono::steady_clock::now();
        if (!force && Drawn_ && now - LastDraw_ < std::chrono::milliseconds(100)) return;
        LastDraw_ = now;
        std::string line = Title_;
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        std::size_t width = static_cast<std::size_t>(std::max(Options_.Columns - 1, 10));
        if (line.size() > width) {
            // Keep the end, where the file name is; never start inside a character.
            std::size_t from = line.size() - (width - 3);
            while (from < line.size() && (static_cast<unsigned char>(line[from]) & 0xC0) == 0x80) ++from;
            line = std::string("...").append(line, from, std::string::npos);
        }
        Err_ << '\r' << line << "\x1b[K";
        Err_.flush();
        Drawn_ = true;
    }
    void ClearLine() {
        if (!Drawn_) return;
        Err_ << "\r\x1b[K";
        Err_.flush();
        Drawn_ = false;
    }

    std::ostream& Err_;
    TCliOptions Options_;
    TUserReport* PreviousReport_ = nullptr;
    TProgressSink* PreviousSink_ = nullptr;
    std::string Title_;
    int Position_ = 0;
    bool Drawn_ = false;
    std::chrono::steady_clock::time_point LastDraw_{};
};

// The data module for one command. The library is compacted at the end only
// when asked: a query or an import has nothing to give back, and compaction
// rewrites the whole file.
class TModule {
public:
    // Queries open the library read-only: a library the user may only read
    // can still be queried.
    enum TAccess { kWrite, kQuery };
    explicit TModule(TAccess access = kWrite) : Module_(std::make_unique<TPublicModule>(access == kQuery)) {}
    ~TModule() {
        if (!Compact) {
            Module_->LibraryFactory.reset();
            Module_->LibrarySource.reset();
        }
    }
    bool Compact = false;

private:
    std::unique_ptr<TPublicModule> Module_;
};

struct TCommandLine {
    std::string Command;
    std::vector<std::string> Operands;
    std::map<std::string, std::string> Values;  // --type, --file, --key
    std::set<std::string> Flags;                // --read, --unread, --favourites
};

struct TCommandSpec {
    const char* Name;
    int MinOperands;
    int MaxOperands;  // -1: any number
    std::vector<std::string> ValueOptions;
    std::vector<std::string> FlagOptions;
};

const std::vector<TCommandSpec>& Commands() {
    static const std::vector<TCommandSpec> commands = {
        {"import", 1, 1, {"--exclude"}, {"--ignore-files"}},
        {"add-files", 1, -1, {}, {}},
        {"reload", 0, -1, {"--exclude"}, {"--ignore-files", "--full"}},
        {"paths", 0, 0, {}, {"--home", "--json", "--null", "-0"}},
        {"files", 0, 0, {}, {"--read", "--unread", "--json", "--null", "-0"}},
        {"types", 0, 0, {}, {"--json", "--null", "-0"}},
        {"markers", 0, 0, {"--type", "--file", "--key"},
         {"--favourites", "--favorites", "--json", "--null", "-0", "--allow-empty"}},
        {"export", 0, 0, {"--format", "--output", "--type", "--file", "--key"}, {"--favourites", "--favorites", "--jsonl"}},
        {"rename-type", 2, 2, {}, {}},
        {"empty", 0, 0, {}, {}},
    };
    return commands;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TCommandLine Parse(const std::vector<std::string>& args) {
    TCommandLine line;
    line.Command = args.at(0);
    const TCommandSpec* spec = nullptr;
    for (const auto& c : Commands())
        if (line.Command == c.Name) spec = &c;
    if (!spec) throw EUsage("unknown command '" + line.Command + "'");

    bool optionsEnd = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
            continue;
        }
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            if (arg.empty()) throw EUsage(line.Command + ": empty argument");
            line.Operands.push_back(arg);
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        if (auto eq = arg.find('='); eq != std::string::npos && arg.starts_with("--")) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        if (Contains(spec->ValueOptions, name)) {
            if (!value) {
                if (i + 1 >= args.size()) throw EUsage("option " + name + " needs a value");
                value = args[++i];
            }
            if (value->empty() && name != "--key") throw EUsage("option " + name + " needs a value");
            // --exclude adds to the ";"-separated list of patterns.
            std::string& stored = line.Values[name];
            stored = (name == "--exclude" && !stored.empty()) ? stored + ";" + *value : *value;
        } else if (Contains(spec->FlagOptions, name) && !value) {
            line.Flags.insert(name == "--favorites" ? "--favourites" : name == "-0" ? "--null" : name);
        } else {
            throw EUsage("unknown option '" + arg + "' for " + line.Command);
        }
    }
    int count = static_cast<int>(line.Operands.size());
    if (count < spec->MinOperands) throw EUsage(line.Command + ": missing argument");
    if (spec->MaxOperands >= 0 && count > spec->MaxOperands) throw EUsage(line.Command + ": too many arguments");
    if (line.Flags.count("--read") && line.Flags.count("--unread"))
        throw EUsage("files: --read and --unread exclude each other");
    if (line.Flags.count("--json") && line.Flags.count("--null"))
        throw EUsage(line.Command + ": --json and --null exclude each other");
    return line;
}

void PrintCounts(std::ostream& out, int files, int markers) {
    out << "Files:  " << files << ".\nMarkers:  " << markers << ".\n";
}

// One line of output never breaks in two.
[[maybe_unused]] std::string OneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

int RunImport(const TCommandLine& line, std::ostream& out, std::ostream& err, const TCliOptions& options) {
    const std::string& given = line.Operands[0];
    std::string dir = AbsolutePath(given);
    // Checked before the library is opened, so that it stays untouched.
    if (!DirectoryExists(dir)) {
        err << kPrefix << given << ": Directory not exist!\n";
        return kExitError;
    }
    TModule module;
    int files = 0, markers = 0;
    ImportDirectory(dir, markers, files, options.ShowProgress);
    if (!LibraryFactory().RebuildTypeTable()) return kExitError;
    PrintCounts(out, files, markers);
    return kExitOk;
}

int RunAddFiles(const TCommandLine& line, std::ostream& out, TTerminal& terminal) {
    TModule module;
    std::vector<TScannedFile> scanned;
    std::set<std::string> seen;
    int markers = 0;
    for (const auto& given : line.Operands) {
        std::string path = given.empty() ? given : AbsolutePath(given);
        if (!seen.insert(path).second) continue;
        try {
            scanned.push_back(ScanFile(path, false));
            markers += scanned.back().MarkerCount();
        } catch (const EFileError& e) {
            terminal.ShowError(FileLeftOutMessage(e, "The file was not added."));
        }
    }
    int files = static_cast<int>(scanned.size());
    if (!scanned.empty()) {
        AddScannedFiles(scanned);
        if (!LibraryFactory().RebuildTypeTable()) return kExitError;
    }
    PrintCounts(out, files, markers);
    return kExitOk;
}

int RunReload(const TCommandLine& line, std::ostream& out, std::ostream& err, const TCliOptions& options) {
    TModule module;
    std::vector<std::string> paths;
    if (line.Operands.empty()) {
        auto list = LoadList(TSearchPathObj::ClassRef);
        for (int i = 0; i < list->Count(); ++i) paths.push_back(list->ItemAs<TSearchPathObj>(i)->FullPath);
    } else {
        for (const auto& given : line.Operands) {
            // A folder that vanished is reloaded (its entries go), but an
            // operand that never was a search path and is no folder is a
            // mistake: reloading it would only drop entries.
            std::string path = AbsolutePath(given);
            if (!DirectoryExists(path) && !SearchPathExists(path)) {
                err << kPrefix << given << ": Directory not exist!\n";
                return kExitError;
            }
            paths.push_back(path);
        }
    }
    int files = 0, markers = 0;
    const bool full = line.Flags.count("--full") > 0;
    for (const auto& path : paths) ReloadPath(path, markers, files, options.ShowProgress, full);
    if (!LibraryFactory().RebuildTypeTable()) return kExitError;
    out << "All Path Reload Complete.\n";
    PrintCounts(out, files, markers);
    return kExitOk;
}

int RunPaths(const TCommandLine& line, std::ostream& out) {
    if (line.Flags.count("--home")) {
        WriteTextList(out, {ProgramDir()}, ListStyleOf(line.Flags));
        return kExitOk;
    }
    TModule module(TModule::kQuery);
    auto list = LoadList(TSearchPathObj::ClassRef);
    std::vector<std::string> paths;
    for (int i = 0; i < list->Count(); ++i) paths.push_back(list->ItemAs<TSearchPathObj>(i)->FullPath);
    WriteTextList(out, paths, ListStyleOf(line.Flags));
    return kExitOk;
}

int RunFiles(const TCommandLine& line, std::ostream& out) {
    TModule module(TModule::kQuery);
    std::string condition;
    if (line.Flags.count("--read")) condition = std::string(lib::kIsRead) + "=True";
    if (line.Flags.count("--unread")) condition = std::string(lib::kIsRead) + "=False";
    auto list = LoadList(TFileInfoObj::ClassRef, condition);
    std::vector<std::pair<std::string, bool>> files;
    for (int i = 0; i < list->Count(); ++i) {
        auto* file = list->ItemAs<TFileInfoObj>(i);
        files.emplace_back(file->FullPath, file->IsRead);
    }
    std::sort(files.begin(), files.end());
    WriteFileList(out, files, ListStyleOf(line.Flags));
    return kExitOk;
}

int RunTypes(const TCommandLine& line, std::ostream& out) {
    TModule module(TModule::kQuery);
    WriteTextList(out, AllTypePaths(), ListStyleOf(line.Flags));
    return kExitOk;
}

int RunMarkers(const TCommandLine& line, std::ostream& out) {
    TModule module(TModule::kQuery);
    auto markers = CollectMarkerRecords(MarkerFilterOf(line.Values, line.Flags));
    WriteMarkerList(out, markers, ListStyleOf(line.Flags));
    // As grep does: nothing found is a status of its own for scripts.
    return markers.empty() && !line.Flags.count("--allow-empty") ? kExitError : kExitOk;
}

// A type path as the markers store it: one trailing "\".
std::string TypePathOperand(const std::string& text) {
    std::string path = text;
    while (!path.empty() && path.back() == '\\') path.pop_back();
    if (path.empty() || path.find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument("rename-type: '" + text + "' is no type path");
    return path + "\\";
}

int RunRenameType(const TCommandLine& line, std::ostream& out, std::ostream& err) {
    const std::string oldPath = TypePathOperand(line.Operands[0]);
    const std::string newPath = TypePathOperand(line.Operands[1]);
    TModule module;
    const TTypeRenameResult result = RenameTypeInStep(oldPath, newPath);
    out << "Markers:  " << result.Renamed << ".\n";
    if (result.FailedFiles.empty()) return kExitOk;
    err << result.Report() << '\n';
    return kExitError;
}

int RunEmpty() {
    TModule module;
    module.Compact = true;
    return LibraryFactory().ClearLibrary() ? kExitOk : kExitError;
}

int Dispatch(const TCommandLine& line, std::ostream& out, std::ostream& err, TTerminal& terminal,
             const TCliOptions& options) {
    const std::string& c = line.Command;
    TRunWalkExclusions exclusions(line.Values.count("--exclude") ? line.Values.at("--exclude") : "",
                                  line.Flags.count("--ignore-files") > 0);
    if (c == "import") return RunImport(line, out, err, options);
    if (c == "add-files") return RunAddFiles(line, out, terminal);
    if (c == "reload") return RunReload(line, out, err, options);
    if (c == "paths") return RunPaths(line, out);
    if (c == "files") return RunFiles(line, out);
    if (c == "types") return RunTypes(line, out);
    if (c == "markers") return RunMarkers(line, out);
    if (c == "rename-type") return RunRenameType(line, out, err);
    if (c == "export") {
        TModule module(TModule::kQuery);
        return RunExport(line.Values, line.Flags, out, err);
    }
    return RunEmpty();
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TCliOptions& options) {
    // Output that cannot be written (a full disk, a closed pipe) is an error,
    // not a success with the results lost.
    auto finish = [&](int status) {
        if (out) {
            errno = 0;
            out.flush();
        }
        if (out) return status;
        int reason = gWriteErrno ? gWriteErrno : errno;
        gWriteErrno = 0;
        err << "pinlore-cli: write error: " << (reason ? std::strerror(reason) : "the output cannot be written") << '\n';
        return static_cast<int>(kExitError);
    };
    for (const auto& arg : args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            std::string help = kHelp;
            help.replace(help.find("%MARKER_COMMANDS%"), 17, kMarkerCommandsHelp);
            out << help << "\nSearch paths, file types and custom types:\n" << kSetupCommandsHelp;
            return finish(kExitOk);
        }
        if (arg == "--version") {
            out << "pinlore-cli " << PINLORE_VERSION << '\n';
            return finish(kExitOk);
        }
    }
    if (IsSetupCommand(args)) return finish(RunSetupCommand(args, out, err, options));
    if (!args.empty() && IsMarkerCommand(args[0])) return finish(RunMarkerCommand(args, out, err));
    TCommandLine line;
    try {
        if (args.empty()) throw EUsage("no command given");
        line = Parse(args);
    } catch (const EUsage& e) {
        err << "pinlore-cli: " << e.what() << "\nTry 'pinlore-cli --help' for more information.\n";
        return kExitUsage;
    }

    int status = kExitOk;
    {
        TTerminal terminal(err, options);
        try {
            status = Dispatch(line, out, err, terminal, options);
        } catch (const std::exception& e) {
            terminal.ShowError(e.what());
            status = kExitError;
        }
        if (terminal.Errors > 0) status = kExitError;
    }
    return finish(status);
}

}  // namespace pinlore::cli
