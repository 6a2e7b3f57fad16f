/*
 * Opens the library for one command and gathers the type paths the companion offers, from the
 * custom list and from the markers stored in the library.
 */
#include "cli/CliLibrary.h"

#include <algorithm>
#include <unordered_map>

#include "library/SqlText.h"
#include "base/FileIO.h"
#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"
#include "service/LibraryQueries.h"
#include "service/uPublicUnit.h"
#include "base/StringOps.h"

namespace pinlore::cli {

TCommandModule::TCommandModule(TAccess access) : Module_(std::make_unique<TPublicModule>(access == kQuery)) {}

// When Compact is false the module's LibraryFactory and LibrarySource are reset here, before the
// module itself is destroyed; when it is true both are left to the module's own teardown.
TCommandModule::~TCommandModule() {
    if (!Compact) {
        Module_->LibraryFactory.reset();
        Module_->LibrarySource.reset();
    }
}

std::vector<std::string> AllTypePaths() {
    std::vector<std::string> all;
    for (const auto& type : LoadCustomTypes())
        if (!Trim(type).empty()) all.push_back(type);
    auto rows =
        LibrarySource().OpenQuery(std::string("select distinct ") + lib::kTypePath + " from " + lib::kMarkerTable);
    for (; rows && !rows->Eof(); rows->Next()) all.push_back(rows->AsString(lib::kTypePath));

    std::stable_sort(all.begin(), all.end(),
                     [](const std::string& a, const std::string& b) { return AsciiLowerCase(a) < AsciiLowerCase(b); });
    all.erase(
        std::unique(all.begin(), all.end(), [](const std::string& a, const std::string& b) { return SameText(a, b); }),
        all.end());
    return all;
}

std::string AbsolutePath(const std::string& path) { return CleanPath(path); }

}  // namespace pinlore::cli
