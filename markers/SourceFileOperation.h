#pragma once
// Marker lines in source files: the codec that composes and reads them.
//
// A marker is one comment line of a fixed syntax:
//   CommentStart<-M-><-C->title</-C-><-T->type\path\</-T-><-H->hint</-H-></-M->CommentFinish
// and a file the user has worked through carries the read marker line
//   CommentStart<-R->True</-R->CommentFinish
// The delimiters come from the file type of the file at hand.
//
// On top of the codec sit the operations on a file's lines (find, insert,
// remove, replace a marker line; list a file's markers and bring its marker
// lines into canonical form) and the file-level operations, which look up the
// delimiters of a file by its extension and use the program's one shared
// operation object.
//
// Files are read as bytes and cut into lines at CR LF, lone CR and lone LF.
// A file is written with its own first line break after every line (LF when
// it had none), through WriteFileBytes (FileIO.h); errors raise EFileError.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileIO.h"
#include "base/StringOps.h"
#include "markers/MarkerValues.h"

namespace pinlore {

class TIniFile;

// Tag names; the opening form is "<" + tag + ">", the closing one "</" + tag + ">".
inline constexpr const char* kMarkerTag = "-M-";
inline constexpr const char* kTitleTag = "-C-";
inline constexpr const char* kTypeTag = "-T-";
inline constexpr const char* kHintTag = "-H-";
inline constexpr const char* kReadTag = "-R-";

// A line break inside a value is written as this text so that the marker stays
// on one line.
inline constexpr const char* kLineBreakEscape = "_13_10";
// Type of a marker whose line names none (read back with a trailing backslash).
inline constexpr const char* kUndefinedType = "UnDefine";
// Title of a marker whose line carries an empty one.
inline constexpr const char* kUnnamedTitle = "Unname";
// First character of a favourite's title text.
inline constexpr const char* kFavouritePrefix = "-";

// Where the read marker line of a file stands.
struct TReadMarkerInfo {
    bool Found = false;   // a read marker line exists
    bool IsRead = false;  // its value says true
    int LineIndex = -1;   // 0-based index of that line; -1 when none
};

class TTextSourceFileOperation {
public:
    std::string CommentStart;   // '{', '//', or empty
    std::string CommentFinish;  // '}', or empty for line comments

    // --- tags (no delimiters involved) ---
    static std::string OpenTag(std::string_view tag);
    static std::string CloseTag(std::string_view tag);
    static std::string WrapTag(std::string_view tag, std::string_view value);
    // The text between the first opening text and the first closing text after
    // it; nullopt when either is missing.
    static std::optional<std::string> ExtractBetween(std::string_view text, std::string_view opening,
                                                     std::string_view closing);
    // The value of the first occurrence of the tag; empty when there is none.
    static std::string ExtractTagValue(std::string_view tag, std::string_view text);
    // The line holds the opening tag and, from there on, the closing tag.
    // Matching is exact; delimiters and code around the tags do not matter.
    static bool HasTagPair(std::string_view tag, std::string_view line);
    static bool IsMarkerLine(std::string_view line);
    static bool IsReadMarkerLine(std::string_view line);
    // True when the read marker's value, trimmed, is "true" in any letter case.
    static bool ReadMarkerValue(std::string_view line);

    // --- escape of line breaks in values ---
    // CR LF becomes "_13_10"; so does a lone CR or a lone LF, which would
    // otherwise split the marker line (it reads back as CR LF).
    static std::string EscapeValue(std::string_view value);
    // Every "_13_10" becomes CR LF.
    static std::string UnescapeValue(std::string_view value);

    // --- lines with this object's delimiters ---
    std::string WrapComment(std::string_view text) const;
    // The canonical marker line of the record; nothing trimmed, no defaults.
    std::string ComposeMarkerLine(const TMarkerValues& record) const;
    std::string ComposeReadMarkerLine() const;
    // The read marker line saying the file is not read.
    std::string ComposeUnreadMarkerLine() const;

    // Sets Title, TypePath and Hint from a marker body (the text between
    // <-M-> and </-M->) and moves a favourite mark into TitlePrefix. Missing
    // tags give empty values.
    static void ParseMarkerBody(std::string_view body, TMarkerValues& record);
    // The canonical reading of a marker line: its body parsed, an empty type
    // read as "UnDefine\", a trailing backslash added to the type when missing,
    // an empty title read as "Unname". Returns the body.
    static std::string ReadMarkerLine(std::string_view line, TMarkerValues& record);

    // --- lines of a file ---
    // The file's lines; lineBreak, when given, receives the break the file is
    // to be written with. Raises EFileError.
    static TStringList LoadTextFile(const std::string& fileName, std::string* lineBreak = nullptr);
    // Every line followed by lineBreak. Raises EFileError; the file stays as it was.
    static void SaveTextFile(const std::string& fileName, const TStringList& lines, std::string_view lineBreak);

    // The first read marker line.
    static TReadMarkerInfo FindReadMarker(const TStringList& lines);
    // Index of the first line containing text, ignoring ASCII letter case;
    // false when none does or text is empty.
    static bool FindMarkerLine(std::string_view text, const TStringList& lines, int& index);
    // Deletes the line at index when it equals text (ignoring letter case);
    // otherwise cuts every occurrence of text out of it. An index outside the
    // list raises std::out_of_range.
    static void RemoveMarkerText(std::string_view text, TStringList& lines, int index);
    // Inserts the record's marker line at index (0..size).
    void InsertMarker(const TMarkerValues& record, TStringList& lines, int index) const;
    // Removes the record's marker line, found by its canonical text.
    void RemoveMarker(const TMarkerValues& record, TStringList& lines) const;
    // The old record's marker, found by its canonical text, takes the new
    // record's values where it stands.
    void ReplaceMarker(const TMarkerValues& oldRecord, const TMarkerValues& newRecord, TStringList& lines) const;
    // Deletes every marker line, code on it included.
    static void RemoveAllMarkerLines(TStringList& lines);
    // The line with every comment holding the tag pair cut out (the tags,
    // what lies between them, and this type's comment delimiters around
    // them); nullopt when nothing but blanks and delimiters would be left,
    // so the line goes. Code on the line stays.
    // With firstOnly, only the first such comment goes. A comment start
    // that another comment follows right after the tags (blanks between)
    // goes too: that comment has a start of its own.
    std::optional<std::string> LineWithoutTag(std::string_view line, std::string_view tag,
                                              bool firstOnly = false) const;
    // The line with every occurrence of a marker line's text (ignoring
    // letter case) cut out, as RemoveMarkerText cuts it; where this type's
    // comments end with the line and text follows the marker, the comment
    // start stays before that text, so that it stays a comment.
    std::string WithoutMarkerText(std::string_view line, std::string_view text) const;
    // The line as a listing of its file leaves it: its (first) marker in
    // canonical form where the listing would rewrite it, else the line as it
    // is; record receives that marker's values as the listing reads them.
    // nullopt when the line holds no marker.
    std::optional<std::string> ListedLine(std::string_view line, TMarkerValues& record) const;
    // Offset and length of the first open tag to its close tag, both included.
    static std::optional<std::pair<std::size_t, std::size_t>> TagSpan(std::string_view line, std::string_view tag);
    // The line with its (first) marker holding the record's values: only the
    // text from "<-M->" to "</-M->" changes; the comment's delimiters, code
    // and text around it stay where they are. The line as it is without one.
    std::string LineWithValues(std::string_view line, const TMarkerValues& record) const;
    // Line in which text first occurs in the lines joined with CR LF (exact
    // match); -1 when the lines are empty, text is empty or not found.
    static int LineIndexOfText(const TStringList& lines, std::string_view text);

    // The markers of a file in line order, OwnerFile as passed in and FileExt the file's extension. isRead receives
    // the file's read marker. Marker lines not in canonical form are brought
    // into it and the file is then written back; a file whose marker lines
    // are all canonical is never written. A line whose canonical form would
    // not read back to the same values (a value holding tag texts) stays as
    // it stands, so a second listing never changes what the first wrote. An
    // empty name or a missing file gives an empty list; an unreadable file
    // raises EFileError, and so does an unwritable one unless the options
    // take the failed rewrite.
    struct TListOptions {
        // A file that is rewritten gets the owner's write bit, so a
        // read-only one is normalised too (WriteFileBytes' makeWritable).
        // A file that is not rewritten keeps its permissions.
        bool MakeWritable = false;
        // When set, a rewrite that fails is stored here (reset otherwise)
        // instead of raised: the file stays as it was and the markers come
        // back as the file holds them.
        std::optional<EFileError>* RewriteError = nullptr;
        // When set, a rewrite is only prepared (PrepareFileWrite) and handed
        // here, for the caller to commit with others in a TWriteBatch.
        TPendingWrite* Deferred = nullptr;
        // When set, receives the stamp of the file as read (unsure after a
        // rewrite done at once; a deferred rewrite's stamp is its commit's).
        TFileStamp* Stamp = nullptr;
        // When set, receives whether the file was rewritten (or its rewrite
        // prepared).
        bool* Rewritten = nullptr;
        // When set, the file is opened as Name relative to the open
        // directory DirFd (the caller holds it open); fileName names it.
        int DirFd = -1;
        const char* Name = nullptr;
        // The file is only read, never rewritten: an editor holds it open,
        // and a write behind it would stop its next save.
        bool LeaveText = false;
    };
    std::vector<TMarkerValues> ListMarkers(const std::string& fileName, bool& isRead) const;
    std::vector<TMarkerValues> ListMarkers(const std::string& fileName, bool& isRead,
                                           const TListOptions& options) const;

private:
    // The line with its (first) marker in canonical form, as a listing
    // writes it; nullopt when the listing leaves the line as it is. record
    // holds the marker's values as read.
    std::optional<std::string> RewrittenMarkerLine(std::string_view line, const TMarkerValues& record) const;
    // The line with the stored form of its marker replaced by the fresh one;
    // nullopt when that changes nothing or would not be a fixed point.
    std::optional<std::string> NormalisedLine(std::string_view line, const TMarkerValues& record,
                                              const std::string& fresh, std::string_view stored) const;
    // line == WrapComment(WrapTag("-M-", body)), byte for byte.
    bool IsStoredForm(std::string_view line, std::string_view body) const;
};

// --- the file-level operations ---
//
// The settings whose [FileType] section gives the delimiters. The service
// layer sets them at start-up and clears them at shut-down; without settings
// every file is of type "UnDefine" and gets no delimiters.
void SetFileTypeSettings(const TIniFile* settings);
const TIniFile* FileTypeSettings();

// While one exists, the settings file is looked at once, at the first lookup
// inside the hold, and its file types are kept until the hold ends: a scan of
// thousands of files reads the settings once instead of once a file.
class TFileTypeSettingsHold {
public:
    TFileTypeSettingsHold();
    ~TFileTypeSettingsHold();
    TFileTypeSettingsHold(const TFileTypeSettingsHold&) = delete;
    TFileTypeSettingsHold& operator=(const TFileTypeSettingsHold&) = delete;
};

// An operation with the delimiters of the extension's file type; a value of
// its own, which later lookups leave as it is.
TTextSourceFileOperation OperationForExt(std::string_view ext);
// ... of the record's OwnerFile.
TTextSourceFileOperation OperationForMarker(const TMarkerValues& record);
// The markers of the file, listed with the delimiters of its extension.
std::vector<TMarkerValues> ListMarkerValuesOfFile(const std::string& fileName, bool& isRead,
                                                  const TTextSourceFileOperation::TListOptions& options = {});
std::string ComposeMarkerLineFor(const TMarkerValues& record);
// Load OwnerFile, remove / replace the marker line, write the file back.
// A marker line that is not found leaves the file untouched. Raise
// EFileError; nothing is written when the file cannot be read.
void RemoveMarkerFromFile(const TMarkerValues& record);
void ReplaceMarkerInFile(const TMarkerValues& oldRecord, const TMarkerValues& newRecord);

}  // namespace pinlore
