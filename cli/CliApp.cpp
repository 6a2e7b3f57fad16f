#include "cli/CliApp.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>

#include "cli/CliLibrary.h"
#include "import/DirectoryImport.h"
#include "library/UserReport.h"
#include "markers/FileIO.h"
#include "markers/FileTypes.h"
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
    "$PINLORE_HOME, else the folder of this program.\n"
    "\n"
    "Commands:\n"
    "  import DIR           scan DIR and its subfolders, replace the library's entries\n"
    "                       under DIR by what was found and record DIR as a search path\n"
    "  add-files FILE...    replace the library's entries of these files by their markers\n"
    "  reload [--full] [DIR...]\n"
    "                       scan these folders again, or every search path; only the\n"
    "                       files changed since the last scan are read, every file\n"
    "                       with --full\n"
    "  paths                the search paths, one a line\n"
    "  files [--read | --unread]\n"
    "                       the library's files: path, a tab, 'read' or 'unread'\n"
    "  types                the marker types of the custom list and the library\n"
    "  markers [--type PATH] [--file FILE] [--key KEY] [--favourites]\n"
    "                       markers as FILE:LINE: TITLE [TYPE]; LINE is 0 when the\n"
    "                       marker is no longer in its file. --type takes the type and\n"
    "                       its subtypes, --file one file, --key searches the titles\n"
    "                       (SQL LIKE wildcards % and _ allowed), --favourites only\n"
    "                       favourites; given together, all must hold\n"
    "  empty                empty the library (search paths and source files stay)\n"
    "\n"
    "  --help               this text\n"
    "  --version            the version\n"
    "\n"
    "Exit status: 0 success, 1 an error, 2 a usage error.\n";

class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
        Err_ << text << '\n';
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
    TModule() : Module_(std::make_unique<TPublicModule>()) {}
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
        {"import", 1, 1, {}, {}},
        {"add-files", 1, -1, {}, {}},
        {"reload", 0, -1, {}, {"--full"}},
        {"paths", 0, 0, {}, {}},
        {"files", 0, 0, {}, {"--read", "--unread"}},
        {"types", 0, 0, {}, {}},
        {"markers", 0, 0, {"--type", "--file", "--key"}, {"--favourites", "--favorites"}},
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
            line.Values[name] = *value;
        } else if (Contains(spec->FlagOptions, name) && !value) {
            line.Flags.insert(name == "--favorites" ? "--favourites" : name);
        } else {
            throw EUsage("unknown option '" + arg + "' for " + line.Command);
        }
    }
    int count = static_cast<int>(line.Operands.size());
    if (count < spec->MinOperands) throw EUsage(line.Command + ": missing argument");
    if (spec->MaxOperands >= 0 && count > spec->MaxOperands) throw EUsage(line.Command + ": too many arguments");
    if (line.Flags.count("--read") && line.Flags.count("--unread"))
        throw EUsage("files: --read and --unread exclude each other");
    return line;
}

void PrintCounts(std::ostream& out, int files, int markers) {
    out << "Files:  " << files << ".\nMarkers:  " << markers << ".\n";
}

// Scanning without any enabled file type finds nothing; say why.
void WarnWithoutFileTypes(std::ostream& err) {
    if (AllFileTypesMask(Settings()).empty())
        err << "No file type is enabled in the settings, so no file was scanned.\n";
}

// One line of output never breaks in two.
std::string OneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

int RunImport(const TCommandLine& line, std::ostream& out, std::ostream& err, const TCliOptions& options) {
    const std::string& given = line.Operands[0];
    if (given.empty()) {
        err << "Please input the directory for search!\n";
        return kExitError;
    }
    std::string dir = AbsolutePath(given);
    // Checked before the library is opened, so that it stays untouched.
    if (!DirectoryExists(dir)) {
        err << "Directory not exist!\n";
        return kExitError;
    }
    TModule module;
    WarnWithoutFileTypes(err);
    int files = 0, markers = 0;
    ImportDirectory(dir, markers, files, options.ShowProgress);
    LibraryFactory().RebuildTypeTable();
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
        LibraryFactory().RebuildTypeTable();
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
                err << "Directory not exist!\n";
                return kExitError;
            }
            paths.push_back(path);
        }
    }
    if (!paths.empty()) WarnWithoutFileTypes(err);
    int files = 0, markers = 0;
    const bool full = line.Flags.count("--full") > 0;
    for (const auto& path : paths) ReloadPath(path, markers, files, options.ShowProgress, full);
    LibraryFactory().RebuildTypeTable();
    out << "All Path Reload Complete.\n";
    PrintCounts(out, files, markers);
    return kExitOk;
}

int RunPaths(std::ostream& out) {
    TModule module;
    auto list = LoadList(TSearchPathObj::ClassRef);
    for (int i = 0; i < list->Count(); ++i) out << OneLine(list->ItemAs<TSearchPathObj>(i)->FullPath) << '\n';
    return kExitOk;
}

int RunFiles(const TCommandLine& line, std::ostream& out) {
    TModule module;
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
    for (const auto& [path, isRead] : files) out << OneLine(path) << '\t' << (isRead ? "read" : "unread") << '\n';
    return kExitOk;
}

int RunTypes(std::ostream& out) {
    TModule module;
    for (const auto& type : AllTypePaths()) out << OneLine(type) << '\n';
    return kExitOk;
}

int RunMarkers(const TCommandLine& line, std::ostream& out) {
    TModule module;
    TMarkerFilter filter;
    if (auto it = line.Values.find("--type"); it != line.Values.end()) filter.TypePath = it->second;
    if (auto it = line.Values.find("--file"); it != line.Values.end())
        filter.File = it->second.empty() ? it->second : AbsolutePath(it->second);
    if (auto it = line.Values.find("--key"); it != line.Values.end()) filter.Key = it->second;
    filter.FavouritesOnly = line.Flags.count("--favourites") > 0;

    auto list = LoadMarkers(filter);
    struct TRow {
        std::string File;
        int Line;
        long long Id;
        std::string Text;
    };
    std::vector<TRow> rows;
    TMarkerLocator locator;
    for (int i = 0; i < list->Count(); ++i) {
        auto* marker = list->ItemAs<TCodeInfoObj>(i);
        rows.push_back({marker->OwnerFile, locator.LineOf(*marker), std::atoll(marker->Id.c_str()),
                        OneLine(marker->Title) + " [" + OneLine(marker->TypePath) + "]"});
    }
    // By file and line, as an editor's list of places reads best.
    std::sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) {
        return std::tie(a.File, a.Line, a.Id) < std::tie(b.File, b.Line, b.Id);
    });
    for (const auto& row : rows) out << OneLine(row.File) << ':' << row.Line << ": " << row.Text << '\n';
    return kExitOk;
}

int RunEmpty() {
    TModule module;
    module.Compact = true;
    LibraryFactory().ClearLibrary();
    return kExitOk;
}

int Dispatch(const TCommandLine& line, std::ostream& out, std::ostream& err, TTerminal& terminal,
             const TCliOptions& options) {
    const std::string& c = line.Command;
    if (c == "import") return RunImport(line, out, err, options);
    if (c == "add-files") return RunAddFiles(line, out, terminal);
    if (c == "reload") return RunReload(line, out, err, options);
    if (c == "paths") return RunPaths(out);
    if (c == "files") return RunFiles(line, out);
    if (c == "types") return RunTypes(out);
    if (c == "markers") return RunMarkers(line, out);
    return RunEmpty();
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TCliOptions& options) {
    for (const auto& arg : args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            out << kHelp;
            return kExitOk;
        }
        if (arg == "--version") {
            out << "pinlore-cli " << PINLORE_VERSION << '\n';
            return kExitOk;
        }
    }
    TCommandLine line;
    try {
        if (args.empty()) throw EUsage("no command given");
        line = Parse(args);
    } catch (const EUsage& e) {
        err << "pinlore-cli: " << e.what() << "\nTry 'pinlore-cli --help' for more information.\n";
        return kExitUsage;
    }

    TTerminal terminal(err, options);
    int status = kExitOk;
    try {
        status = Dispatch(line, out, err, terminal, options);
    } catch (const std::exception& e) {
        terminal.ShowError(e.what());
        return kExitError;
    }
    out.flush();
    return terminal.Errors > 0 ? kExitError : status;
}

}  // namespace pinlore::cli
