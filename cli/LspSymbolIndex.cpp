/*
 * Keeps every marker row of the library in memory, grouped by owner file, with each type path
 * stored once and referred to by index. AddRow is the only way rows enter. It keeps each file's
 * digest built the way the library builds its own, so RefreshChangedFiles can compare the two.
 * Every change marks the search blocks stale, and Find rebuilds them on its next call. Find and
 * OfType get line numbers through LinesOf, which reads a file only for markers being returned and
 * keeps the result until the file's stamp changes.
 */
#include "cli/LspSymbolIndex.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <memory>

#include "base/StringOps.h"
#include "library/CodeLibDataUnit.h"
#include "service/LibraryQueries.h"
#include "service/MarkerLocator.h"

namespace pinlore::cli {

// Type ids are cleared too, so they are numbered afresh; the search blocks are only marked stale.
void TMarkerSymbolIndex::Load() {
    Types_.clear();
    TypesLower_.clear();
    TypeIds_.clear();
    Files_.clear();
    FileIds_.clear();
    Size_ = 0;
    BlocksBuilt_ = false;
    // The marks are read before the rows, so a marker added while the rows are read still has an
    // id past Marks_.MaxMarkerId at the next RefreshChangedFiles.
    Marks_ = ReadLibraryMarks();
    ForEachMarkerRow({}, [this](std::string_view file, std::string_view title, std::string_view typePath,
                                std::string_view hint) { AddRow(file, title, typePath, hint); });
}

// A file whose rows are all gone keeps its slot in Files_ with no entries, and type paths used
// only by removed rows stay in Types_.
void TMarkerSymbolIndex::Refresh(const std::vector<std::string>& files) {
    for (const std::string& path : files) {
        TFile& file = FileNamed(path);
        Size_ -= file.Entries.size();
        file.Entries.clear();
        file.Digest = {};
        file.LinesKnown = false;
        BlocksBuilt_ = false;
        ForEachMarkerRow(FileCondition(lib::kOwnerFile, path),
                         [this](std::string_view f, std::string_view title, std::string_view typePath,
                                std::string_view hint) { AddRow(f, title, typePath, hint); });
    }
}

bool TMarkerSymbolIndex::RefreshChangedFiles() {
    // A file's rows are read by a pass over the marker table: past a few
    // dozen files, one pass for all of them is cheaper.
    constexpr std::size_t kMostFilesRead = 32;
    TLibraryMarks now = ReadLibraryMarks();
    std::vector<std::string> changed = FilesOfMarkersAfter(Marks_.MaxMarkerId);
    const bool stamped = now.HasStamps && Marks_.HasStamps;
    // Stamps are compared only when both the old and the new marks carry them; a file named both
    // by a new id and by a stamp is left once by the sort and unique.
    if (stamped) {
        std::vector<std::string> stamps = FilesStampedDifferently(Marks_, now);
        changed.insert(changed.end(), stamps.begin(), stamps.end());
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        if (changed.size() > kMostFilesRead) {
            Load();
            return true;
        }
        Refresh(changed);
    }
    // Taken before the digest pass clears changed, so files named by the marks still count as
    // found.
    const bool found = !changed.empty();
    // With stamps this still runs when the refreshed count differs from the library's marker
    // count, since some change was then not named by the marks.
    if (!stamped || Size_ != static_cast<std::size_t>(now.Markers)) {
        // Not told by the marks: every file's digest against the index's.
        const std::unordered_map<std::string, TMarkerFileDigest> digests = MarkerFileDigests();
        changed.clear();
        for (const TFile& file : Files_) {
            auto it = digests.find(file.Path);
            // A file the library no longer lists has changed only if the index still holds rows
            // for it; a listed file has changed when its digest differs.
            if (it == digests.end() ? !file.Entries.empty() : !(it->second == file.Digest))
                changed.push_back(file.Path);
        }
        for (const auto& [path, digest] : digests)
            if (!FileIds_.contains(path)) changed.push_back(path);
        if (changed.size() > kMostFilesRead) {
            Load();
            return true;
        }
        Refresh(changed);
    }
    Marks_ = std::move(now);
    return found || !changed.empty();
}

// An id is the file's index in Files_; files are only added, so ids hold until the next Load.
TMarkerSymbolIndex::TFile& TMarkerSymbolIndex::FileNamed(std::string_view path) {
    auto [it, added] = FileIds_.try_emplace(std::string(path), Files_.size());
    if (added) Files_.push_back(TFile{std::string(path), {}, {}, false, {}, {}});
    return Files_[it->second];
}

void TMarkerSymbolIndex::AddRow(std::string_view file, std::string_view title, std::string_view typePath,
                                std::string_view hint) {
    TEntry entry;
    entry.Title = title;
    // The one-character favourite mark becomes a flag, but the digest below uses the title as the
    // library stores it, mark included, so it can equal the library's digest.
    if (entry.Title.starts_with(kFavouritePrefix)) {
        entry.Favourite = true;
        entry.Title.erase(0, 1);
    }
    entry.Hint = hint;
    auto [type, added] = TypeIds_.try_emplace(std::string(typePath), static_cast<std::uint32_t>(Types_.size()));
    if (added) {
        Types_.emplace_back(typePath);
        TypesLower_.push_back(FoldedCase(typePath));
    }
    entry.Type = type->second;
    TFile& owner = FileNamed(file);
    ++owner.Digest.Markers;
    owner.Digest.Digest += MarkerRowDigest(title, typePath, hint);
    owner.Entries.push_back(std::move(entry));
    owner.LinesKnown = false;
    BlocksBuilt_ = false;
    ++Size_;
}

// Lays entries out file by file, so marker i of the blocks is Places_[i], starting at
// TitleStarts_[i] and HintStarts_[i], with one extra start closing the last text. For titles "Ab"
// and "c": Titles_ is "ab\0c\0" and TitleStarts_ is {0, 3, 5}.
void TMarkerSymbolIndex::BuildBlocks() {
    Places_.clear();
    Titles_.clear();
    Hints_.clear();
    TitleStarts_.clear();
    HintStarts_.clear();
    for (std::size_t f = 0; f < Files_.size(); ++f) {
        const std::vector<TEntry>& entries = Files_[f].Entries;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            Places_.push_back({static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(e)});
            TitleStarts_.push_back(Titles_.size());
            Titles_ += FoldedCase(entries[e].Title);
            Titles_ += '\0';
            HintStarts_.push_back(Hints_.size());
            Hints_ += FoldedCase(entries[e].Hint);
            Hints_ += '\0';
        }
    }
    TitleStarts_.push_back(Titles_.size());
    HintStarts_.push_back(Hints_.size());
    BlocksBuilt_ = true;
}

const std::vector<int>& TMarkerSymbolIndex::LinesOf(TFile& file) {
    const TPageStamp stamp = StampOfFile(file.Path);
    // Lines are indexed like Entries, so any row change also clears LinesKnown; otherwise they
    // hold while the page stamp is unchanged.
    if (file.LinesKnown && stamp == file.Stamp) return file.Lines;
    // Every marker of the file at once: identical markers take the lines of
    // their copies in order.
    std::vector<std::unique_ptr<TCodeInfoObj>> markers;
    std::vector<const TCodeInfoObj*> pointers;
    for (const TEntry& entry : file.Entries) {
        auto marker = std::make_unique<TCodeInfoObj>();
        marker->Title = entry.Title;
        marker->TitlePrefix = entry.Favourite ? kFavouritePrefix : "";
        marker->TypePath = Types_[entry.Type];
        marker->Hint = entry.Hint;
        marker->OwnerFile = file.Path;
        pointers.push_back(marker.get());
        markers.push_back(std::move(marker));
    }
    file.Lines = MarkerLinesInFile(file.Path, pointers);
    file.Stamp = stamp;
    file.LinesKnown = true;
    return file.Lines;
}

std::vector<TSymbolHit> TMarkerSymbolIndex::Find(std::string_view query, std::size_t max) {
    std::vector<TSymbolHit> hits;
    if (max == 0) return hits;
    if (!BlocksBuilt_) BuildBlocks();
    std::string key = FoldedCase(query);
    // A key holding a NUL could match across two markers' texts; without it, every match lies
    // inside one text.
    std::erase(key, '\0');  // no text holds the blocks' separator
    std::vector<char> typeHolds(Types_.size());
    for (std::size_t t = 0; t < Types_.size(); ++t) typeHolds[t] = TypesLower_[t].find(key) != std::string::npos;

    // The best rank of each marker: 0 title begins with the key, 1 title
    // holds it, 2 type path, 3 hint; 4 none.
    const std::size_t count = Places_.size();
    std::vector<std::uint8_t> rank(count, 4);
    auto inBlock = [&](const std::string& block, const std::vector<std::size_t>& starts, auto&& found) {
        // An empty key matches every marker at its start, so all take rank 0.
        if (key.empty()) {
            for (std::size_t i = 0; i < count; ++i) found(i, true);
            return;
        }
        const char* const begin = block.data();
        const char* const end = begin + block.size();
        for (const char* at = begin; at < end;) {
            const void* hit = ::memmem(at, static_cast<std::size_t>(end - at), key.data(), key.size());
            if (!hit) break;
            const std::size_t offset = static_cast<std::size_t>(static_cast<const char*>(hit) - begin);
            // The owner is the last start at or before the match. With Titles_ "ab\0cab\0", starts
            // {0, 3, 7} and key "ab": the match at 0 gives marker 0 at its start (rank 0); the
            // search resumes at 3, matches at 4, marker 1 not at its start (rank 1), then resumes
            // at 7 and ends.
            const std::size_t i =
                static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
            found(i, offset == starts[i]);
            // Only the first match in each text counts; a title beginning with the key is
            // therefore always seen at its start.
            at = begin + starts[i + 1];  // on with the next marker's text
        }
    };
    inBlock(Titles_, TitleStarts_, [&](std::size_t i, bool atStart) { rank[i] = atStart ? 0 : 1; });
    for (std::size_t i = 0; i < count; ++i) {
        const TPlace& place = Places_[i];
        // Type paths and hints only fill markers that still have no better rank.
        if (rank[i] == 4 && typeHolds[Files_[place.File].Entries[place.Entry].Type]) rank[i] = 2;
    }
    inBlock(Hints_, HintStarts_, [&](std::size_t i, bool) {
        if (rank[i] == 4) rank[i] = 3;
    });

    // Each rank keeps its first max finds, in the library's order; then by title.
    std::array<std::vector<std::size_t>, 4> ranks;
    // Once rank 0 holds max markers no lower rank can enter the result, so the scan stops.
    for (std::size_t i = 0; i < count && ranks[0].size() < max; ++i)
        if (rank[i] < 4 && ranks[rank[i]].size() < max) ranks[rank[i]].push_back(i);
    for (auto& found : ranks) {
        // Folded titles are compared; stable_sort keeps equal titles in library order.
        std::stable_sort(found.begin(), found.end(), [this](std::size_t a, std::size_t b) {
            return std::string_view(Titles_).substr(TitleStarts_[a], TitleStarts_[a + 1] - TitleStarts_[a]) <
                   std::string_view(Titles_).substr(TitleStarts_[b], TitleStarts_[b + 1] - TitleStarts_[b]);
        });
        for (std::size_t i : found) {
            if (hits.size() >= max) return hits;
            TFile& file = Files_[Places_[i].File];
            // Lines are read only for candidates, so a search reads only the files it may return.
            const int line = LinesOf(file)[Places_[i].Entry];
            // A line of 0 or less means the marker is no longer found in its file; the next
            // candidate takes its place.
            if (line <= 0) continue;
            const TEntry& entry = file.Entries[Places_[i].Entry];
            hits.push_back({file.Path, entry.Title, Types_[entry.Type], entry.Favourite, line});
        }
    }
    return hits;
}

std::vector<TSymbolHit> TMarkerSymbolIndex::OfType(const std::string& typePath) {
    std::vector<TSymbolHit> hits;
    const auto type = TypeIds_.find(typePath);
    if (type == TypeIds_.end()) return hits;
    for (TFile& file : Files_) {
        bool holds = false;
        // Files without the type are passed over before LinesOf, so they are not read.
        for (const TEntry& entry : file.Entries) holds = holds || entry.Type == type->second;
        if (!holds) continue;
        const std::vector<int>& lines = LinesOf(file);
        for (std::size_t e = 0; e < file.Entries.size(); ++e) {
            const TEntry& entry = file.Entries[e];
            if (entry.Type == type->second && lines[e] > 0)
                hits.push_back({file.Path, entry.Title, Types_[entry.Type], entry.Favourite, lines[e]});
        }
    }
    return hits;
}

}  // namespace pinlore::cli
