/*
 * Finds the lines on which markers stand, either in files on disk or in an edited text, by reading
 * each marker line back and comparing its values with a marker's key. MarkerLinesInFile reads a
 * file once and matches its marker lines against a map of markers still waiting for a line.
 * AssignMarkerLines and MarkerLinesOf group markers by file and call it once per file.
 * LocateMarkerLine works on text held in memory, starting from a line hint and falling back to
 * searches.
 */
#include "service/MarkerLocator.h"

#include <map>
#include <unordered_map>

#include "base/FileIO.h"
#include "base/StringOps.h"
#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"

namespace pinlore {

namespace {

// What identifies a marker in its file: the values its line reads back to.
std::string MarkerKey(const TCodeInfoObj& marker) {
    // NUL separators keep fields apart, so ("ab","c") and ("a","bc") give different keys; the
    // extra 3 is room for the three separators.
    std::string key;
    key.reserve(marker.TitlePrefix.size() + marker.Title.size() + marker.TypePath.size() + marker.Hint.size() + 3);
    key.append(marker.TitlePrefix).append(1, '\0').append(marker.Title).append(1, '\0');
    key.append(marker.TypePath).append(1, '\0').append(marker.Hint);
    return key;
}

}  // namespace

void AssignMarkerLines(const TDataObjList& markers) {
    std::map<std::string, std::vector<TCodeInfoObj*>> byFile;
    for (int i = 0; i < markers.Count(); ++i)
        if (auto* marker = dynamic_cast<TCodeInfoObj*>(markers.Item(i))) byFile[marker->OwnerFile].push_back(marker);
    for (auto& [file, group] : byFile) {
        const std::vector<const TCodeInfoObj*> wanted(group.begin(), group.end());
        const std::vector<int> lines = MarkerLinesInFile(file, wanted);
        for (std::size_t k = 0; k < group.size(); ++k) group[k]->LineHint = lines[k];
    }
}

bool LineHoldsMarker(std::string_view line, const TCodeInfoObj& marker) {
    if (!TTextSourceFileOperation::IsMarkerLine(line)) return false;
    TCodeInfoObj read;
    TTextSourceFileOperation::ReadMarkerLine(line, read);
    // TitlePrefix is part of the key, so the favourite mark must match too.
    return MarkerKey(read) == MarkerKey(marker);
}

bool LocateMarkerLine(const TEditedText& text, const TCodeInfoObj& marker, int hint, int& index) {
    // The hinted line is tried first, since checking one line is cheaper than a search.
    if (hint >= 0 && hint < text.LineCount() && LineHoldsMarker(text.LineAt(hint), marker)) {
        index = hint;
        return true;
    }
    if (text.FindLine([&](std::string_view line) { return LineHoldsMarker(line, marker); }, index)) return true;
    const std::string canonical = OperationForMarker(marker).ComposeMarkerLine(marker);
    // Last fallback: any line holding the marker's canonical line text.
    return text.FindLine([&](std::string_view line) { return ContainsText(canonical, line); }, index);
}

std::vector<int> MarkerLinesInFile(const std::string& file, const std::vector<const TCodeInfoObj*>& markers) {
    std::vector<int> lines(markers.size(), 0);
    // The markers still waiting for a line, by their values, in the order given.
    struct TWaiting {
        std::vector<std::size_t> Markers;
        std::size_t Next = 0;
    };
    std::unordered_map<std::string, TWaiting> waiting;
    waiting.reserve(markers.size());
    // Identical markers share one key, and their indexes queue in the order given.
    for (std::size_t i = 0; i < markers.size(); ++i) waiting[MarkerKey(*markers[i])].Markers.push_back(i);

    std::string bytes;
    try {
        bytes = ReadFileBytes(file);  // a regular file only
    } catch (const EFileError&) {
        // A file that cannot be read leaves every line at 0.
        return lines;
    }
    // The lines as the editor's text has them, looked at in place.
    TCodeInfoObj read;
    std::size_t n = 0;
    ForEachLineView(bytes, [&](const TLineView& line) {
        // Every line is counted, marker line or not, so n is the 1-based line number.
        ++n;
        if (!TTextSourceFileOperation::IsMarkerLine(line.Text)) return true;
        // read is reused for each line; TitlePrefix is cleared so the key never holds a prefix
        // left from an earlier line.
        read.TitlePrefix.clear();
        TTextSourceFileOperation::ReadMarkerLine(line.Text, read);
        auto it = waiting.find(MarkerKey(read));
        if (it == waiting.end()) return true;
        TWaiting& w = it->second;
        // Copies are matched in file order; for example, identical markers at indexes 2 and 5 take
        // the first and the second matching line.
        lines[w.Markers[w.Next++]] = static_cast<int>(n);
        if (w.Next == w.Markers.size()) waiting.erase(it);
        // Returning false stops the scan as soon as every marker has its line.
        return !waiting.empty();
    });
    return lines;
}

std::vector<int> MarkerLinesOf(const std::vector<const TCodeInfoObj*>& markers) {
    std::map<std::string, std::vector<std::size_t>> byFile;
    for (std::size_t i = 0; i < markers.size(); ++i) byFile[markers[i]->OwnerFile].push_back(i);
    std::vector<int> lines(markers.size(), 0);
    for (const auto& [file, indexes] : byFile) {
        std::vector<const TCodeInfoObj*> group;
        for (std::size_t i : indexes) group.push_back(markers[i]);
        const std::vector<int> found = MarkerLinesInFile(file, group);
        // The lines found go back to each marker's place in the original order.
        for (std::size_t k = 0; k < indexes.size(); ++k) lines[indexes[k]] = found[k];
    }
    return lines;
}

}  // namespace pinlore
