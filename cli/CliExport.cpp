#include "cli/CliExport.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <functional>
#include <tuple>

#include "markers/FileIO.h"
#include "service/LibraryQueries.h"

namespace pinlore::cli {

namespace {

std::string Flattened(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

// Each record of a plain or NUL-separated list: whole and NUL-ended, or on
// one line.
void WriteRecord(std::ostream& out, const std::string& record, TListStyle style) {
    if (style == TListStyle::Null)
        out << record << '\0';
    else
        out << Flattened(record) << '\n';
}

}  // namespace

std::vector<TMarkerRecord> CollectMarkerRecords(const TMarkerFilter& filter) {
    auto list = LoadMarkers(filter);
    std::vector<const TCodeInfoObj*> markers;
    for (int i = 0; i < list->Count(); ++i) markers.push_back(list->ItemAs<TCodeInfoObj>(i));
    const std::vector<int> lines = MarkerLinesOf(markers);
    std::size_t next = 0;  // MarkerRecordsOf asks in the order given
    std::vector<TMarkerRecord> records = MarkerRecordsOf(markers, [&](const TCodeInfoObj&) { return lines[next++]; });
    // By file and line, as an editor's list of places reads best; then in
    // the order the markers were stored.
    std::vector<std::size_t> order(records.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto id = [&](std::size_t i) { return std::atoll(markers[i]->Id.c_str()); };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::make_tuple(std::cref(records[a].File), records[a].Line, id(a)) <
               std::make_tuple(std::cref(records[b].File), records[b].Line, id(b));
    });
    std::vector<TMarkerRecord> sorted;
    sorted.reserve(records.size());
    for (std::size_t i : order) sorted.push_back(std::move(records[i]));
    return sorted;
}

TMarkerFilter MarkerFilterOf(const std::map<std::string, std::string>& values, const std::set<std::string>& flags) {
    TMarkerFilter filter;
    if (auto it = values.find("--type"); it != values.end()) filter.TypePath = it->second;
    if (auto it = values.find("--file"); it != values.end())
        filter.File = it->second.empty() ? it->second : AbsolutePath(it->second);
    if (auto it = values.find("--key"); it != values.end()) filter.Key = it->second;
    filter.FavouritesOnly = flags.count("--favourites") > 0;
    return filter;
}

TListStyle ListStyleOf(const std::set<std::string>& flags) {
    if (flags.count("--json")) return TListStyle::Json;
    if (flags.count("--null")) return TListStyle::Null;
    return TListStyle::Lines;
}

void WriteTextList(std::ostream& out, const std::vector<std::string>& items, TListStyle style) {
    if (style != TListStyle::Json) {
        for (const auto& item : items) WriteRecord(out, item, style);
        return;
    }
    out << '[';
    for (std::size_t i = 0; i < items.size(); ++i) out << (i ? "," : "") << JsonString(items[i]);
    out << "]\n";
}

void WriteFileList(std::ostream& out, const std::vector<std::pair<std::string, bool>>& files, TListStyle style) {
    if (style != TListStyle::Json) {
        for (const auto& [path, isRead] : files)
            WriteRecord(out, (style == TListStyle::Null ? path : Flattened(path)) + '\t' + (isRead ? "read" : "unread"),
                        style);
        return;
    }
    out << '[';
    for (std::size_t i = 0; i < files.size(); ++i)
        out << (i ? ",\n " : "\n ") << "{\"path\":" << JsonString(files[i].first)
            << ",\"read\":" << (files[i].second ? "true" : "false") << '}';
    out << (files.empty() ? "]\n" : "\n]\n");
}

void WriteMarkerList(std::ostream& out, const std::vector<TMarkerRecord>& markers, TListStyle style) {
    if (style == TListStyle::Json) {
        out << ExportMarkers(markers, TExportFormat::Json);
        return;
    }
    for (const auto& m : markers)
        WriteRecord(out, m.File + ':' + std::to_string(m.Line) + ": " + m.Title + " [" + m.Type + "]", style);
}

int RunExport(const std::map<std::string, std::string>& values, const std::set<std::string>& flags,
              std::ostream& out, std::ostream& err) {
    std::optional<TExportFormat> format;
    if (auto it = values.find("--format"); it != values.end()) format = ExportFormatByName(it->second);
    auto output = values.find("--output");
    if (!format && values.count("--format") == 0 && output != values.end())
        format = ExportFormatOfFileName(output->second);
    if (!format) {
        err << "pinlore-cli: export: give --format json, csv or markdown\n"
               "Try 'pinlore-cli --help' for more information.\n";
        return 2;
    }
    if (flags.count("--jsonl")) {
        if (*format != TExportFormat::Json && *format != TExportFormat::JsonLines) {
            err << "pinlore-cli: export: --jsonl goes with --format json\n";
            return 2;
        }
        format = TExportFormat::JsonLines;
    }
    std::string text = ExportMarkers(CollectMarkerRecords(MarkerFilterOf(values, flags)), *format);
    if (output == values.end() || output->second == "-")
        out << text;
    else
        WriteFileBytes(AbsolutePath(output->second), text);
    return 0;
}

}  // namespace pinlore::cli
