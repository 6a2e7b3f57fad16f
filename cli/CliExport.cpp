#include "cli/CliExport.h"

#include <algorithm>
#include <deque>
#include <future>
#include <ostream>
#include <sstream>
#include <unordered_map>

#include "import/ScanPipeline.h"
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

// The markers of one file from the library, and their lines on disk.
struct TFileMarkers {
    std::string File;
    std::vector<TCodeInfoObj> Markers;  // their title, type and hint
    std::vector<int> Lines;
};

void LocateMarkers(std::vector<TFileMarkers>& groups) {
    std::vector<const TCodeInfoObj*> pointers;
    for (auto& group : groups) {
        pointers.clear();
        for (const auto& marker : group.Markers) pointers.push_back(&marker);
        group.Lines = MarkerLinesInFile(group.File, pointers);
    }
}

}  // namespace

std::size_t ForEachMarkerRecord(const TMarkerFilter& filter, const std::function<void(const TMarkerRecord&)>& each) {
    // The read flag of each file's library row (the last row of a path counts).
    const std::unordered_map<std::string, bool> readFlags = FileReadFlags();

    // The markers by file, byte by byte as std::string compares, then by id;
    // each file's group is complete when the next file's first marker comes.
    const std::string condition = MarkerCondition(filter);

    std::size_t count = 0;
    TMarkerRecord record;
    std::vector<std::size_t> order;
    auto emit = [&](TFileMarkers& group) {
        // By line, then in the order the markers were stored.
        order.resize(group.Markers.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return group.Lines[a] < group.Lines[b]; });
        auto read = readFlags.find(group.File);
        record.File = std::move(group.File);
        record.FileRead = read != readFlags.end() && read->second;
        for (std::size_t i : order) {
            TCodeInfoObj& marker = group.Markers[i];
            record.Line = group.Lines[i];
            record.Title = std::move(marker.Title);
            record.Type = std::move(marker.TypePath);
            record.Hint = std::move(marker.Hint);
            record.Favourite = !marker.TitlePrefix.empty();
            each(record);
            ++count;
        }
    };

    // The files of a batch are read on worker threads while the next batches
    // come from the library and the ones before go out, in order. A batch
    // ends its future before it goes.
    const std::size_t workers = static_cast<std::size_t>(ScanThreadCount());
    std::deque<std::pair<std::vector<TFileMarkers>, std::future<void>>> inFlight;
    std::vector<TFileMarkers> building;
    std::size_t buildingMarkers = 0;
    auto emitFirst = [&] {
        inFlight.front().second.get();
        for (auto& group : inFlight.front().first) emit(group);
        inFlight.pop_front();
    };
    auto submit = [&] {
        if (workers <= 1) {
            LocateMarkers(building);
            for (auto& group : building) emit(group);
        } else {
            while (inFlight.size() >= workers) emitFirst();
            auto& [batch, located] = inFlight.emplace_back(std::move(building), std::future<void>());
            located = std::async(std::launch::async, [&batch = batch] { LocateMarkers(batch); });
        }
        building.clear();
        buildingMarkers = 0;
    };
    constexpr std::size_t kBatchMarkers = 4096;
    ForEachMarkerRow(condition, [&](std::string_view file, std::string_view title, std::string_view typePath,
                                    std::string_view hint) {
        if (building.empty() || file != building.back().File) {
            if (buildingMarkers >= kBatchMarkers) submit();
            building.emplace_back().File = file;
        }
        TCodeInfoObj& marker = building.back().Markers.emplace_back();
        marker.Title = title;
        marker.TypePath = typePath;
        marker.Hint = hint;
        marker.SplitTitlePrefix();
        ++buildingMarkers;
    });
    submit();
    while (!inFlight.empty()) emitFirst();
    return count;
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
        out << (i ? ",\n " : "\n ") << "{" << JsonPathMembers("path", files[i].first)
            << ",\"read\":" << (files[i].second ? "true" : "false") << '}';
    out << (files.empty() ? "]\n" : "\n]\n");
}

std::size_t WriteMarkerList(std::ostream& out, const TMarkerFilter& filter, TListStyle style) {
    if (style == TListStyle::Json) {
        TMarkerExportWriter writer(out, TExportFormat::Json);
        ForEachMarkerRecord(filter, [&](const TMarkerRecord& m) { writer.Add(m); });
        writer.Finish();
        return writer.Count();
    }
    std::string text;
    return ForEachMarkerRecord(filter, [&](const TMarkerRecord& m) {
        text.assign(m.File).append(1, ':').append(std::to_string(m.Line)).append(": ").append(m.Title);
        text.append(" [").append(m.Type).append("]");
        WriteRecord(out, text, style);
    });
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
        ForEachMarkerRecord(MarkerFilterOf(values, flags), [&](const TMarkerRecord& m) { writer.Add(m); });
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
