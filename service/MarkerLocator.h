#pragma once
// Where a library marker stands in its file on disk, found as the editor finds
// it; for lists of places (pinlore-cli, exports) and the external editor.
#include <map>
#include <string>

#include "library/CodeLibDataUnit.h"
#include "markers/StringOps.h"

namespace pinlore {

// Finds marker lines in files, keeping each file's lines for the next marker
// of the same file.
class TMarkerLocator {
public:
    // The 1-based line of the file on disk (its read marker line counted)
    // where the marker's canonical line stands; 0 when the file is missing or
    // unreadable or the line is not in it.
    int LineOf(const TCodeInfoObj& marker);

private:
    struct TFileText {
        bool Loaded = false;
        TStringList Lines;  // as the editor holds them: without the read marker line
        int ReadMarkerIndex = -1;
    };
    std::map<std::string, TFileText> Files_;
};

}  // namespace pinlore
