/*
 * Runs one pinlore-cli invocation from its argument list and returns its exit status. --help and
 * --version are answered before any parsing; otherwise the arguments are parsed against the static
 * command table, and the chosen spec's routine runs. During that run, a TTerminal sends user
 * reports and progress lines to standard error, and the walk exclusions for --exclude and
 * --ignore-files stay in force. Usage errors become status 2. Other exceptions, and any error
 * reported while the command ran, become status 1. Last, finish turns an output stream that failed
 * to flush into a write error.
 */
#include "cli/CliApp.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <csignal>
#include <iostream>
#include <ostream>
#include <set>
#include <stdexcept>

#include "cli/CliCommandLine.h"
#include "cli/CliExport.h"
#include "cli/CliLibrary.h"
#include "cli/CliSetupCommands.h"
#include "cli/CliWatch.h"
#include "cli/LspServer.h"
#include "cli/CliMarkerCommands.h"
#include "import/DirectoryImport.h"
#include "import/IgnoreRules.h"
#include "library/UserReport.h"
#include "base/FileIO.h"
#include "markers/FileTypes.h"
#include "service/BrowseQueries.h"
#include "service/LibraryQueries.h"
#include "service/Progress.h"
#include "service/Reload.h"
#include "service/SearchPaths.h"
#include "service/uPublicUnit.h"

#ifndef PINLORE_VERSION
// When the build gives no version, --version prints "pinlore-cli 0".
#define PINLORE_VERSION "0"
#endif

namespace pinlore::cli {

namespace {

// The %MARKER_COMMANDS% placeholder is replaced in RunCli by kMarkerCommandsHelp, and the setup
// commands' help is appended after the whole text.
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
    "  export --format json|csv|markdown [--jsonl] [--raw] [--output FILE] [filters]\n"
    "                       the markers (the filters of markers) with file, line,\n"
    "                       title, type, hint, favourite and the file's read flag;\n"
    "                       --jsonl: one JSON object a line. A CSV cell that begins\n"
    "                       with = + - @ gets a leading ' so that spreadsheets do not\n"
    "                       run it as a formula; --raw writes it as it is\n"
    "  rename-type OLD NEW  give the markers of type OLD (not its subtypes) the type NEW,\n"
    "                       in the library and in their files; a file that cannot be\n"
    "                       rewritten is named and its markers keep OLD. Both are read\n"
    "                       as a marker line reads them (a trailing \\ added when\n"
    "                       missing, _13_10 a line break); NEW is checked as new's\n"
    "                       --type is\n"
    "  empty                empty the library (search paths and source files stay)\n"
    "  lsp                  a language server for editors (the Language Server\n"
    "                       Protocol on standard input and output); see the README\n"
    "  watch [--json] [DIR...]\n"
    "                       keep the library in step as other programs change the\n"
    "                       files of the search paths (or of these folders in them):\n"
    "                       a line a changed file (added, changed or removed, its\n"
    "                       markers), --json: a JSON object a line; Ctrl+C ends\n"
    "%MARKER_COMMANDS%"
    "\n"
    "  --help               this text\n"
    "  --version            the version\n"
    "  --json               paths, files, types, markers: JSON output; a path, title,\n"
    "                       type or hint that is not UTF-8 comes with its bytes in\n"
    "                       base64 as well (\"file_base64\", \"title_base64\", ...; in a\n"
    "                       list of paths or types an object {\"path\", \"path_base64\"}\n"
    "                       or {\"type\", \"type_base64\"}); -0 gives them as they are\n"
    "  -0, --null           paths, files, types, markers: records ended by NUL\n"
    "\n"
    "Exit status: 0 success, 1 an error (or no marker matched), 2 a usage error.\n";

// Why the output failed, when it failed in the middle of a command.
int gWriteErrno = 0;

// ShowError and ShowNotice add this prefix only to text that does not already start with it, so a
// message never carries it twice.
constexpr const char* kPrefix = "pinlore-cli: ";

// The user report and the progress line on standard error. A progress line is
// redrawn at most every tenth of a second and cleared before any message.
class TTerminal final : public TUserReport, public TProgressSink {
public:
    // Installs itself as the user report, and as the progress sink only when ShowProgress is set.
    // It keeps what was installed before so the destructor can put it back.
    TTerminal(std::ostream& err, const TCliOptions& options) : Err_(err), Options_(options) {
        PreviousReport_ = SetUserReport(this);
        if (Options_.ShowProgress) PreviousSink_ = SetProgressSink(this);
    }
    // The progress line is cleared before the earlier report and sink are restored, so no
    // half-drawn line stays on the terminal.
    ~TTerminal() override {
        ClearLine();
        SetUserReport(PreviousReport_);
        if (Options_.ShowProgress) SetProgressSink(PreviousSink_);
    }

    // Errors counts every error shown; RunCli turns any count above zero into exit status 1, even
    // when the command's routine returned success.
    void ShowError(const std::string& text) override {
        ClearLine();
        Err_ << (text.starts_with(kPrefix) ? "" : kPrefix) << text << '\n';
        Err_.flush();
        ++Errors;
    }
    // Notices are written like errors but leave Errors unchanged, so they do not affect the exit
    // status.
    void ShowNotice(const std::string& text) override {
        ClearLine();
        Err_ << (text.starts_with(kPrefix) ? "" : kPrefix) << text << '\n';
        Err_.flush();
    }

    // Begin always draws, ignoring the 100 ms limit, so each new task's title shows at once.
    void Begin(const std::string& title) override {
        Title_ = title;
        Position_ = 0;
        Draw(true);
    }
    // A title change is drawn only when the throttle in Draw allows it; otherwise it waits for the
    // next draw.
    void Text(const std::string& title) override {
        Title_ = title;
        Draw(false);
    }
    // Only records the position; no drawing happens here.
    void Step(int position) override { Position_ = position; }
    int Position() const override { return Position_; }
    void End() override { ClearLine(); }

    int Errors = 0;

private:
    // Redraws at most every 100 ms unless forced or nothing is on screen. Control characters in
    // the title become spaces so the text stays on one line.
    void Draw(bool force) {
        auto now = std::chrono::steady_clock::now();
        if (!force && Drawn_ && now - LastDraw_ < std::chrono::milliseconds(100)) return;
        LastDraw_ = now;
        std::string line = Title_;
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        // The width is one column less than the terminal so the cursor does not wrap, and never
        // less than 10 columns.
        std::size_t width = static_cast<std::size_t>(std::max(Options_.Columns - 1, 10));
        if (line.size() > width) {
            // Keep the end, where the file name is; never start inside a character.
            std::size_t from = line.size() - (width - 3);
            while (from < line.size() && (static_cast<unsigned char>(line[from]) & 0xC0) == 0x80) ++from;
            line = std::string("...").append(line, from, std::string::npos);
        }
        // "\r" returns to the start of the line and "\x1b[K" erases whatever the longer previous
        // line left to the right.
        Err_ << '\r' << line << "\x1b[K";
        Err_.flush();
        Drawn_ = true;
    }
    // Does nothing when no line is drawn, so messages on an unused terminal are not preceded by
    // control codes.
    void ClearLine() {
        if (!Drawn_) return;
        Err_ << "\r\x1b[K";
        Err_.flush();
        Drawn_ = false;
    }

    std::ostream& Err_;
    // The options are held as a copy, so the destructor reads the same ShowProgress flag that the
    // constructor used.
    TCliOptions Options_;
    TUserReport* PreviousReport_ = nullptr;
    TProgressSink* PreviousSink_ = nullptr;
    std::string Title_;
    int Position_ = 0;
    bool Drawn_ = false;
    std::chrono::steady_clock::time_point LastDraw_{};
};

void PrintCounts(std::ostream& out, int files, int markers) {
    out << "Files:  " << files << ".\nMarkers:  " << markers << ".\n";
}

// The command spec allows exactly one operand, so Operands[0] always exists here.
int RunImport(const TCommandLine& line, const TCommandIo& io) {
    const std::string& given = line.Operands[0];
    std::string dir = AbsolutePath(given);
    // Checked before the library is opened, so that it stays untouched.
    if (!DirectoryExists(dir)) {
        io.Err << kPrefix << given << ": Directory not exist!\n";
        return kExitError;
    }
    TCommandModule module;
    int files = 0, markers = 0;
    // ImportDirectory fills markers and files through its reference parameters; the counts are
    // printed only after the type table is rebuilt.
    ImportDirectory(dir, markers, files, io.Options.ShowProgress);
    // When the type table cannot be rebuilt, the command ends with status 1 and prints no counts.
    if (!LibraryFactory().RebuildTypeTable()) return kExitError;
    PrintCounts(io.Out, files, markers);
    return kExitOk;
}

// Files are read one by one, then added to the library together in a single AddScannedFiles call.
int RunAddFiles(const TCommandLine& line, const TCommandIo& io) {
    TCommandModule module;
    std::vector<TScannedFile> scanned;
    std::set<std::string> seen;
    int markers = 0;
    for (const auto& given : line.Operands) {
        std::string path = given.empty() ? given : AbsolutePath(given);
        // An operand whose absolute path string was already seen is skipped, so the same file
        // named twice is read and counted once.
        if (!seen.insert(path).second) continue;
        try {
            scanned.push_back(ScanFile(path, false));
            markers += scanned.back().MarkerCount();
        } catch (const EFileError& e) {
            // A file that cannot be read is reported through UserReport, which raises Errors. The
            // other files are still added, but the run exits with status 1.
            UserReport().ShowError(FileLeftOutMessage(e, "The file was not added."));
        }
    }
    int files = static_cast<int>(scanned.size());
    // When no file could be read, the library is left untouched and the counts printed are 0 and
    // 0.
    if (!scanned.empty()) {
        AddScannedFiles(scanned);
        if (!LibraryFactory().RebuildTypeTable()) return kExitError;
    }
    PrintCounts(io.Out, files, markers);
    return kExitOk;
}

// reload [DIR...] and reload --all: the search paths, or the folders given.
int RunReload(const TCommandLine& line, const TCommandIo& io) {
    // --all with no folders behaves like a plain reload over every search path; combining it with
    // folders is a usage error.
    if (line.Has("--all") && !line.Operands.empty()) throw EUsage("reload: --all takes no folder");
    TCommandModule module;
    std::vector<std::string> paths;
    if (line.Operands.empty()) {
        paths = SearchPathNames();
    } else {
        for (const auto& given : line.Operands) {
            // A folder that vanished is reloaded (its entries go), but an
            // operand that never was a search path and is no folder is a
            // mistake: reloading it would only drop entries.
            std::string path = AbsolutePath(given);
            // For example, a search path whose folder was deleted is still reloaded, which drops
            // its entries, but a misspelled folder that is neither on disk nor a search path ends
            // with status 1 before anything is reloaded.
            if (!DirectoryExists(path) && !SearchPathExists(path)) {
                io.Err << kPrefix << given << ": Directory not exist!\n";
                return kExitError;
            }
            paths.push_back(path);
        }
    }
    // The third argument asks for a full reread when --full is given; otherwise only changed files
    // are read.
    const TReloadTotals totals = ReloadSearchPaths(paths, io.Options.ShowProgress, line.Has("--full"));
    if (!LibraryFactory().RebuildTypeTable()) return kExitError;
    io.Out << "All Path Reload Complete.\n";
    PrintCounts(io.Out, totals.Files, totals.Markers);
    return kExitOk;
}

int RunPaths(const TCommandLine& line, const TCommandIo& io) {
    // --home prints the program folder without opening the library.
    if (line.Has("--home")) {
        WriteTextList(io.Out, {ProgramDir()}, ListStyleOf(line.Flags), "path");
        return kExitOk;
    }
    // The kQuery mode is used by every read-only listing command: paths, files, types, markers and
    // export.
    TCommandModule module(TCommandModule::kQuery);
    auto list = LoadList(TSearchPathObj::ClassRef);
    std::vector<std::string> paths;
    for (int i = 0; i < list->Count(); ++i) paths.push_back(list->ItemAs<TSearchPathObj>(i)->FullPath);
    WriteTextList(io.Out, paths, ListStyleOf(line.Flags), "path");
    return kExitOk;
}

// The condition stays empty, and so lists every file, unless --read or --unread is given. When
// both are given, --unread wins because it is assigned last.
int RunFiles(const TCommandLine& line, const TCommandIo& io) {
    TCommandModule module(TCommandModule::kQuery);
    std::string condition;
    if (line.Has("--read")) condition = std::string(lib::kIsRead) + "=True";
    if (line.Has("--unread")) condition = std::string(lib::kIsRead) + "=False";
    WriteFileList(io.Out, condition, ListStyleOf(line.Flags));
    return kExitOk;
}

int RunTypes(const TCommandLine& line, const TCommandIo& io) {
    TCommandModule module(TCommandModule::kQuery);
    WriteTextList(io.Out, AllTypePaths(), ListStyleOf(line.Flags), "type");
    return kExitOk;
}

int RunMarkers(const TCommandLine& line, const TCommandIo& io) {
    TCommandModule module(TCommandModule::kQuery);
    // The count of markers written decides the exit status below.
    const std::size_t count = WriteMarkerList(io.Out, MarkerFilterOf(line.Values, line.Flags), ListStyleOf(line.Flags));
    // As grep does: nothing found is a status of its own for scripts.
    return count == 0 && !line.Has("--allow-empty") ? kExitError : kExitOk;
}

int RunExportCommand(const TCommandLine& line, const TCommandIo& io) {
    TCommandModule module(TCommandModule::kQuery);
    return RunExport(line.Values, line.Flags, io.Out, io.Err);
}

// Both operands exist because the spec requires exactly two.
int RunRenameType(const TCommandLine& line, const TCommandIo& io) {
    TCommandModule module;
    const TTypeRenameResult result = RenameTypeInStep(line.Operands[0], line.Operands[1]);
    if (!result.Error.empty()) {
        io.Err << "pinlore-cli: " << result.Error << '\n';
        // A rename that was refused is a usage error (status 2); any other failure gives status 1.
        return result.Refused ? kExitUsage : kExitError;
    }
    io.Out << "Markers:  " << result.Renamed << ".\n";
    // Files that could not be rewritten keep the old type. The count of renamed markers is still
    // printed, followed by the report on standard error and status 1.
    if (result.FailedFiles.empty()) return kExitOk;
    io.Err << result.Report() << '\n';
    return kExitError;
}

int RunEmpty(const TCommandLine&, const TCommandIo&) {
    TCommandModule module;
    // Compact is set before ClearLibrary; the module object stays in scope after the call returns.
    module.Compact = true;
    return LibraryFactory().ClearLibrary() ? kExitOk : kExitError;
}

int RunLsp(const TCommandLine&, const TCommandIo& io) {
    // A client that goes away ends the server by the end of its input, not
    // by a signal on the next answer.
    std::signal(SIGPIPE, SIG_IGN);
    return RunLspServer(std::cin, io.Out, io.Err);
}

// Every command: its words, its operands, its options and its routine.
const std::vector<TCommandSpec>& Commands() {
    using O = TOption;
    // -0 is an alias of --null and --favorites of --favourites, so each command sees only the
    // canonical name.
    const O json{"--json", O::kFlag}, null{"--null", O::kFlag}, zero{"-0", O::kFlag, "--null"};
    const O type{"--type", O::kValue}, file{"--file", O::kValue}, key{"--key", O::kText};
    const O favourites{"--favourites", O::kFlag}, favorites{"--favorites", O::kFlag, "--favourites"};
    const O exclude{"--exclude", O::kPatterns}, ignoreFiles{"--ignore-files", O::kFlag};
    // The marker's values may be empty: the command tells what it refuses.
    const O title{"--title", O::kText}, markerType{"--type", O::kText}, hint{"--hint", O::kText};
    const O exts{"--exts", O::kText}, start{"--start", O::kText}, finish{"--finish", O::kText};
    // Library commands refuse empty operands; setup commands take a word
    // starting with a single "-" as an operand (a comment start may be one).
    auto library = [](TCommandSpec spec) {
        spec.EmptyOperandsRefused = true;
        return spec;
    };
    // The setup wrapper clears DashWordsAreOptions, so a word starting with a single "-" is taken
    // as an operand.
    auto setup = [](TCommandSpec spec) {
        spec.DashWordsAreOptions = false;
        return spec;
    };
    // The table is built once, on the first call, from the option values above; later calls return
    // the same vector.
    static const std::vector<TCommandSpec> commands = {
        library({"import", nullptr, 1, 1, {exclude, ignoreFiles}, RunImport}),
        library({"add-files", nullptr, 1, -1, {}, RunAddFiles}),
        library(
            {"reload", nullptr, 0, -1, {exclude, ignoreFiles, {"--full", O::kFlag}, {"--all", O::kFlag}}, RunReload}),
        library({"paths", nullptr, 0, 0, {{"--home", O::kFlag}, json, null, zero}, RunPaths}),
        library({"files", nullptr, 0, 0, {{"--read", O::kFlag}, {"--unread", O::kFlag}, json, null, zero}, RunFiles}),
        library({"types", nullptr, 0, 0, {json, null, zero}, RunTypes}),
        library({"markers",
                 nullptr,
                 0,
                 0,
                 {type, file, key, favourites, favorites, json, null, zero, {"--allow-empty", O::kFlag}},
                 RunMarkers}),
        library({"export",
                 nullptr,
                 0,
                 0,
                 {{"--format", O::kValue},
                  {"--output", O::kValue},
                  type,
                  file,
                  key,
                  favourites,
                  favorites,
                  {"--jsonl", O::kFlag},
                  {"--raw", O::kFlag}},
                 RunExportCommand}),
        library({"rename-type", nullptr, 2, 2, {}, RunRenameType}),
        library({"empty", nullptr, 0, 0, {}, RunEmpty}),
        {"lsp", nullptr, 0, 0, {}, RunLsp},
        library({"watch", nullptr, 0, -1, {json}, RunWatch}),

        {"new",
         nullptr,
         2,
         2,
         {{"--title", O::kText, nullptr, true}, {"--type", O::kText, nullptr, true}, hint},
         RunNewMarker},
        {"rename", nullptr, 2, 2, {}, RunMarkerAtPlace},
        {"edit", nullptr, 1, 1, {title, markerType, hint}, RunMarkerAtPlace},
        {"remove", nullptr, 1, 1, {{"--keep-line", O::kFlag}}, RunMarkerAtPlace},
        {"favourite", nullptr, 1, 1, {}, RunMarkerAtPlace},
        {"unfavourite", nullptr, 1, 1, {}, RunMarkerAtPlace},
        {"read", nullptr, 1, 1, {}, RunFileMarkerCommand},
        {"unread", nullptr, 1, 1, {}, RunFileMarkerCommand},
        {"clear", nullptr, 1, 1, {}, RunFileMarkerCommand},

        setup({"path", "add", 1, 1, {}, RunPathAdd}),
        setup({"path", "remove", 1, 1, {}, RunPathRemove}),
        setup({"path", "replace", 2, 2, {}, RunPathReplace}),
        setup({"filetypes", "", 0, 0, {}, RunFileTypeList}),
        setup({"filetypes", "add", 4, 4, {{"--disabled", O::kFlag}}, RunFileTypeAdd}),
        setup({"filetypes", "edit", 1, 1, {exts, start, finish}, RunFileTypeEdit}),
        setup({"filetypes", "enable", 1, 1, {}, RunFileTypeEnable}),
        setup({"filetypes", "disable", 1, 1, {}, RunFileTypeEnable}),
        setup({"filetypes", "remove", 1, 1, {}, RunFileTypeRemove}),
        setup({"customtypes", "", 0, 0, {}, RunCustomTypeList}),
        setup({"customtypes", "add", 1, 1, {}, RunCustomTypeAdd}),
        setup({"customtypes", "remove", 1, 1, {}, RunCustomTypeRemove}),
        // Any other action is refused once its operand is there.
        setup({"customtypes", "*", 1, 1, {}, RunUnknownAction}),
    };
    return commands;
}

}  // namespace

// The help and version texts, the command's output and the final write check all go to out.
// Messages, usage errors and the progress line go to err.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TCliOptions& options) {
    // Output that cannot be written (a full disk, a closed pipe) is an error,
    // not a success with the results lost.
    auto finish = [&](int status) {
        if (out) {
            errno = 0;
            out.flush();
        }
        // The exit status stands only when out is still good after the flush; otherwise it becomes
        // status 1 with a write error message.
        if (out) return status;
        int reason = gWriteErrno ? gWriteErrno : errno;
        gWriteErrno = 0;
        err << "pinlore-cli: write error: " << (reason ? std::strerror(reason) : "the output cannot be written")
            << '\n';
        return static_cast<int>(kExitError);
    };
    for (const auto& arg : args) {
        // Words after "--" are not checked for --help or --version. Before it, either word
        // anywhere in the list answers at once, for example in "import --help".
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            std::string help = kHelp;
            // 17 is the length of the "%MARKER_COMMANDS%" placeholder.
            help.replace(help.find("%MARKER_COMMANDS%"), 17, kMarkerCommandsHelp);
            out << help << "\nSearch paths, file types and custom types:\n" << kSetupCommandsHelp;
            return finish(kExitOk);
        }
        if (arg == "--version") {
            out << "pinlore-cli " << PINLORE_VERSION << '\n';
            return finish(kExitOk);
        }
    }
    auto usage = [&](const EUsage& e) {
        err << kPrefix << e.what() << "\nTry 'pinlore-cli --help' for more information.\n";
        return static_cast<int>(kExitUsage);
    };
    TParsedCommand command;
    try {
        // Parsing failures print the usage text plus the --help hint and return status 2 before
        // any library is touched.
        command = ParseCommandLine(args, Commands());
    } catch (const EUsage& e) {
        return usage(e);
    }

    const TCommandLine& line = command.Line;
    int status = kExitOk;
    {
        // The terminal and the exclusions last only for this block, so the progress line is
        // cleared and the earlier report is restored before finish writes anything.
        TTerminal terminal(err, options);
        // With no --exclude given, an empty pattern string is passed.
        TRunWalkExclusions exclusions(line.Value("--exclude").value_or(""), line.Has("--ignore-files"));
        try {
            status = command.Spec->Run(line, TCommandIo{out, err, options});
        } catch (const EUsage& e) {
            // A command checks its operands before it changes anything.
            return usage(e);
        } catch (const std::exception& e) {
            // Errors raised by the command are shown with the usual prefix; ShowError also raises
            // Errors, and the status is set to 1.
            terminal.ShowError(e.what());
            status = kExitError;
        }
        // This catches errors a routine reported through UserReport while still returning success.
        if (terminal.Errors > 0) status = kExitError;
    }
    return finish(status);
}

}  // namespace pinlore::cli
