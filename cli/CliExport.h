#pragma once
// The command-line companion's output for scripts: the markers as export
// records, `export` in JSON, CSV or Markdown, and the --json and --null forms
// of the listing commands.
#include <functional>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/CliLibrary.h"
#include "service/MarkerExport.h"

namespace pinlore::cli {

// The filter given by --type, --file, --key and --favourites.
TMarkerFilter MarkerFilterOf(const std::map<std::string, std::string>& values, const std::set<std::string>& flags);

// How a listing is written: plain lines (line breaks inside a record become
// spaces), NUL-ended records kept whole (--null), or JSON (--json).
enum class TListStyle { Lines, Null, Json };
TListStyle ListStyleOf(const std::set<std::string>& flags);

// A list of paths or type paths; in JSON an item that is not UTF-8 is the
// object {"key": ..., "key_base64": ...} (JsonListItem).
void WriteTextList(std::ostream& out, const std::vector<std::string>& items, TListStyle style, std::string_view key);
// The library's file rows the condition chooses (all when it is empty) as
// PATH<tab>read|unread, or as JSON, by path, as the library gives them.
void WriteFileList(std::ostream& out, const std::string& condition, TListStyle style);
// The markers the filter chooses as FILE:LINE: TITLE [TYPE], or as JSON;
// returns how many.
std::size_t WriteMarkerList(std::ostream& out, const TMarkerFilter& filter, TListStyle style);

// `export --format FORMAT [--jsonl] [--output FILE] [filters]`. A bad format
// is reported on err (exit 2); an output file is written whole or not at all.
int RunExport(const std::map<std::string, std::string>& values, const std::set<std::string>& flags, std::ostream& out,
              std::ostream& err);

}  // namespace pinlore::cli
