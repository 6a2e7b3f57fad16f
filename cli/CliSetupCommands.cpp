#include "cli/CliSetupCommands.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "cli/CliLibrary.h"
#include "library/UserReport.h"
#include "markers/StringOps.h"
#include "service/CustomTypes.h"
#include "service/FileTypeSettings.h"
#include "service/IniFile.h"
#include "service/SearchPaths.h"
#include "service/uPublicUnit.h"

namespace pinlore::cli {

const char* const kSetupCommandsHelp =
    "  path add DIR         record DIR as a search path (nothing is scanned)\n"
    "  path remove DIR      forget the search path DIR (its entries stay)\n"
    "  path replace OLD NEW the search path OLD becomes NEW (nothing is scanned)\n"
    "  reload --all         scan every search path again\n"
    "  filetypes            the file types: name, extensions, comment start,\n"
    "                       comment finish, True/False for enabled; tab-separated\n"
    "  filetypes add NAME EXTS START FINISH [--disabled]\n"
    "  filetypes edit NAME [--exts E] [--start S] [--finish F]\n"
    "  filetypes enable NAME | disable NAME | remove NAME\n"
    "  customtypes          the custom marker types, one a line\n"
    "  customtypes add PATH | remove PATH\n";

namespace {

class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A refused change: the message goes to standard error, exit status 1.
class ERefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Errors the core reports go to standard error and make the exit status 1.
class TErrReport final : public TUserReport {
public:
    explicit TErrReport(std::ostream& err) : Err_(err), Previous_(SetUserReport(this)) {}
    ~TErrReport() override { SetUserReport(Previous_); }
    void ShowError(const std::string& text) override {
        Err_ << text << '\n';
        ++Errors;
    }
    int Errors = 0;

private:
    std::ostream& Err_;
    TUserReport* Previous_;
};

// The data module for one command, closed without compaction: these
// commands give nothing back that compaction would reclaim.
class TModule {
public:
    TModule() : Module_(std::make_unique<TPublicModule>()) {}
    ~TModule() {
        Module_->LibraryFactory.reset();
        Module_->LibrarySource.reset();
    }

private:
    std::unique_ptr<TPublicModule> Module_;
};

struct TArgs {
    std::vector<std::string> Operands;
    std::map<std::string, std::string> Values;
    bool Flag = false;
};

// Operands, the value options named and one flag option (when given).
TArgs ParseArgs(const std::vector<std::string>& args, std::size_t from, const std::vector<std::string>& valueOptions,
                const char* flag, std::size_t operands) {
    TArgs out;
    bool optionsEnd = false;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
        } else if (optionsEnd || arg.size() < 2 || arg[0] != '-' || arg.compare(0, 2, "--") != 0) {
            out.Operands.push_back(arg);
        } else if (flag && arg == flag) {
            out.Flag = true;
        } else {
            std::string name = arg;
            std::optional<std::string> value;
            if (auto eq = arg.find('='); eq != std::string::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
            }
            if (std::find(valueOptions.begin(), valueOptions.end(), name) == valueOptions.end())
                throw EUsage("unknown option '" + arg + "' for " + args[0]);
            if (!value) {
                if (i + 1 >= args.size()) throw EUsage("option " + name + " needs a value");
                value = args[++i];
            }
            out.Values[name] = *value;
        }
    }
    if (out.Operands.size() < operands) throw EUsage(args[0] + ": missing argument");
    if (out.Operands.size() > operands) throw EUsage(args[0] + ": too many arguments");
    return out;
}

const std::string& Sub(const std::vector<std::string>& args) {
    if (args.size() < 2) throw EUsage(args[0] + ": missing argument");
    return args[1];
}

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

std::string Lf(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

int RunPath(const std::vector<std::string>& args) {
    const std::string& sub = Sub(args);
    if (sub == "add") {
        TArgs a = ParseArgs(args, 2, {}, nullptr, 1);
        // An empty operand gets the window's message, not the current folder.
        const std::string path = a.Operands[0].empty() ? "" : AbsolutePath(a.Operands[0]);
        TModule module;
        AddSearchPathChecked(path);
    } else if (sub == "remove") {
        TArgs a = ParseArgs(args, 2, {}, nullptr, 1);
        TModule module;
        RemoveSearchPathNamed(AbsolutePath(a.Operands[0]));
    } else if (sub == "replace") {
        TArgs a = ParseArgs(args, 2, {}, nullptr, 2);
        const std::string to = a.Operands[1].empty() ? "" : AbsolutePath(a.Operands[1]);
        TModule module;
        ReplaceSearchPathNamed(AbsolutePath(a.Operands[0]), to);
    } else {
        throw EUsage("path: unknown action '" + sub + "'");
    }
    return kExitOk;
}

int RunReloadAll(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const TCliOptions& options) {
    TArgs a = ParseArgs(args, 1, {}, "--all", 0);
    if (!a.Flag) throw EUsage("reload: missing argument");
    TModule module;
    const std::vector<std::string> paths = SearchPathNames();
    const TReloadTotals totals = ReloadSearchPaths(paths, options.ShowProgress);
    LibraryFactory().RebuildTypeTable();
    out << Lf(ReloadSummaryText(totals)) << '\n';
    return kExitOk;
}

int RunFileTypes(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() == 1) {
        TModule module;
        std::vector<std::string> badFlags;
        for (const auto& e : ReadFileTypeEntries(Settings(), &badFlags))
            out << OneLine(e.Name) << '\t' << OneLine(e.ExtList) << '\t' << OneLine(e.CommentStart) << '\t'
                << OneLine(e.CommentFinish) << '\t' << (e.Enabled ? "True" : "False") << '\n';
        for (const auto& name : badFlags)
            err << "The file type \"" << name << "\" has no valid enabled flag; it counts as disabled.\n";
        return kExitOk;
    }
    const std::string& sub = args[1];
    if (sub == "add") {
        TArgs a = ParseArgs(args, 2, {}, "--disabled", 4);
        TModule module;
        AddFileType(Settings(), {a.Operands[0], a.Operands[1], a.Operands[2], a.Operands[3], !a.Flag});
    } else if (sub == "edit") {
        TArgs a = ParseArgs(args, 2, {"--exts", "--start", "--finish"}, nullptr, 1);
        auto get = [&a](const char* name) -> const std::string* {
            auto it = a.Values.find(name);
            return it == a.Values.end() ? nullptr : &it->second;
        };
        TModule module;
        EditFileType(Settings(), a.Operands[0], {get("--exts"), get("--start"), get("--finish")});
    } else if (sub == "enable" || sub == "disable") {
        TArgs a = ParseArgs(args, 2, {}, nullptr, 1);
        TModule module;
        SetFileTypeEnabled(Settings(), a.Operands[0], sub == "enable");
    } else if (sub == "remove") {
        TArgs a = ParseArgs(args, 2, {}, nullptr, 1);
        TModule module;
        RemoveFileType(Settings(), a.Operands[0]);
    } else {
        throw EUsage("filetypes: unknown action '" + sub + "'");
    }
    return kExitOk;
}

bool HasCustomType(const std::string& typePath) {
    for (const auto& t : LoadCustomTypes())
        if (SameText(t, typePath)) return true;
    return false;
}

int RunCustomTypes(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() == 1) {
        TModule module;
        for (const auto& t : LoadCustomTypes()) out << OneLine(t) << '\n';
        return kExitOk;
    }
    const std::string& sub = args[1];
    TArgs a = ParseArgs(args, 2, {}, nullptr, 1);
    const std::string& typePath = a.Operands[0];
    TModule module;
    if (sub == "add") {
        const std::string error = CustomTypeError(typePath);
        if (!error.empty()) throw ERefused(error);
        if (HasCustomType(typePath)) throw ERefused("\"" + typePath + "\" is in the custom type list already.");
        AddCustomType(typePath);
    } else if (sub == "remove") {
        if (!HasCustomType(typePath)) throw ERefused("\"" + typePath + "\" is not in the custom type list.");
        RemoveCustomType(typePath);
    } else {
        throw EUsage("customtypes: unknown action '" + sub + "'");
    }
    return kExitOk;
}

}  // namespace

bool IsSetupCommand(const std::vector<std::string>& args) {
    if (args.empty()) return false;
    const std::string& c = args[0];
    if (c == "path" || c == "filetypes" || c == "customtypes") return true;
    if (c != "reload") return false;
    for (const auto& a : args) {
        if (a == "--") return false;
        if (a == "--all") return true;
    }
    return false;
}

int RunSetupCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    const TCliOptions& options) {
    TErrReport report(err);
    int status = kExitOk;
    try {
        const std::string& c = args[0];
        if (c == "path") status = RunPath(args);
        else if (c == "reload") status = RunReloadAll(args, out, err, options);
        else if (c == "filetypes") status = RunFileTypes(args, out, err);
        else status = RunCustomTypes(args, out);
    } catch (const EUsage& e) {
        err << "pinlore-cli: " << e.what() << "\nTry 'pinlore-cli --help' for more information.\n";
        return kExitUsage;
    } catch (const std::exception& e) {
        err << e.what() << '\n';
        return kExitError;
    }
    out.flush();
    return report.Errors > 0 ? kExitError : status;
}

}  // namespace pinlore::cli
