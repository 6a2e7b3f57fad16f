/*
 * Builds SQL condition texts for the marker list, passes the file tree's reads to TFileTreeRows
 * over the open library's handle, loads markers by id, and renames a type path in library rows and
 * source files together. MarkerListCondition combines the type, file and search conditions.
 * RenameTypeInStep runs in a fixed order: input checks, transaction, per-file text preparation,
 * row saves, type table update, file swap, commit, then the settings follow-up. Every abort after
 * the transaction has begun goes through one rollback helper.
 */
#include "service/BrowseQueries.h"

#include <algorithm>
#include <exception>
#include <set>

#include <sqlite3.h>

#include <map>

#include "library/AbsDataObjSource.h"
#include "library/CodeLibDataUnit.h"
#include "base/FileIO.h"
#include "library/SqlText.h"
#include "markers/SourceFileOperation.h"
#include "base/StringOps.h"
#include "service/LibraryQueries.h"
#include "service/MarkerCommands.h"
#include "service/SearchPaths.h"
#include "service/uPublicUnit.h"

namespace pinlore {

namespace {
// The path is LIKE-escaped and gets no trailing wildcard, so "%" and "_" in it match only
// themselves and subtypes such as "A\B\" do not match "A\".
std::string ExactTypeCondition(const std::string& typePath) {
    return std::string(lib::kTypePath) + " Like " + QuotedStr(EscapeLike(typePath)) + LikeEscapeClause;
}
}  // namespace

std::vector<TFolderEntry> FileTreeTopEntries(TReadFilter filter) {
    return TFileTreeRows(LibrarySource().Handle()).TopEntries(SearchPathNames(), filter);
}

std::vector<TFolderEntry> FileTreeFolderEntries(const std::string& folder, TReadFilter filter) {
    return TFileTreeRows(LibrarySource().Handle()).FolderEntries(folder, filter);
}

void CountReadFiles(const std::string& folder, TReadCount& count, int limit) {
    TFileTreeRows(LibrarySource().Handle()).CountFrom(folder, count, limit);
}

bool LibraryHasFile(const std::string& path) { return TFileTreeRows(LibrarySource().Handle()).HasFile(path); }

std::string TypeListCondition(const std::string& typePath) { return TypeAndSubtypesCondition(typePath); }

std::string FileListCondition(const std::string& fileName) { return FileCondition(lib::kOwnerFile, fileName); }

std::string MarkerSearchCondition(const std::string& key, const std::string& typeText) {
    // The template holds the title condition before its first "|" and the type condition after its
    // last "|". Each head is completed here with a quoted pattern, e.g. key "Foo" gives titleHead
    // followed by '%foo%'.
    const std::string tmpl = MarkerSearchTemplate();
    const std::string titleHead = tmpl.substr(0, tmpl.find('|'));
    const std::string typeHead = tmpl.substr(tmpl.rfind('|') + 1);
    std::string condition = titleHead + QuotedStr("%" + AsciiLowerCase(key) + "%");
    // "<ALL>" and "<All>" both lower-case to "<all>", so any case of it means no type filter.
    // Otherwise the type text is a prefix, e.g. "Ui" adds typeHead 'ui%'.
    if (!typeText.empty() && AsciiLowerCase(typeText) != "<all>")
        condition =
            Parenthesize(condition) + " and " + Parenthesize(typeHead + QuotedStr(AsciiLowerCase(typeText) + "%"));
    return condition;
}

std::string MarkerListCondition(const TMarkerFilter& filter) {
    std::vector<std::string> parts;
    if (filter.TypePath) parts.push_back(TypeListCondition(WithTrailingBackslash(*filter.TypePath)));
    if (filter.File) parts.push_back(FileListCondition(*filter.File));
    if (filter.Key) parts.push_back(MarkerSearchCondition(*filter.Key, ""));
    if (filter.FavouritesOnly)
        parts.push_back(std::string(lib::kMarkerTitle) + " Like " + QuotedStr(kFavouritePrefix + std::string("%")));
    // One condition is returned bare. None gives an empty string, meaning every marker. Two or
    // more are each parenthesized and joined, e.g. "(type…) and (file…)".
    if (parts.size() == 1) return parts.front();
    std::string condition;
    for (const auto& part : parts) condition += (condition.empty() ? "" : " and ") + Parenthesize(part);
    return condition;
}

// Ids go into IN lists of at most 500 per statement, so 1200 ids take loads of 500, 500 and 200.
// Each record moves out of its list into the map under its own Id. An id loaded in two chunks
// keeps the later copy, and ids not found stay absent.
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
    // seen is filled before the existence check, so a missing file is tested only once. Files come
    // in order of first appearance.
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

TTypeRenameResult RenameTypeInStep(const std::string& oldTypeText, const std::string& newTypeText) {
    TTypeRenameResult result;
    // Both as the marker lines read them back, which the library holds: the
    // old one to find the markers by, the new one as they will hold it.
    if (oldTypeText.empty()) {
        result.Error = "The old type path is empty. Nothing was changed.";
        result.Refused = true;
        return result;
    }
    // The new type is checked on its own, with a fixed title and no file, so a bad type is refused
    // even when no marker holds the old one.
    if (TCommandResult check = CheckMarkerTexts("x", newTypeText, {}, {}); !check.Ok()) {
        result.Error = check.Message + " Nothing was changed.";
        result.Refused = true;
        return result;
    }
    const std::string oldTypePath = TypePathAsRead(oldTypeText);
    const std::string newTypePath = TypePathAsRead(newTypeText);
    TABSDataObjSource& source = LibrarySource();
    // The transaction begins before any file is read. A failure here leaves Refused false, because
    // the input was not at fault.
    if (!source.StartTransaction()) {
        result.Error = "The library could not be changed (it is busy or cannot be written). Nothing was changed.";
        return result;
    }
    // sqlite3_get_autocommit is zero only while a transaction is open, so ROLLBACK is sent only
    // when one is still pending.
    auto rollback = [&] {
        if (source.Handle() && !sqlite3_get_autocommit(source.Handle())) source.ExecuteSQL("ROLLBACK");
    };
    // The result is a fresh one, so the FailedFiles and Renamed gathered so far are dropped on
    // every abort.
    auto fail = [&](const std::string& why) {
        rollback();
        TTypeRenameResult failed;
        failed.Error = why;
        return failed;
    };
    try {
        // list owns every marker, and byFile and renamed hold raw pointers into it, so it must
        // outlive the saves below.
        auto list = LoadList(TCodeInfoObj::ClassRef, ExactTypeCondition(oldTypePath));
        // The checks a new marker gets, for the new type path in each file.
        for (int i = 0; i < list->Count(); ++i) {
            const auto* marker = list->ItemAs<TCodeInfoObj>(i);
            // Each marker is checked again with its own file, because a check made with a file can
            // refuse what passed without one. One refusal stops everything before any file is
            // read.
            const std::string newType = ReplaceText(marker->TypePath, oldTypePath, newTypePath);
            TCommandResult check = CheckMarkerTexts("x", newType, {}, marker->OwnerFile);
            if (!check.Ok()) {
                TTypeRenameResult refused = fail(check.Message + " Nothing was changed.");
                refused.Refused = true;
                return refused;
            }
        }
        // The markers of each file, in the order found.
        std::map<std::string, std::vector<TCodeInfoObj*>> byFile;
        std::vector<std::string> order;
        for (int i = 0; i < list->Count(); ++i) {
            auto* marker = list->ItemAs<TCodeInfoObj>(i);
            auto [it, added] = byFile.try_emplace(marker->OwnerFile);
            if (added) order.push_back(marker->OwnerFile);
            it->second.push_back(marker);
        }
        // The new type path as the marker's line reads it back ("_13_10",
        // a lone CR or LF): what the library stores, as a scan would.
        auto newTypeOf = [&](const TCodeInfoObj& marker) {
            std::unique_ptr<TCodeInfoObj> now = CloneMarker(marker);
            now->TypePath = ReplaceText(marker.TypePath, oldTypePath, newTypePath);
            TCodeInfoObj back;
            TTextSourceFileOperation::ReadMarkerLine(OperationForMarker(*now).ComposeMarkerLine(*now), back);
            return back.TypePath;
        };
        auto failFile = [&](const std::string& file) {
            if (std::find(result.FailedFiles.begin(), result.FailedFiles.end(), file) == result.FailedFiles.end())
                result.FailedFiles.push_back(file);
        };
        TFileSetWrite files;
        std::vector<TCodeInfoObj*> renamed;
        for (const std::string& file : order) {
            std::vector<TCodeInfoObj*>& markers = byFile[file];
            // A file that no longer exists cannot be rewritten, so its markers change in the
            // library only and count as renamed.
            if (!IsExistingFile(file)) {
                for (TCodeInfoObj* marker : markers) marker->TypePath = newTypeOf(*marker);
                renamed.insert(renamed.end(), markers.begin(), markers.end());
                continue;
            }
            try {
                TFileVersion version;
                // version records the file as it was read, so SwapIn can refuse a file changed
                // since.
                const std::string original = ReadFileBytes(file, &version);
                const TStringList before = SplitLines(original);
                // Each marker line of the file takes the first of the file's
                // markers it reads back to (twins in file order, whatever the
                // line's delimiters); a marker no line holds stays as it is.
                std::vector<TCodeInfoObj*> waiting = markers;
                std::vector<TCodeInfoObj*> inFile;
                TStringList lines;
                lines.reserve(before.size());
                for (const std::string& line : before) {
                    auto holder = waiting.end();
                    if (TTextSourceFileOperation::IsMarkerLine(line)) {
                        TCodeInfoObj read;
                        TTextSourceFileOperation::ReadMarkerLine(line, read);
                        // The first waiting marker with equal title, prefix, type and hint claims
                        // the line and leaves waiting. So two identical markers pair with two
                        // identical lines in file order, not both with the first.
                        holder = std::find_if(waiting.begin(), waiting.end(), [&](const TCodeInfoObj* m) {
                            return m->Title == read.Title && m->TitlePrefix == read.TitlePrefix &&
                                   m->TypePath == read.TypePath && m->Hint == read.Hint;
                        });
                    }
                    if (holder == waiting.end()) {
                        lines.push_back(line);
                        continue;
                    }
                    TCodeInfoObj* marker = *holder;
                    waiting.erase(holder);
                    const auto op = OperationForMarker(*marker);
                    std::unique_ptr<TCodeInfoObj> now = CloneMarker(*marker);
                    now->TypePath = newTypeOf(*marker);
                    // The marker's text takes the new type where it stands.
                    lines.push_back(op.LineWithValues(line, *now));
                    marker->TypePath = now->TypePath;
                    inFile.push_back(marker);
                }
                if (!waiting.empty()) failFile(file);  // changed outside: those rows keep what they say
                // When no marker line matched, there is nothing to write and no row to rename for
                // this file.
                if (inFile.empty()) continue;
                // Lines that stay as they were leave the file as it is (its
                // breaks included).
                if (lines != before) {
                    // The lines are rejoined with the file's own line break, and text equal to the
                    // bytes read is not queued.
                    std::string bytes = JoinLines(lines, LineBreakOf(original));
                    if (bytes != original) files.Add(file, std::move(bytes), version);
                }
                renamed.insert(renamed.end(), inFile.begin(), inFile.end());
            } catch (const EFileChanged& e) {
                // A file changed meanwhile aborts the whole rename. Any other file error only
                // marks this file, and the rename goes on.
                return fail(std::string(e.what()) + ".");
            } catch (const EFileError&) {
                failFile(file);  // the row keeps what the file still says
            }
        }
        // Rows are saved only after every file's text is prepared. A row that does not reach
        // dosSaved rolls back all the rows saved before it.
        for (TCodeInfoObj* marker : renamed) {
            marker->MarkModified();
            marker->Save();
            if (marker->State != dosSaved) return fail("The library could not be changed. Nothing was changed.");
        }
        // The table of types names the new type with the markers: the type
        // lists filled from it offer no type that no marker has any more.
        if (!renamed.empty() &&
            !source.ExecuteSQL(std::string("UPDATE ") + lib::kTypeTable + " SET " + lib::kTypePath + " = " +
                               QuotedStr(renamed.front()->TypePath) + " WHERE " + ExactTypeCondition(oldTypePath)))
            return fail("The library could not be changed. Nothing was changed.");
        // Files are swapped in after the rows are saved but before the commit, so a failed commit
        // can still put them back with Undo.
        try {
            files.SwapIn();
        } catch (const EFileError& e) {
            // When e.Changed is set, the message leaves out "Nothing was changed.". Each problem
            // the file set recorded follows on its own line.
            std::string why =
                e.Changed ? std::string(e.what()) + "." : std::string(e.what()) + ". Nothing was changed.";
            for (const auto& problem : files.Problems) why += "\n" + problem;
            return fail(why);
        }
        if (!source.Commit()) {
            files.Undo();
            std::string why = "The library could not be changed. Nothing was changed.";
            for (const auto& problem : files.Problems) why += "\n" + problem;
            TTypeRenameResult failed;
            failed.Error = why;
            return failed;
        }
        files.Finish();
        result.Renamed = static_cast<int>(renamed.size());
        try {
            // FollowTypeRename runs only after the commit, and an exception from it neither undoes
            // nor fails the rename.
            FollowTypeRename(oldTypePath, newTypePath);
        } catch (const std::exception&) {}  // (a settings file that cannot be written offers the old path)
    } catch (const EDatabaseError& e) {
        return fail(std::string(e.what()) + " Nothing was changed.");
    }
    return result;
}

}  // namespace pinlore
