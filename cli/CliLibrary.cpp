#include "cli/CliLibrary.h"

#include <algorithm>
#include <unordered_map>
#include <filesystem>

#include "library/SqlText.h"
#include "markers/FileIO.h"
#include "markers/SourceFileOperation.h"
#include "service/LibraryQueries.h"
#include "service/uPublicUnit.h"

namespace pinlore::cli {

std::string MarkerCondition(const TMarkerFilter& filter) {
    std::vector<std::string> parts;
    if (filter.TypePath) {
        std::string type = *filter.TypePath;
        if (type.empty() || type.back() != '\\') type += '\\';
        parts.push_back(TypeAndSubtypesCondition(type));
    }
    if (filter.File) parts.push_back(FileCondition(lib::kOwnerFile, *filter.File));
    if (filter.Key) {
        // The Find page's search: the key lower-cased between wildcards; the
        // key's own wildcards keep their meaning.
        parts.push_back(LeftOfFirst(MarkerSearchTemplate(), "|") + QuotedStr("%" + AsciiLowerCase(*filter.Key) + "%"));
    }
    if (filter.FavouritesOnly)
        parts.push_back(std::string(lib::kMarkerTitle) + " Like " + QuotedStr(kFavouritePrefix + std::string("%")));
    if (parts.size() == 1) return parts.front();
    std::string condition;
    for (const auto& part : parts) condition += (condition.empty() ? "" : " and ") + Parenthesize(part);
    return condition;
}

std::unique_ptr<TDataObjList> LoadMarkers(const TMarkerFilter& filter) {
    return LoadList(TCodeInfoObj::ClassRef, MarkerCondition(filter));
}

namespace {

// What identifies a marker in its file: the values its line reads back to.
std::string MarkerKey(const TCodeInfoObj& marker) {
    std::string key;
    key.reserve(marker.TitlePrefix.size() + marker.Title.size() + marker.TypePath.size() + marker.Hint.size() + 3);
    key.append(marker.TitlePrefix).append(1, '\0').append(marker.Title).append(1, '\0');
    key.append(marker.TypePath).append(1, '\0').append(marker.Hint);
    return key;
}

}  // namespace

std::vector<int> MarkerLinesInFile(const std::string& file, const std::vector<const TCodeInfoObj*>& markers) {
    std::vector<int> lines(markers.size(), 0);
    // The markers still waiting for a line, by their values, in the order given.
    struct TWaiting {
        std::vector<std::size_t> Markers;
        std::size_t Next = 0;
    };
    std::unordered_map<std::string, TWaiting> waiting;
    waiting.reserve(markers.size());
    for (std::size_t i = 0; i < markers.size(); ++i) waiting[MarkerKey(*markers[i])].Markers.push_back(i);

    TStringList text;
    try {
        if (!FileExists(file)) return lines;
        text = TTextSourceFileOperation::LoadTextFile(file);
    } catch (const EFileError&) {
        return lines;
    }
    TCodeInfoObj read;
    for (std::size_t n = 0; n < text.size(); ++n) {
        if (!TTextSourceFileOperation::IsMarkerLine(text[n])) continue;
        read.TitlePrefix.clear();
        TTextSourceFileOperation::ReadMarkerLine(text[n], read);
        auto it = waiting.find(MarkerKey(read));
        if (it == waiting.end()) continue;
        TWaiting& w = it->second;
        lines[w.Markers[w.Next++]] = static_cast<int>(n + 1);
        if (w.Next == w.Markers.size()) waiting.erase(it);
    }
    return lines;
}

std::vector<std::string> AllTypePaths() {
    std::vector<std::string> all;
    for (const auto& type : LoadCustomTypes())
        if (!Trim(type).empty()) all.push_back(type);
    auto rows = LibrarySource().OpenQuery(std::string("select distinct ") + lib::kTypePath + " from " +
                                          lib::kMarkerTable);
    for (; rows && !rows->Eof(); rows->Next()) all.push_back(rows->AsString(lib::kTypePath));

    std::stable_sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
        return AsciiLowerCase(a) < AsciiLowerCase(b);
    });
    all.erase(std::unique(all.begin(), all.end(), [](const std::string& a, const std::string& b) { return SameText(a, b); }),
              all.end());
    return all;
}

std::string AbsolutePath(const std::string& path) {
    std::string out = std::filesystem::absolute(path).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

}  // namespace pinlore::cli
