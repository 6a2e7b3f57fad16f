#pragma once
// The values a marker line carries, and where it stands: what the codec reads
// from a marker line and composes one from.
#include <string>

namespace pinlore {

struct TMarkerValues {
    std::string Title;     // never carries the favourite mark
    std::string TypePath;  // 'Parsing\Lexer\'
    std::string Hint;
    std::string OwnerFile;
    std::string FileExt;      // with its dot, as the file name spells it
    std::string TitlePrefix;  // "-" for a favourite, else empty

    // Moves one leading "-" of Title into TitlePrefix.
    void SplitTitlePrefix() {
        if (!Title.empty() && Title.front() == '-') {
            TitlePrefix = "-";
            Title.erase(0, 1);
        }
    }
    // Title := TitlePrefix + Title; TitlePrefix := empty.
    void JoinTitlePrefix() {
        Title = TitlePrefix + Title;
        TitlePrefix.clear();
    }
    bool IsFavourite() const { return TitlePrefix == "-"; }
};

}  // namespace pinlore
