#include "cli/CliLibrary.h"

#include <algorithm>
#include <unordered_map>
#include <filesystem>

#include "library/SqlText.h"
#include "base/FileIO.h"
#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"
#include "service/LibraryQueries.h"
#include "service/uPublicUnit.h"
#include "base/StringOps.h"

namespace pinlore::cli {

TCommandModule::TCommandModule(TAccess access) : Module_(std::make_unique<TPublicModule>(access == kQuery)) {}

TCommandModule::~TCommandModule() {
    if (!Compact) {
        Module_->LibraryFactory.reset();
        Module_->LibrarySource.reset();
    }
}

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
    return std::string(WithoutTrailingSlash(std::filesystem::absolute(path).lexically_normal().string()));
}

}  // namespace pinlore::cli
