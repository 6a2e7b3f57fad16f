#pragma once
// What the command-line companion reads from the library: marker selections,
// where a marker stands in its file, the type paths.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/CodeLibDataUnit.h"
#include "base/StringOps.h"
#include "service/BrowseQueries.h"
#include "service/MarkerLocator.h"

namespace pinlore {
class TPublicModule;
}

namespace pinlore::cli {

// The data module for one command. The library is compacted at the end only
// when asked: most commands have nothing to give back, and compaction
// rewrites the whole file.
class TCommandModule {
public:
    // Queries open the library read-only: a library the user may only read
    // can still be queried.
    enum TAccess { kWrite, kQuery };
    explicit TCommandModule(TAccess access = kWrite);
    ~TCommandModule();
    TCommandModule(const TCommandModule&) = delete;
    TCommandModule& operator=(const TCommandModule&) = delete;
    bool Compact = false;

private:
    std::unique_ptr<TPublicModule> Module_;
};

// How markers are chosen, as the window's lists choose them (service/BrowseQueries.h).
using pinlore::MarkerListCondition;
using pinlore::TMarkerFilter;

// Where markers stand in their files (service/MarkerLocator.h).
using pinlore::MarkerLinesInFile;

// The type paths of the custom list and of the library's markers, sorted
// ignoring letter case; spellings that differ only in case count once.
std::vector<std::string> AllTypePaths();

// An absolute, normal form of a path given on the command line, without a
// trailing "/" (except for the root).
std::string AbsolutePath(const std::string& path);

}  // namespace pinlore::cli
