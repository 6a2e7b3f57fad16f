#include "service/MarkerCommands.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <iterator>
#include <optional>

#include "library/AbsDataObjSource.h"
#include "library/SqlText.h"
#include "base/EditedText.h"
#include "base/FileIO.h"
#include "markers/FileTypes.h"
#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"
#include "base/IniFile.h"
#include "service/CustomTypes.h"
#include "service/LibraryQueries.h"
#include "service/MarkerLocator.h"
#include "service/PageFile.h"
#include "service/uPublicUnit.h"

namespace pinlore {

namespace {

constexpr const char* kLastTypePathSection = "LastTypePath";
constexpr const char* kNothingChanged = " Nothing was changed.";

TCommandResult Result(TCommandStatus status, std::string message = {}) { return {status, std::move(message)}; }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

TTextSourceFileOperation OperationForFile(const std::string& fileName) {
    return OperationForExt(AsciiUpperCase(ExtractFileExt(fileName)));
}

// A file a command may write: it exists, is a regular file and its owner may
// write it. The owner's write bit is looked at, not the right of the running
// user, so that a read-only file is refused for every user alike.
void CheckWritable(const std::string& fileName) {
    struct stat st {};
    if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0)
        throw EFileError(EFileError::CannotOpen, fileName, fileName.empty() ? ENOENT : errno);
    if (S_ISDIR(st.st_mode)) throw EFileError(EFileError::CannotOpen, fileName, EISDIR);
    if (!S_ISREG(st.st_mode)) throw EFileError(EFileError::CannotOpen, fileName, "Not a regular file");
    if ((st.st_mode & S_IWUSR) == 0) throw EFileError(EFileError::CannotCreate, fileName, EACCES);
}

// The text of a file as a command works on it: the text of its open page, or
// the file's own text, changed line by line where it stands (a large file is
// held once, not cut into lines; a line's break stays as it was).
struct TFileText {
    std::string FileName;
    std::string Original;   // the bytes on disk before the command
    std::string LineBreak;  // the file's own
    bool FromPage = false;
    std::string PageBytes;              // FromPage: the page's text
    std::optional<TEditedText> Edited;  // views PageBytes or Original
    // The library's read flag follows IsRead, as a page's save does; a
    // page's text is written with the read marker line first when IsRead.
    bool PageForm = false;
    bool IsRead = false;
    // The version the file must still be when it is written: as the command
    // read it, or as the page whose text it writes loaded it.
    TFileVersion Expected;
    // The version the command wrote, once it did.
    mutable std::optional<TFileVersion> Written;

    TFileText() = default;
    TFileText(const TFileText&) = delete;  // Edited points into the text
    TFileText& operator=(const TFileText&) = delete;

    int LineCount() const { return Edited->LineCount(); }

    // The first line for which found holds.
    bool FirstLine(const std::function<bool(std::string_view)>& found, int& index) const {
        return Edited->FindLine(found, index);
    }
    std::string_view LineAt(int index) const { return Edited->LineAt(index); }
    // The line of the marker (LocateMarkerLine), the line the library names
    // for it tried first.
    bool LocateMarker(const TCodeInfoObj& marker, int& index) const {
        // (A page's text lacks the file's read marker line: no hint there.)
        return LocateMarkerLine(*Edited, marker, FromPage ? -1 : marker.LineHint - 1, index);
    }
    // Changes the line at index as change changes a list of lines.
    // The change sees that one line only, in a page as on disk: a search
    // it makes cannot land on another line.
    void EditLine(int index, const std::function<void(TStringList&, int)>& change) {
        TStringList one{std::string(LineAt(index))};
        change(one, 0);
        Edited->Replace(index, std::move(one));
    }
    void InsertLine(int index, std::string line) { Edited->InsertBefore(index, std::move(line)); }
    // Cuts every comment holding the tag out of the lines that have one; a
    // line left with nothing but blanks and delimiters goes, code stays.
    // Whether anything changed.
    bool CutTag(const char* tag) {
        const TTextSourceFileOperation op = OperationForFile(FileName);
        auto holds = [&](std::string_view line) { return TTextSourceFileOperation::HasTagPair(tag, line); };
        const std::vector<int> found = Edited->LinesWhere(holds);
        for (int i : found) {
            auto rest = op.LineWithoutTag(Edited->LineAt(i), tag);
            Edited->Replace(i, rest ? TStringList{std::move(*rest)} : TStringList{});
        }
        return !found.empty();
    }
    // Whether the text reads as read: a page's flag, else the file's first
    // read marker line.
    bool ReadState() const {
        if (PageForm) return IsRead;
        int index = -1;
        return FirstLine([](std::string_view line) { return TTextSourceFileOperation::IsReadMarkerLine(line); },
                         index) &&
               TTextSourceFileOperation::ReadMarkerValue(LineAt(index));
    }
    // The new text as pieces (they point into the text and scratch). A
    // page's text is written as its save writes it.
    std::vector<std::string_view> Pieces(std::string& scratch) const {
        std::vector<std::string_view> pieces = Edited->Pieces(scratch);
        if (!FromPage) return pieces;
        Head_ = PageFileHead(FileName, pieces, IsRead, LineBreak);
        if (!Head_.empty()) pieces.insert(pieces.begin(), Head_);
        return pieces;
    }

private:
    mutable std::string Head_;  // of the pieces: what goes before a page's text
};

bool SameBytes(const std::vector<std::string_view>& pieces, std::string_view bytes) {
    std::size_t at = 0;
    for (std::string_view piece : pieces) {
        if (bytes.substr(at, piece.size()) != piece) return false;
        at += piece.size();
    }
    return at == bytes.size();
}

// Reads the text of the file as the views gave it (page) or as it is on
// disk. Raises EFileError for a file that cannot be read or written.
void LoadWorkText(const std::string& fileName, TWorkText page, TFileText& text) {
    CheckWritable(fileName);
    text.FileName = fileName;
    text.Original = ReadFileBytes(fileName, &text.Expected);
    text.LineBreak = LineBreakOf(text.Original);
    if (page.Source == TWorkText::FromPage) {
        const std::string_view inPlace = page.Text.empty() ? page.TextInPlace : std::string_view();
        text.PageBytes = std::move(page.Text);
        text.Edited.emplace(inPlace.empty() ? std::string_view(text.PageBytes) : inPlace);
        text.PageForm = true;
        text.IsRead = page.IsRead;
        text.FromPage = true;
        if (page.Version) text.Expected = *page.Version;
    } else {
        text.Edited.emplace(text.Original);
    }
}

TCommandResult FileFailure(const std::exception& e) {
    if (const auto* file = dynamic_cast<const EFileError*>(&e); file && file->Changed)
        return Result(TCommandStatus::Failed, std::string(e.what()) + ".");
    return Result(TCommandStatus::Failed, std::string(e.what()) + "." + kNothingChanged);
}

// Asks the views how the file's page stands: the result that ends the
// command when they abandon it.
std::optional<TCommandResult> AskViews(const std::string& fileName, TMarkerViews& views, TWorkText& page) {
    page = views.TextOfFile(fileName);
    if (page.Source == TWorkText::Abandon) return Result(TCommandStatus::Unchanged);
    return std::nullopt;
}

// Reads the text a command works on into text; the library's write lock is
// held by then, so no other Pinlore program writes the file meanwhile.
// Otherwise the failure that ends the command.
std::optional<TCommandResult> OpenWorkText(const std::string& fileName, const TWorkText& page, TFileText& text) {
    try {
        LoadWorkText(fileName, page, text);
    } catch (const EFileError& e) {
        return FileFailure(e);
    }
    return std::nullopt;
}

TCommandResult LibraryFailure() {
    return Result(TCommandStatus::Failed, std::string("The library could not be changed.") + kNothingChanged);
}

// The read flag of the file's library rows; false when a statement failed.
bool StoreReadFlag(const std::string& fileName, bool isRead) {
    auto files = LoadList(TFileInfoObj::ClassRef, FileCondition(lib::kFullPath, fileName));
    for (int i = 0; i < files->Count(); ++i) {
        auto* file = files->ItemAs<TFileInfoObj>(i);
        if (file->IsRead == isRead) continue;
        file->IsRead = isRead;
        file->MarkModified();
        file->Save();
        if (file->State != dosSaved) return false;
    }
    return true;
}

// The file's library row, added when the file has none (a file opened
// outside the search paths gets one, as its scan would give it); false when
// a statement failed.
bool EnsureFileRow(const std::string& fileName, bool isRead) {
    if (LoadList(TFileInfoObj::ClassRef, FileCondition(lib::kFullPath, fileName))->Count() > 0) return true;
    TFileInfoObj file("", &LibraryFactory());
    file.FullPath = fileName;
    file.IsRead = isRead;
    file.Save();
    return file.State == dosSaved;
}

// One transaction of the library; rolled back unless committed. It takes
// the library's write lock at once (waiting while another program writes),
// so a command takes it before it reads any file.
class TLibraryChange {
public:
    TLibraryChange() : Source_(LibrarySource()) { Open_ = Source_.StartTransaction(); }
    ~TLibraryChange() { Rollback(); }
    TLibraryChange(const TLibraryChange&) = delete;
    TLibraryChange& operator=(const TLibraryChange&) = delete;

    bool Started() const { return Open_; }
    bool Commit() {
        if (!Open_) return false;
        if (Source_.Commit()) {
            Open_ = false;
            return true;
        }
        Rollback();
        return false;
    }
    void Rollback() {
        // A failed statement may have ended the transaction already.
        if (Open_ && Source_.Handle() && !sqlite3_get_autocommit(Source_.Handle())) Source_.ExecuteSQL("ROLLBACK");
        Open_ = false;
    }

private:
    TABSDataObjSource& Source_;
    bool Open_ = false;
};

// Raised inside a command when its file changed between the read and the
// write: the command is run again on the file as it now is.
struct TFileChangedMeanwhile {
    EFileChanged Error;
};

// The library change, then the file, then the commit: whatever fails, the
// library and the file are left as they were. text may be null (the library
// only). The change returns false when a statement failed. The file is
// written only over the version that was read.
TCommandResult Store(TLibraryChange& change, const TFileText* text, const std::function<bool()>& libraryChange) {
    try {
        if (!libraryChange()) return LibraryFailure();
        if (text && text->PageForm && !StoreReadFlag(text->FileName, text->IsRead)) return LibraryFailure();
    } catch (const EDatabaseError&) {
        return LibraryFailure();
    }
    std::optional<TFileVersion> written;
    if (text) {
        std::string scratch;
        const std::vector<std::string_view> pieces = text->Pieces(scratch);
        if (!SameBytes(pieces, text->Original)) {
            try {
                written = WriteFilePieces(text->FileName, pieces, false, &text->Expected);
                text->Written = written;
            } catch (const EFileChanged& e) {
                change.Rollback();
                if (!text->FromPage) throw TFileChangedMeanwhile{e};
                return FileFailure(e);
            } catch (const EFileError& e) {
                return FileFailure(e);
            }
        }
    }
    if (!change.Commit()) {
        if (written) {
            try {
                WriteFileBytes(text->FileName, text->Original, false, &*written);
            } catch (const EFileError& e) {
                return Result(TCommandStatus::Failed,
                              "The library could not be changed, and the file could not be put back: " +
                                  std::string(e.what()) + ".");
            }
        }
        return LibraryFailure();
    }
    return Result(TCommandStatus::Done);
}

// Runs a command under the library's write lock; when its file changed
// between its read and its write (another program wrote it), once more on
// the file as it now is, then it gives up and says so.
TCommandResult Locked(const std::function<TCommandResult(TLibraryChange&)>& command) {
    for (int attempt = 0;; ++attempt) {
        TLibraryChange change;
        if (!change.Started()) return LibraryFailure();
        try {
            return command(change);
        } catch (const TFileChangedMeanwhile& changed) {
            if (attempt > 0) return FileFailure(changed.Error);
        }
    }
}

// Whether the library still holds the marker as the caller knows it, under
// its id: another program (a full reload) may have renumbered or changed the
// rows since the caller loaded them.
bool RowStillHolds(const TCodeInfoObj& marker) {
    auto rows = LoadList(TCodeInfoObj::ClassRef, std::string(lib::kMarkerId) + " = " + QuotedStr(marker.Id));
    if (rows->Count() != 1) return false;
    const TCodeInfoObj& row = *rows->ItemAs<TCodeInfoObj>(0);
    return SameMarker(row, marker) && row.TitlePrefix == marker.TitlePrefix;
}

TCommandResult VanishedResult(const TCodeInfoObj& marker) {
    return Result(TCommandStatus::Vanished, "The marker " + Quoted(marker.Title) + " of " + Quoted(marker.OwnerFile) +
                                                " is no longer in the library as it was listed (another program "
                                                "changed the library)." +
                                                kNothingChanged);
}

// Says where the line was looked for: the text of the file's open page, or
// the file as it now is on disk.
TCommandResult NotInFileResult(const TCodeInfoObj& marker, const TFileText& text) {
    const std::string where =
        text.FromPage ? " is no longer in the page of " + Quoted(marker.OwnerFile) + " (its line was edited there)."
                      : " is no longer in the file " + Quoted(marker.OwnerFile) +
                            " (the file changed since the library read it).";
    return Result(TCommandStatus::NotInFile, "The marker " + Quoted(marker.Title) + where + kNothingChanged);
}

// A title typed with a leading favourite mark is a favourite: the library and
// the file would read it back as one.
void NormaliseValues(TCodeInfoObj& marker) {
    // An empty title or type is refused by the checks, not read back.
    const bool anyTitle = !marker.Title.empty() || !marker.TitlePrefix.empty();
    if (marker.TitlePrefix.empty()) marker.SplitTitlePrefix();
    if (!marker.TypePath.empty()) marker.TypePath = WithTrailingBackslash(marker.TypePath);
    // The values as the marker line reads them back (a lone CR or LF, the
    // text "_13_10", a title that is only the favourite mark): the library
    // stores what a scan of the file would store, and the clash check
    // compares those.
    if (!anyTitle || marker.TypePath.empty()) return;
    TCodeInfoObj back;
    TTextSourceFileOperation::ReadMarkerLine(OperationForMarker(marker).ComposeMarkerLine(marker), back);
    marker.Title = back.Title;
    marker.TypePath = back.TypePath;
    marker.Hint = back.Hint;
    marker.TitlePrefix = back.TitlePrefix;
}

bool PrepareStored(TCodeInfoObj& marker) {
    if (marker.Id.empty()) return false;
    if (!marker.Factory) marker.Factory = &LibraryFactory();
    return true;
}

// Whether another marker of the file (not the row exceptId) has the same
// title, favourite or not, type path and hint. The library's rule compares
// the stored titles with and without the favourite mark, which would take a
// favourite "x" (stored "-x") for a marker titled "-x", and a marker that
// only gains the mark for a clash with itself.
bool OtherMarkerExists(const TCodeInfoObj& marker, const std::string& exceptId = {}) {
    if (!MarkerExists(marker)) return false;
    auto rows = LoadList(TCodeInfoObj::ClassRef, FileCondition(lib::kOwnerFile, marker.OwnerFile));
    for (int i = 0; i < rows->Count(); ++i) {
        const TCodeInfoObj& row = *rows->ItemAs<TCodeInfoObj>(i);
        if ((exceptId.empty() || row.Id != exceptId) && row.Title == marker.Title && row.TypePath == marker.TypePath &&
            row.Hint == marker.Hint)
            return true;
    }
    return false;
}

// Writes now's title, type path, hint and favourite mark into the marker, its
// library row and its file's marker line.
TCommandResult ApplyChange(TCodeInfoObj& marker, const TCodeInfoObj& now, TMarkerViews& views, bool checkClash) {
    if (!PrepareStored(marker)) return LibraryFailure();
    TWorkText page;
    if (auto end = AskViews(marker.OwnerFile, views, page)) return *end;
    const TCodeInfoObj before = marker;
    TCommandResult result = Locked([&](TLibraryChange& change) {
        marker = before;
        if (!RowStillHolds(marker)) return VanishedResult(marker);
        if (checkClash && OtherMarkerExists(now, marker.Id)) return Result(TCommandStatus::Clash, kClashMessage);
        TFileText text;
        if (auto end = OpenWorkText(marker.OwnerFile, page, text)) return *end;
        const auto op = OperationForMarker(marker);
        int index = -1;
        if (!text.LocateMarker(marker, index)) return NotInFileResult(marker, text);
        // The marker's text takes the new values where it stands: code beside
        // it and the line's own delimiters stay as they are.
        text.EditLine(index, [&](TStringList& lines, int at) {
            std::string& line = lines[static_cast<std::size_t>(at)];
            line = op.LineWithValues(line, now);
        });

        marker.Title = now.Title;
        marker.TypePath = now.TypePath;
        marker.Hint = now.Hint;
        marker.TitlePrefix = now.TitlePrefix;
        marker.State = dosModified;
        return Store(change, &text, [&] {
            marker.Save();
            return marker.State == dosSaved;
        });
    });
    if (!result.Ok()) {
        marker = before;
        return result;
    }
    views.FileWritten(marker.OwnerFile);
    views.MarkerChanged(marker);
    return result;
}

// The checks shared by Rename and Properties, then the change.
TCommandResult ChangeChecked(TCodeInfoObj& marker, TCodeInfoObj now, TMarkerViews& views) {
    // The values as typed: read back first, a value holding a tag text would
    // have lost it (and the values after it) already.
    TCommandResult check = CheckMarkerTexts(now.Title, now.TypePath, now.Hint, marker.OwnerFile, &marker.TypePath);
    if (!check.Ok()) return check;
    NormaliseValues(now);
    if (SameMarker(now, marker) && now.TitlePrefix == marker.TitlePrefix) return Result(TCommandStatus::Unchanged);
    if (OtherMarkerExists(now, marker.Id)) return Result(TCommandStatus::Clash, kClashMessage);
    return ApplyChange(marker, now, views, true);
}

}  // namespace

std::string WithTrailingBackslash(const std::string& typePath) {
    return (!typePath.empty() && typePath.back() == '\\') ? typePath : typePath + "\\";
}

std::string TypePathAsRead(const std::string& typePath) {
    return TTextSourceFileOperation::UnescapeValue(
        TTextSourceFileOperation::EscapeValue(WithTrailingBackslash(typePath)));
}

TCommandResult CheckMarkerTexts(const std::string& title, const std::string& typePath, const std::string& hint,
                                const std::string& fileName, const std::string* keptTypePath) {
    if (title.empty()) return Result(TCommandStatus::Refused, kEmptyTitleMessage);
    if (typePath.empty()) return Result(TCommandStatus::Refused, kEmptyTypeMessage);

    const std::string finish = fileName.empty() ? std::string() : OperationForFile(fileName).CommentFinish;
    const std::pair<const char*, const std::string*> fields[] = {
        {"Title", &title}, {"Type", &typePath}, {"Hint", &hint}};
    for (const auto& [name, value] : fields) {
        for (const char* tag : {kMarkerTag, kTitleTag, kTypeTag, kHintTag, kReadTag}) {
            for (const std::string& text :
                 {TTextSourceFileOperation::OpenTag(tag), TTextSourceFileOperation::CloseTag(tag)}) {
                if (value->find(text) != std::string::npos)
                    return Result(TCommandStatus::Refused, std::string("The ") + name + " of Marker must not contain " +
                                                               Quoted(text) + ": it is a tag of the marker line.");
            }
        }
        if (!finish.empty() && value->find(finish) != std::string::npos)
            return Result(TCommandStatus::Refused, std::string("The ") + name + " of Marker must not contain " +
                                                       Quoted(finish) + ": it would end the marker's comment in " +
                                                       "this file.");
    }
    const std::string path = TypePathAsRead(typePath);
    if (keptTypePath && path == *keptTypePath) return Result(TCommandStatus::Done);
    if (path.front() == '\\' || path.find("\\\\") != std::string::npos)
        return Result(TCommandStatus::Refused, "The Type of Marker " + Quoted(typePath) +
                                                   " names a type without a name: a type path is a list of names, "
                                                   "each followed by one \"\\\" (as in \"Parsing\\Lexer\\\").");
    return Result(TCommandStatus::Done);
}

std::string OfferedTypePath(const std::string& fileName) {
    std::string typeName = FileTypeOfExt(Settings(), ExtractFileExt(fileName));
    return Settings().ReadString(kLastTypePathSection, typeName, typeName);
}

std::string RenamedTypePath(std::string_view path, std::string_view oldTypePath, std::string_view newTypePath) {
    const bool closed = !path.empty() && path.back() == '\\';
    const std::string full = closed ? std::string(path) : std::string(path) + '\\';
    if (oldTypePath.empty() || full.size() < oldTypePath.size() ||
        !SameText(std::string_view(full).substr(0, oldTypePath.size()), oldTypePath))
        return std::string(path);
    std::string renamed = std::string(newTypePath) + full.substr(oldTypePath.size());
    if (!closed && !renamed.empty() && renamed.back() == '\\') renamed.pop_back();
    return renamed;
}

void FollowTypeRename(const std::string& oldTypePath, const std::string& newTypePath) {
    TIniFile& ini = Settings();
    for (const std::string& typeName : ini.ReadSection(kLastTypePathSection)) {
        const std::string now = ini.ReadString(kLastTypePathSection, typeName, "");
        const std::string renamed = RenamedTypePath(now, oldTypePath, newTypePath);
        if (renamed != now) ini.WriteString(kLastTypePathSection, typeName, renamed);
    }
    // The custom types too: the old name would come back in the type lists.
    std::vector<std::string> custom = LoadCustomTypes();
    bool changed = false;
    for (std::string& line : custom) {
        std::string renamed = RenamedTypePath(line, oldTypePath, newTypePath);
        if (renamed != line) {
            line = std::move(renamed);
            changed = true;
        }
    }
    if (changed) SaveCustomTypeList(custom);
}

TCommandResult NewMarker(TCodeInfoObj& marker, int lineIndex, TMarkerViews& views) {
    TCommandResult check = CheckMarkerTexts(marker.Title, marker.TypePath, marker.Hint, marker.OwnerFile);
    if (!check.Ok()) return check;
    NormaliseValues(marker);
    marker.FileExt = ExtractFileExt(marker.OwnerFile);
    marker.Id.clear();
    marker.State = dosNew;
    if (!marker.Factory) marker.Factory = &LibraryFactory();
    if (OtherMarkerExists(marker)) return Result(TCommandStatus::Clash, kClashMessage);

    TWorkText page;
    if (auto end = AskViews(marker.OwnerFile, views, page)) return *end;
    // Kept past the change: a page whose text was written takes it from here.
    std::optional<TFileText> kept;
    TCommandResult result = Locked([&](TLibraryChange& change) {
        marker.Id.clear();
        marker.State = dosNew;
        // Another program may have added the same marker meanwhile.
        if (OtherMarkerExists(marker)) return Result(TCommandStatus::Clash, kClashMessage);
        TFileText& text = kept.emplace();
        if (auto end = OpenWorkText(marker.OwnerFile, page, text)) return *end;
        const int count = text.LineCount();
        if (lineIndex < 0 || lineIndex > count)
            return Result(TCommandStatus::Refused, "Line " + std::to_string(lineIndex + 1) + " is not in the file " +
                                                       Quoted(marker.OwnerFile) + ", which has " +
                                                       std::to_string(count) + " lines.");
        text.InsertLine(lineIndex, OperationForMarker(marker).ComposeMarkerLine(marker));
        return Store(change, &text, [&] {
            marker.Save();
            return marker.State == dosSaved && EnsureFileRow(marker.OwnerFile, text.ReadState());
        });
    });
    if (!result.Ok()) {
        marker.Id.clear();
        marker.State = dosNew;
        return result;
    }
    try {
        std::string typeName = FileTypeOfExt(Settings(), marker.FileExt);
        Settings().WriteString(kLastTypePathSection, typeName, marker.TypePath);
    } catch (const std::exception& e) {
        // The marker is in place; only the offer for the next one is lost.
        result.Message = e.what();
    }
    if (kept && kept->FromPage && kept->Written) {
        std::string scratch;
        views.PageTextWritten(marker.OwnerFile, kept->Edited->Pieces(scratch), *kept->Written);
    } else {
        views.FileWritten(marker.OwnerFile);
    }
    views.MarkerAdded(marker);
    return result;
}

TCommandResult RenameMarker(TCodeInfoObj& marker, const std::string& newTitle, TMarkerViews& views) {
    if (newTitle.empty()) return Result(TCommandStatus::Refused, kEmptyTitleMessage);
    TCodeInfoObj now = marker;
    now.Title = newTitle;
    return ChangeChecked(marker, now, views);
}

TCommandResult ChangeMarkerProperties(TCodeInfoObj& marker, const TCodeInfoObj& edited, TMarkerViews& views) {
    // (A favourite's mark is no title: the line would read back "Unname".)
    if (edited.Title.empty()) return Result(TCommandStatus::Refused, kEmptyTitleMessage);
    TCodeInfoObj now = marker;
    now.Title = edited.Title;
    now.TypePath = edited.TypePath;
    now.Hint = edited.Hint;
    return ChangeChecked(marker, now, views);
}

TCommandResult SetFavourite(TCodeInfoObj& marker, bool favourite, TMarkerViews& views) {
    if (marker.IsFavourite() == favourite) return Result(TCommandStatus::Unchanged);
    // Without its mark such a title would still read back as a favourite.
    if (!favourite && marker.Title.rfind(kFavouritePrefix, 0) == 0)
        return Result(TCommandStatus::Refused,
                      "The title " + Quoted(marker.Title) + " begins with " + Quoted(kFavouritePrefix) +
                          ", which marks a favourite in the file: rename the marker first." + kNothingChanged);
    TCodeInfoObj now = marker;
    now.TitlePrefix = favourite ? kFavouritePrefix : "";
    return ApplyChange(marker, now, views, false);
}

TCommandResult RemoveMarker(const TCodeInfoObj& marker, bool fromFile, TMarkerViews& views) {
    TCodeInfoObj row = marker;
    if (!PrepareStored(row)) return LibraryFailure();
    auto deleteRow = [&] { return row.Delete(); };
    TWorkText page;
    if (fromFile)
        if (auto end = AskViews(marker.OwnerFile, views, page)) return *end;
    bool found = false;
    // A marker that stood after the removed one on its line: the line now
    // reads as that one, and the library takes it as a scan would.
    std::optional<TCodeInfoObj> surfaced;
    TCommandResult result = Locked([&](TLibraryChange& change) {
        surfaced.reset();
        if (!RowStillHolds(row)) return VanishedResult(marker);
        if (!fromFile) return Store(change, nullptr, deleteRow);
        TFileText text;
        if (auto end = OpenWorkText(marker.OwnerFile, page, text)) return *end;
        const auto op = OperationForMarker(marker);
        const std::string line = op.ComposeMarkerLine(marker);
        int index = -1;
        found = text.LocateMarker(marker, index);
        if (found) {
            text.EditLine(index, [&](TStringList& lines, int at) {
                std::string& here = lines[static_cast<std::size_t>(at)];
                // The line holds another marker after this one: exactly this
                // one's comment goes, the other stays as it is written.
                if (const auto span = TTextSourceFileOperation::TagSpan(here, kMarkerTag);
                    span && LineHoldsMarker(here, marker) &&
                    TTextSourceFileOperation::IsMarkerLine(std::string_view(here).substr(span->first + span->second))) {
                    std::string rest = op.LineWithoutTag(here, kMarkerTag, true).value_or(std::string());
                    TCodeInfoObj next("", &LibraryFactory());
                    if (auto listed = op.ListedLine(rest, next)) {
                        here = std::move(*listed);
                        next.OwnerFile = marker.OwnerFile;
                        next.FileExt = ExtractFileExt(marker.OwnerFile);
                        surfaced.emplace(std::move(next));
                        return;
                    }
                }
                if (SameText(here, line)) {
                    lines.erase(lines.begin() + at);
                    return;
                }
                if (ContainsText(line, here)) {
                    here = op.WithoutMarkerText(here, line);
                    return;
                }
                // Other delimiters than its type's: the marker's comment
                // goes, code beside it stays.
                if (auto rest = op.LineWithoutTag(here, kMarkerTag, true))
                    here = std::move(*rest);
                else
                    lines.erase(lines.begin() + at);
            });
        }
        return Store(change, found ? &text : nullptr, [&] {
            if (!deleteRow()) return false;
            if (!surfaced) return true;
            surfaced->Id.clear();
            surfaced->State = dosNew;
            surfaced->Save();
            return surfaced->State == dosSaved;
        });
    });
    if (!result.Ok()) return result;
    if (found) {
        views.FileWritten(marker.OwnerFile);
        if (surfaced) views.MarkerAdded(*surfaced);
    } else if (fromFile) {
        result.Message = "The marker " + Quoted(marker.Title) + " was no longer in the file " +
                         Quoted(marker.OwnerFile) + "; it left the library, the file was not changed.";
    }
    views.MarkerRemoved(marker);
    return result;
}

TCommandResult SetReadMarker(const std::string& fileName, bool isRead, TMarkerViews& views) {
    TWorkText page;
    if (auto end = AskViews(fileName, views, page)) return *end;
    TCommandResult result = Locked([&](TLibraryChange& change) {
        TFileText text;
        if (auto end = OpenWorkText(fileName, page, text)) return *end;
        // Every read marker goes (the code beside one stays; a page's too,
        // which shows all but the first as text), then one comes first when
        // the file is read: no other can contradict it.
        text.CutTag(kReadTag);
        if (!text.PageForm) {
            if (isRead) text.InsertLine(0, OperationForFile(fileName).ComposeReadMarkerLine());
            text.PageForm = true;
        }
        text.IsRead = isRead;
        return Store(change, &text, [] { return true; });
    });
    if (!result.Ok()) return result;
    views.FileWritten(fileName);
    views.ReadStateChanged(fileName, isRead);
    return result;
}

TCommandResult RemoveAllMarkers(const std::string& fileName, TMarkerViews& views) {
    TWorkText page;
    if (auto end = AskViews(fileName, views, page)) return *end;
    bool linesGone = false;
    TCommandResult result = Locked([&](TLibraryChange& change) {
        TFileText text;
        if (auto end = OpenWorkText(fileName, page, text)) return *end;
        linesGone = text.CutTag(kMarkerTag);
        const int stored = LoadList(TCodeInfoObj::ClassRef, FileCondition(lib::kOwnerFile, fileName))->Count();
        if (!linesGone && stored == 0)
            return Result(TCommandStatus::NotInFile,
                          "The file " + Quoted(fileName) + " has no markers." + kNothingChanged);
        return Store(change, linesGone ? &text : nullptr, [&] { return DeleteMarkersOfFile(fileName); });
    });
    if (!result.Ok()) return result;
    if (linesGone)
        views.FileWritten(fileName);
    else
        result.Message = "The file " + Quoted(fileName) +
                         " holds no marker line any more (it changed since the library read it); its markers left the "
                         "library, the file was not changed.";
    views.MarkersOfFileRemoved(fileName);
    return result;
}

}  // namespace pinlore
