#include "cli/LspSymbolIndex.h"

#include <algorithm>
#include <array>
#include <memory>

#include "base/StringOps.h"
#include "library/CodeLibDataUnit.h"
#include "service/LibraryQueries.h"
#include "service/MarkerLocator.h"

namespace pinlore::cli {

void TMarkerSymbolIndex::Load() {
    Types_.clear();
    TypesLower_.clear();
    TypeIds_.clear();
    Files_.clear();
    FileIds_.clear();
    Size_ = 0;
    ForEachMarkerRow({}, [this](std::string_view file, std::string_view title, std::string_view typePath,
                                std::string_view hint) { AddRow(file, title, typePath, hint); });
}

void TMarkerSymbolIndex::Refresh(const std::vector<std::string>& files) {
    for (const std::string& path : files) {
        TFile& file = FileNamed(path);
        Size_ -= file.Entries.size();
        file.Entries.clear();
        file.LinesKnown = false;
        ForEachMarkerRow(FileCondition(lib::kOwnerFile, path),
                         [this](std::string_view f, std::string_view title, std::string_view typePath,
                                std::string_view hint) { AddRow(f, title, typePath, hint); });
    }
}

TMarkerSymbolIndex::TFile& TMarkerSymbolIndex::FileNamed(std::string_view path) {
    auto [it, added] = FileIds_.try_emplace(std::string(path), Files_.size());
    if (added) Files_.push_back(TFile{std::string(path), {}, false, {}, {}});
    return Files_[it->second];
}

void TMarkerSymbolIndex::AddRow(std::string_view file, std::string_view title, std::string_view typePath,
                                std::string_view hint) {
    TEntry entry;
    entry.Title = title;
    if (entry.Title.starts_with(kFavouritePrefix)) {
        entry.Favourite = true;
        entry.Title.erase(0, 1);
    }
    entry.TitleLower = AsciiLowerCase(entry.Title);
    entry.Hint = hint;
    entry.HintLower = AsciiLowerCase(hint);
    auto [type, added] = TypeIds_.try_emplace(std::string(typePath), static_cast<std::uint32_t>(Types_.size()));
    if (added) {
        Types_.emplace_back(typePath);
        TypesLower_.push_back(AsciiLowerCase(typePath));
    }
    entry.Type = type->second;
    TFile& owner = FileNamed(file);
    owner.Entries.push_back(std::move(entry));
    owner.LinesKnown = false;
    ++Size_;
}

const std::vector<int>& TMarkerSymbolIndex::LinesOf(TFile& file) {
    const TPageStamp stamp = StampOfFile(file.Path);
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
    const std::string key = AsciiLowerCase(query);
    std::vector<char> typeHolds(Types_.size());
    for (std::size_t t = 0; t < Types_.size(); ++t) typeHolds[t] = TypesLower_[t].find(key) != std::string::npos;

    // Each rank keeps its first max finds; once the best rank is full no
    // later marker can get in.
    struct TFound {
        std::size_t File, Entry;
    };
    std::array<std::vector<TFound>, 4> ranks;
    for (std::size_t f = 0; f < Files_.size() && ranks[0].size() < max; ++f) {
        const std::vector<TEntry>& entries = Files_[f].Entries;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            const TEntry& entry = entries[e];
            int rank;
            if (entry.TitleLower.starts_with(key))
                rank = 0;
            else if (entry.TitleLower.find(key) != std::string::npos)
                rank = 1;
            else if (typeHolds[entry.Type])
                rank = 2;
            else if (entry.HintLower.find(key) != std::string::npos)
                rank = 3;
            else
                continue;
            if (ranks[static_cast<std::size_t>(rank)].size() < max) ranks[static_cast<std::size_t>(rank)].push_back({f, e});
        }
    }
    for (auto& found : ranks) {
        std::stable_sort(found.begin(), found.end(), [this](const TFound& a, const TFound& b) {
            return Files_[a.File].Entries[a.Entry].TitleLower < Files_[b.File].Entries[b.Entry].TitleLower;
        });
        for (const TFound& one : found) {
            if (hits.size() >= max) return hits;
            TFile& file = Files_[one.File];
            const int line = LinesOf(file)[one.Entry];
            if (line <= 0) continue;
            const TEntry& entry = file.Entries[one.Entry];
            hits.push_back({file.Path, entry.Title, Types_[entry.Type], entry.Favourite, line});
        }
    }
    return hits;
}

}  // namespace pinlore::cli
