#include "service/BrowseQueries.h"

#include <algorithm>
#include <exception>
#include <set>

#include "library/CodeLibDataUnit.h"
#include "library/SqlText.h"
#include "markers/SourceFileOperation.h"
#include "markers/StringOps.h"
#include "service/LibraryQueries.h"
#include "service/uPublicUnit.h"

namespace pinlore {

namespace {
std::string ExactTypeCondition(const std::string& typePath) {
    return std::string(lib::kTypePath) + " Like " + QuotedStr(EscapeLike(typePath)) + LikeEscapeClause;
}
}  // namespace

std::string TypeListCondition(const std::string& typePath) { return TypeAndSubtypesCondition(typePath); }

std::string FileListCondition(const std::string& fileName) {
    return std::string(lib::kOwnerFile) + " =" + QuotedStr(fileName);
}

std::string MarkerSearchCondition(const std::string& key, const std::string& typeText) {
    const std::string tmpl = MarkerSearchTemplate();
    const std::string titleHead = tmpl.substr(0, tmpl.find('|'));
    const std::string typeHead = tmpl.substr(tmpl.rfind('|') + 1);
    std::string condition = titleHead + QuotedStr("%" + AsciiLowerCase(key) + "%");
    if (!typeText.empty() && AsciiLowerCase(typeText) != "<all>")
        condition = Parenthesize(condition) + " and " + Parenthesize(typeHead + QuotedStr(AsciiLowerCase(typeText) + "%"));
    return condition;
}

std::map<std::string, std::unique_ptr<TCodeInfoObj>> LoadMarkersByIds(const std::vector<std::string>& ids) {
    std::map<std::string, std::unique_ptr<TCodeInfoObj>> out;
    constexpr std::size_t kChunk = 500;
    for (std::size_t at = 0; at < ids.size(); at += kChunk) {
        std::string in;
        for (std::size_t i = at; i < std::min(ids.size(), at + kChunk); ++i)
            in += (in.empty() ? "" : ",") + QuotedStr(ids[i]);
        auto list = LoadList(TCodeInfoObj::ClassRef, std::string(lib::kMarkerId) + " in (" + in + ")");
        for (auto& record : list->Release()) {
            auto* m = static_cast<TCodeInfoObj*>(record.release());
            out[m->Id].reset(m);
        }
    }
    return out;
}

std::vector<std::string> FilesOfType(const std::string& typePath) {
    auto list = LoadList(TCodeInfoObj::ClassRef, ExactTypeCondition(typePath));
    std::vector<std::string> files;
    std::set<std::string> seen;
    for (int i = 0; i < list->Count(); ++i) {
        const std::string& f = list->ItemAs<TCodeInfoObj>(i)->OwnerFile;
        if (seen.insert(f).second && IsExistingFile(f)) files.push_back(f);
    }
    return files;
}

std::string TTypeRenameResult::Report() const {
    if (FailedFiles.empty()) return {};
    std::string text = "The type was not renamed in these files; their markers keep the old type:";
    for (const std::string& f : FailedFiles) text += "\n" + f;
    return text;
}

TTypeRenameResult RenameTypeInStep(const std::string& oldTypePath, const std::string& newTypePath) {
    TTypeRenameResult result;
    auto list = LoadList(TCodeInfoObj::ClassRef, ExactTypeCondition(oldTypePath));
    TABSDataObjSource& source = LibrarySource();
    source.StartTransaction();
    try {
        for (int i = 0; i < list->Count(); ++i) {
            auto* marker = list->ItemAs<TCodeInfoObj>(i);
            std::unique_ptr<TCodeInfoObj> oldVersion = CloneMarker(*marker);
            marker->TypePath = ReplaceText(marker->TypePath, oldTypePath, newTypePath);
            if (IsExistingFile(marker->OwnerFile)) {
                try {
                    ReplaceMarkerInFile(*oldVersion, *marker);
                } catch (const std::exception&) {
                    if (std::find(result.FailedFiles.begin(), result.FailedFiles.end(), marker->OwnerFile) ==
                        result.FailedFiles.end())
                        result.FailedFiles.push_back(marker->OwnerFile);
                    continue;  // the row keeps what the file still says
                }
            }
            marker->MarkModified();
            marker->Save();
            ++result.Renamed;
        }
        source.Commit();
    } catch (...) {
        // What was rewritten so far is stored with it.
        source.Commit();
        throw;
    }
    return result;
}

}  // namespace pinlore
