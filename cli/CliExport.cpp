#include "cli/CliExport.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <unordered_map>

#include "base/FileIO.h"
#include "service/LibraryQueries.h"
#include "service/uPublicUnit.h"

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
    else if (record.find_first_of("\r\n") == std::string::npos)
        out << record << '\n';
    else
        out << Flattened(record) << '\n';
}

}  // namespace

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

void WriteTextList(std::ostream& out, const std::vector<std::string>& items, TListStyle style, std::string_view key) {
    if (style != TListStyle::Json) {
        for (const auto& item : items) WriteRecord(out, item, style);
        return;
    }
    out << '[';
    for (std::size_t i = 0; i < items.size(); ++i) out << (i ? "," : "") << JsonListItem(key, items[i]);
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
        out << (i ? ",\n " : "\n ") << "{" << JsonPathMembers("path", files[i].first)
            << ",\"read\":" << (files[i].second ? "true" : "false") << '}';
    out << (files.empty() ? "]\n" : "\n]\n");
}

std::size_t WriteMarkerList(std::ostream& out, const TMarkerFilter& filter, TListStyle style) {
    if (style == TListStyle::Json) {
        TMarkerExportWriter writer(out, TExportFormat::Json);
        ForEachMarkerRecord(MarkerListCondition(filter), [&](const TMarkerRecord& m) { writer.Add(m); });
        writer.Finish();
        return writer.Count();
    }
    std::string text;
    return ForEachMarkerRecord(MarkerListCondition(filter), [&](const TMarkerRecord& m) {
        text.assign(m.File).append(1, ':').append(std::to_string(m.Line)).append(": ").append(m.Title);
        text.append(" [").append(m.Type).append("]");
        WriteRecord(out, text, style);
    });
}

int RunExport(const std::map<std::string, std::string>& values, const std::set<std::string>& flags, std::ostream& out,
              std::ostream& err) {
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
    if (flags.count("--raw") && *format != TExportFormat::Csv) {
        err << "pinlore-cli: export: --raw goes with --format csv\n";
        return 2;
    }
    if (flags.count("--jsonl")) {
        if (*format != TExportFormat::Json && *format != TExportFormat::JsonLines) {
            err << "pinlore-cli: export: --jsonl goes with --format json\n";
            return 2;
        }
        format = TExportFormat::JsonLines;
    }
    auto write = [&](std::ostream& to) {
        TMarkerExportWriter writer(to, *format, flags.count("--raw") > 0);
        ForEachMarkerRecord(MarkerListCondition(MarkerFilterOf(values, flags)),
                            [&](const TMarkerRecord& m) { writer.Add(m); });
        writer.Finish();
    };
    if (output == values.end() || output->second == "-") {
        write(out);
    } else {
        // The file is written whole once every record is there.
        std::ostringstream text;
        write(text);
        WriteFileBytes(AbsolutePath(output->second), std::move(text).str());
    }
    return 0;
}

}  // namespace pinlore::cli
