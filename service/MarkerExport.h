#pragma once
// Markers written out for other programs: a JSON array of objects, JSON lines
// (one object a line), CSV (RFC 4180: CR LF line ends, a header row, fields
// quoted when they hold a comma, a quote or a line break, quotes doubled) and
// a Markdown table a type.
//
// Texts are kept as bytes everywhere but in JSON, which must be UTF-8: there
// a byte that does not belong to a valid UTF-8 sequence becomes U+FFFD, and
// a text holding one comes with its bytes in base64 as well ("file_base64",
// "title_base64", "type_base64", "hint_base64").
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pinlore {

// One marker as exported.
struct TMarkerRecord {
    std::string File;
    int Line = 0;       // 1-based line in the file on disk; 0 when it is not found there
    std::string Title;  // without the favourite mark
    std::string Type;   // the type path
    std::string Hint;
    bool Favourite = false;
    bool FileRead = false;  // the file's read marker says true
    bool operator==(const TMarkerRecord&) const = default;
};

class TCodeInfoObj;

// The markers the library condition chooses (all when it is empty), by file,
// line and library order, with the line on disk (0 when not found) and the
// read flag of each file's library row. Each file is read once, and its
// markers are handed to each as soon as it is; the library is read as a
// stream. Returns how many were handed on.
std::size_t ForEachMarkerRecord(const std::string& condition, const std::function<void(const TMarkerRecord&)>& each);

// The records of library markers (the rows of a marker list, or a query's),
// in their order; lineOf gives each marker's line on disk (0: not found), and
// each file's read flag comes from its library row. Needs the data module.
std::vector<TMarkerRecord> MarkerRecordsOf(const std::vector<const TCodeInfoObj*>& markers,
                                           const std::function<int(const TCodeInfoObj&)>& lineOf);

enum class TExportFormat { Json, JsonLines, Csv, Markdown };

// "json", "jsonl", "csv", "markdown" (or "md"), in any letter case.
std::optional<TExportFormat> ExportFormatByName(std::string_view name);
// By a file name's extension: .json, .jsonl (.ndjson), .csv, .md (.markdown).
std::optional<TExportFormat> ExportFormatOfFileName(std::string_view fileName);

// The whole text of the records in the format, ended by a line break.
std::string ExportMarkers(const std::vector<TMarkerRecord>& records, TExportFormat format);

// The same text written record by record, so that a long list need not be
// held whole: JSON, JSON lines and CSV go out as the records come; Markdown,
// a table a type, keeps its rows until Finish in a temporary database on
// disk (a small cache of it in memory), which gives them back by type.
// Raises EDatabaseError when that database cannot be made or written.
class TMarkerExportWriter {
public:
    // rawCsv: CSV cells are written as they are, also those a spreadsheet
    // would take for a formula.
    TMarkerExportWriter(std::ostream& out, TExportFormat format, bool rawCsv = false);
    ~TMarkerExportWriter();
    TMarkerExportWriter(const TMarkerExportWriter&) = delete;
    TMarkerExportWriter& operator=(const TMarkerExportWriter&) = delete;
    void Add(const TMarkerRecord& record);
    // Ends the text; no record may follow.
    void Finish();
    std::size_t Count() const { return Count_; }

private:
    std::ostream& Out_;
    TExportFormat Format_;
    bool RawCsv_ = false;
    std::size_t Count_ = 0;
    class TMarkdownRows;
    std::unique_ptr<TMarkdownRows> Markdown_;
};

// A JSON string literal of the text (quotes included). Bytes that are not
// UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);
// The JSON member "key":"text" for a path or a marker's value; when the
// text's bytes are not all UTF-8 it is followed by "key_base64" holding them
// in base64 (RFC 4648), so that a reader gets the exact name a file system
// gave, or the exact value a marker line holds.
std::string JsonPathMembers(std::string_view key, std::string_view path);
// An item of a JSON list of texts: its string literal, or, when its bytes are
// not all UTF-8, the object {JsonPathMembers(key, text)}.
std::string JsonListItem(std::string_view key, std::string_view text);
// One CSV field, quoted when needed. Unless raw, a text a spreadsheet would
// run as a formula (it begins with "=", "+", "-", "@", a tab or a CR) gets a
// leading "'", as spreadsheet programs' own CSV writers do.
std::string CsvField(std::string_view text, bool raw = false);

}  // namespace pinlore
