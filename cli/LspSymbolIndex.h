#pragma once
// The markers of the library held in memory for the language server's
// workspace symbols: loaded once, each file's rows taken again when the file
// changes, searched by title, type path and hint ignoring letter case. Where
// a marker stands in its file is read from the file when a search finds it,
// and kept while the file stays as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "service/LibraryChanges.h"
#include "service/PageFile.h"

namespace pinlore::cli {

struct TSymbolHit {
    std::string File;
    std::string Title;  // without the favourite mark
    std::string TypePath;
    bool Favourite = false;
    int Line = 0;  // 1-based, in the file as it is on disk
};

class TMarkerSymbolIndex {
public:
    // Every marker of the open library.
    void Load();
    // The rows of these files again (a file without rows any more is dropped).
    void Refresh(const std::vector<std::string>& files);
    // The rows of the files whose markers another program changed in the
    // library since the index last read them; whether there were any. The
    // library's marks (new ids, file stamps, the count) name the files; when
    // they cannot (no stamps, or a count that still differs), every file's
    // digest is compared.
    bool RefreshChangedFiles();
    std::size_t Size() const { return Size_; }

    // At most max markers whose title, type path or hint holds the query
    // (letters in any case, over all of Unicode), best first: titles beginning with it,
    // then titles holding it, then type paths, then hints; within each, by
    // title. A marker no longer found in its file is left out.
    std::vector<TSymbolHit> Find(std::string_view query, std::size_t max);
    // Every marker of exactly this type path, in library order (a marker no
    // longer found in its file left out).
    std::vector<TSymbolHit> OfType(const std::string& typePath);
    // The type paths of the markers, each once.
    const std::vector<std::string>& TypePaths() const { return Types_; }

private:
    struct TEntry {
        std::string Title, Hint;
        std::uint32_t Type = 0;
        bool Favourite = false;
    };
    struct TFile {
        std::string Path;
        std::vector<TEntry> Entries;
        TMarkerFileDigest Digest;  // of the entries, as the library's
        // Where the entries stand, while the file is as it was then.
        bool LinesKnown = false;
        TPageStamp Stamp;
        std::vector<int> Lines;
    };
    void AddRow(std::string_view file, std::string_view title, std::string_view typePath, std::string_view hint);
    TFile& FileNamed(std::string_view path);
    const std::vector<int>& LinesOf(TFile& file);
    // The texts searched, each kind in one block: a search runs over a block
    // at once instead of over each marker's text.
    void BuildBlocks();

    struct TPlace {
        std::uint32_t File, Entry;
    };
    bool BlocksBuilt_ = false;
    std::vector<TPlace> Places_;  // every marker, in block order
    std::string Titles_, Hints_;  // case folded, each ended by a NUL
    std::vector<std::size_t> TitleStarts_, HintStarts_;

    std::vector<std::string> Types_, TypesLower_;
    std::unordered_map<std::string, std::uint32_t> TypeIds_;
    TLibraryMarks Marks_;  // as read before the rows last read
    std::vector<TFile> Files_;
    std::unordered_map<std::string, std::size_t> FileIds_;
    std::size_t Size_ = 0;
};

}  // namespace pinlore::cli
