/*
 * Runs the setup commands behind the search path and options windows. Each resolves its operands,
 * opens the library through TCommandModule, and calls the service routine that edits the search
 * paths, the file type settings or the custom type list. Listings print tab-separated or
 * one-a-line rows on standard output. Refusals are thrown as ERefused and usage errors as EUsage,
 * leaving the exit status to the caller.
 */
#include "cli/CliSetupCommands.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "cli/CliCommandLine.h"
#include "cli/CliLibrary.h"
#include "base/StringOps.h"
#include "service/CustomTypes.h"
#include "service/FileTypeSettings.h"
#include "base/IniFile.h"
#include "service/SearchPaths.h"
#include "service/uPublicUnit.h"

namespace pinlore::cli {

const char* const kSetupCommandsHelp =
    "  path add DIR         record DIR as a search path (nothing is scanned)\n"
    "  path remove DIR      forget the search path DIR (its entries stay)\n"
    "  path replace OLD NEW the search path OLD becomes NEW (nothing is scanned)\n"
    "  reload --all         scan every search path again (as reload without folders)\n"
    "  filetypes            the file types: name, extensions, comment start,\n"
    "                       comment finish, True/False for enabled; tab-separated\n"
    "  filetypes add NAME EXTS START FINISH [--disabled]\n"
    "  filetypes edit NAME [--exts E] [--start S] [--finish F]\n"
    "  filetypes enable NAME | disable NAME | remove NAME\n"
    "  customtypes          the custom marker types, one a line\n"
    "  customtypes add PATH | remove PATH\n";

namespace {

// A refused change: the message goes to standard error, exit status 1.
class ERefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// CR and LF become spaces so a value cannot split a tab-separated row or a one-a-line listing.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

bool HasCustomType(const std::string& typePath) {
    for (const auto& t : LoadCustomTypes())
        if (SameText(t, typePath)) return true;
    return false;
}

}  // namespace

int RunPathAdd(const TCommandLine& line, const TCommandIo&) {
    // An empty operand gets the window's message, not the current folder.
    const std::string path = line.Operands[0].empty() ? "" : AbsolutePath(line.Operands[0]);
    TCommandModule module;
    AddSearchPathChecked(path);
    return kExitOk;
}

int RunPathRemove(const TCommandLine& line, const TCommandIo&) {
    TCommandModule module;
    RemoveSearchPathNamed(AbsolutePath(line.Operands[0]));
    return kExitOk;
}

int RunPathReplace(const TCommandLine& line, const TCommandIo&) {
    // NEW keeps an empty operand empty, as path add does, while OLD is always made absolute.
    const std::string to = line.Operands[1].empty() ? "" : AbsolutePath(line.Operands[1]);
    TCommandModule module;
    ReplaceSearchPathNamed(AbsolutePath(line.Operands[0]), to);
    return kExitOk;
}

int RunFileTypeList(const TCommandLine&, const TCommandIo& io) {
    TCommandModule module;
    std::vector<std::string> badFlags;
    // ReadFileTypeEntries collects the names of entries whose enabled flag could not be read. All
    // rows are printed first, the warnings for those names follow on standard error, and the
    // status stays 0.
    for (const auto& e : ReadFileTypeEntries(Settings(), &badFlags))
        io.Out << OneLine(e.Name) << '\t' << OneLine(e.ExtList) << '\t' << OneLine(e.CommentStart) << '\t'
               << OneLine(e.CommentFinish) << '\t' << (e.Enabled ? "True" : "False") << '\n';
    for (const auto& name : badFlags)
        io.Err << "pinlore-cli: The file type \"" << name << "\" has no valid enabled flag; it counts as disabled.\n";
    return kExitOk;
}

int RunFileTypeAdd(const TCommandLine& line, const TCommandIo&) {
    const auto& o = line.Operands;
    TCommandModule module;
    // Operands are name, extensions, comment start and comment finish, in that order; the type is
    // enabled unless --disabled is given.
    AddFileType(Settings(), {o[0], o[1], o[2], o[3], !line.Has("--disabled")});
    return kExitOk;
}

int RunFileTypeEdit(const TCommandLine& line, const TCommandIo&) {
    // A null pointer stands for an option not given, so EditFileType can tell a missing option
    // from one given as an empty string.
    auto get = [&line](const char* name) -> const std::string* {
        auto it = line.Values.find(name);
        return it == line.Values.end() ? nullptr : &it->second;
    };
    TCommandModule module;
    EditFileType(Settings(), line.Operands[0], {get("--exts"), get("--start"), get("--finish")});
    return kExitOk;
}

int RunFileTypeEnable(const TCommandLine& line, const TCommandIo&) {
    TCommandModule module;
    // One routine serves both actions: enable sets the flag, and any other action (disable) clears
    // it.
    SetFileTypeEnabled(Settings(), line.Operands[0], line.Action == "enable");
    return kExitOk;
}

int RunFileTypeRemove(const TCommandLine& line, const TCommandIo&) {
    TCommandModule module;
    RemoveFileType(Settings(), line.Operands[0]);
    return kExitOk;
}

int RunCustomTypeList(const TCommandLine&, const TCommandIo& io) {
    TCommandModule module;
    for (const auto& t : LoadCustomTypes()) io.Out << OneLine(t) << '\n';
    return kExitOk;
}

int RunCustomTypeAdd(const TCommandLine& line, const TCommandIo&) {
    // The operand is normalised by CustomTypePathOf before the library is opened, and both checks
    // below use that form.
    const std::string typePath = CustomTypePathOf(line.Operands[0]);
    TCommandModule module;
    const std::string error = CustomTypeError(typePath);
    // CustomTypeError's text, when not empty, is the refusal message. After that a
    // case-insensitive duplicate is refused too, so the list gains no second spelling.
    if (!error.empty()) throw ERefused(error);
    if (HasCustomType(typePath)) throw ERefused("\"" + typePath + "\" is in the custom type list already.");
    AddCustomType(typePath);
    return kExitOk;
}

int RunCustomTypeRemove(const TCommandLine& line, const TCommandIo&) {
    const std::string typePath = CustomTypePathOf(line.Operands[0]);
    TCommandModule module;
    // Removing a type path not in the list is refused rather than ignored.
    if (!HasCustomType(typePath)) throw ERefused("\"" + typePath + "\" is not in the custom type list.");
    RemoveCustomType(typePath);
    return kExitOk;
}

int RunUnknownAction(const TCommandLine& line, const TCommandIo&) {
    // Always throws, so the return type is only there to match the other handlers.
    throw EUsage(line.Command + ": unknown action '" + line.Action + "'");
}

}  // namespace pinlore::cli
