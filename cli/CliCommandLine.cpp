/*
 * Turns the words after the program name into a TCommandLine, checked against a table of
 * TCommandSpec entries. Lookup picks the entry from the first word and, for a command of several
 * actions, from the second. ParseCommandLine then walks the remaining words once, sorting them
 * into operands, flags and option values. Last it checks operand counts, flag pairs that exclude
 * each other, and required options. Every problem raises EUsage instead of returning a status.
 */
#include "cli/CliCommandLine.h"

#include <utility>

namespace pinlore::cli {

namespace {

// The entry of the table args name, and where its operands and options start.
std::pair<const TCommandSpec*, std::size_t> Lookup(const std::vector<std::string>& args,
                                                   const std::vector<TCommandSpec>& table) {
    // args must not be empty; ParseCommandLine checks this before calling.
    const std::string& name = args[0];
    std::vector<const TCommandSpec*> entries;
    for (const auto& spec : table)
        if (name == spec.Name) entries.push_back(&spec);
    if (entries.empty()) throw EUsage("unknown command '" + name + "'");
    auto withAction = [&](const std::string& action) -> const TCommandSpec* {
        for (const TCommandSpec* spec : entries)
            if (spec->Action && action == spec->Action) return spec;
        return nullptr;
    };
    bool hasActions = false;
    for (const TCommandSpec* spec : entries) hasActions = hasActions || spec->Action;
    // A command of one action consumes only its name, so operands start at index 1.
    if (!hasActions) {
        return {entries.front(), 1};
    }
    if (args.size() == 1) {
        if (const TCommandSpec* spec = withAction("")) return {spec, 1};
        throw EUsage(name + ": missing argument");
    }
    // An empty second word is never matched as an action, and with more words than the name the ""
    // entry is never chosen. An unmatched word falls to the "*" entry, which consumes it as the
    // action.
    if (const TCommandSpec* spec = args[1].empty() ? nullptr : withAction(args[1])) return {spec, 2};
    if (const TCommandSpec* spec = withAction("*")) return {spec, 2};
    throw EUsage(name + ": unknown action '" + args[1] + "'");
}

const TOption* OptionNamed(const TCommandSpec& spec, const std::string& name) {
    for (const auto& option : spec.Options)
        if (name == option.Name) return &option;
    return nullptr;
}

}  // namespace

std::optional<std::string> TCommandLine::Value(const std::string& name) const {
    auto it = Values.find(name);
    return it == Values.end() ? std::nullopt : std::optional<std::string>(it->second);
}

TParsedCommand ParseCommandLine(const std::vector<std::string>& args, const std::vector<TCommandSpec>& table) {
    if (args.empty()) throw EUsage("no command given");
    auto [spec, from] = Lookup(args, table);
    TCommandLine line;
    line.Command = args[0];
    if (from == 2) line.Action = args[1];
    const std::string& command = line.Command;

    bool optionsEnd = false;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only the first "--" switches off option parsing; any later "--" becomes an operand.
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
            continue;
        }
        // A lone "-" stays an operand. With DashWordsAreOptions off, only words starting with "--"
        // are options, so "-x" is an operand.
        const bool option =
            !optionsEnd && arg.size() >= 2 && arg[0] == '-' && (spec->DashWordsAreOptions || arg[1] == '-');
        if (!option) {
            if (arg.empty() && spec->EmptyOperandsRefused) throw EUsage(command + ": empty argument");
            line.Operands.push_back(arg);
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        // Only the long form splits at "=": "--type=a=b" gives the name "--type" and the value
        // "a=b", while "-t=a" keeps its whole text as the name.
        if (auto eq = arg.find('='); eq != std::string::npos && arg.starts_with("--")) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const TOption* known = OptionNamed(*spec, name);
        const std::string key = known && known->Alias ? known->Alias : name;
        if (known && known->Kind != TOption::kFlag) {
            if (!value) {
                // Without "=", the next word is taken as the value whatever it looks like, so
                // "--key --json" gives --key the value "--json".
                if (i + 1 >= args.size()) throw EUsage("option " + name + " needs a value");
                value = args[++i];
            }
            if (value->empty() && known->Kind != TOption::kText) throw EUsage("option " + name + " needs a value");
            std::string& stored = line.Values[key];
            // Patterns accumulate, so "--p a --p b" stores "a;b"; other kinds overwrite the
            // earlier value.
            stored = (known->Kind == TOption::kPatterns && !stored.empty()) ? stored + ";" + *value : *value;
        } else if (known && !value) {
            line.Flags.insert(key);
        } else {
            // Reached for a name the spec does not list, and for a flag given as "--flag=value".
            throw EUsage("unknown option '" + arg + "' for " + command);
        }
    }

    const int count = static_cast<int>(line.Operands.size());
    if (count < spec->MinOperands) throw EUsage(command + ": missing argument");
    if (spec->MaxOperands >= 0 && count > spec->MaxOperands) throw EUsage(command + ": too many arguments");
    // Only flags are compared, through Has.
    static const std::pair<const char*, const char*> kExclusive[] = {{"--read", "--unread"}, {"--json", "--null"}};
    for (const auto& [a, b] : kExclusive)
        if (line.Has(a) && line.Has(b)) throw EUsage(command + ": " + a + " and " + b + " exclude each other");
    std::string required;
    int requiredCount = 0;
    bool missing = false;
    for (const auto& option : spec->Options) {
        if (!option.Required) continue;
        // The message names every required option, not only the missing ones. With --x and --y
        // required and only --y absent, it reads "cmd: --x and --y are needed". Presence is
        // checked under the option's own name in Values.
        required += (requiredCount++ ? " and " : "") + std::string(option.Name);
        missing = missing || !line.Values.count(option.Name);
    }
    if (missing) throw EUsage(command + ": " + required + (requiredCount > 1 ? " are needed" : " is needed"));
    return {spec, std::move(line)};
}

}  // namespace pinlore::cli
