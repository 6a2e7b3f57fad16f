/*
 * Writes the command-line listings and exports of markers and files as plain lines, NUL-ended
 * records or JSON. Listings go straight to the given stream, and records that hold line breaks are
 * flattened so each takes one line. RunExport picks an export format from the options or from the
 * output file's name, checks which options may go together, and feeds each marker record to a
 * TMarkerExportWriter. For a file, TPieceStream turns the piece-taking callback of
 * WriteFileStreamed into an ostream. Any exception that callback raised comes back out through
 * End.
 */
#include "cli/CliExport.h"

#include <algorithm>
#include <ostream>
#include <exception>
#include <stdexcept>
#include <unordered_map>

#include "base/FileIO.h"
#include "service/LibraryQueries.h"
#include "service/uPublicUnit.h"

namespace pinlore::cli {

namespace {

std::string Flattened(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

// Each record of a plain or NUL-separated list: whole and NUL-ended, or on
// one line.
void WriteRecord(std::ostream& out, const std::string& record, TListStyle style) {
    // NUL-ended records are written unchanged, line breaks included. Flattening copies the record,
    // so only a record holding CR or LF pays for it.
    if (style == TListStyle::Null)
        out << record << '\0';
    else if (record.find_first_of("\r\n") == std::string::npos)
        out << record << '\n';
    else
        out << Flattened(record) << '\n';
}

// An output stream whose text goes, a buffer at a time, to a function that
// takes pieces; what that function raises comes out of End (or of the
// write that met it).
class TPieceStream : public std::ostream {
public:
    // The base is built before Buffer_, so it starts with no buffer and is pointed at Buffer_ once
    // the member exists.
    explicit TPieceStream(const std::function<void(std::string_view)>& put) : std::ostream(nullptr), Buffer_(put) {
        rdbuf(&Buffer_);
    }
    void End() {
        // flush drains the last partial buffer. The stored exception is raised before the generic
        // one, so the caller sees the callback's own error.
        flush();
        Buffer_.Rethrow();
        if (!*this) throw std::runtime_error("the export could not be written");
    }

private:
    class TBuffer : public std::streambuf {
    public:
        // Text collects in a 65536-byte buffer and goes to Put_ only when the buffer fills or the
        // stream is flushed.
        explicit TBuffer(const std::function<void(std::string_view)>& put) : Put_(put), Bytes_(1 << 16) {
            setp(Bytes_.data(), Bytes_.data() + Bytes_.size());
        }
        void Rethrow() {
            // exchange clears the stored error, so it is raised only once.
            if (Error_) std::rethrow_exception(std::exchange(Error_, nullptr));
        }

    protected:
        // Runs when the buffer is full: the buffer is handed on, then the pending character starts
        // the fresh one. Returning eof makes the stream set badbit.
        int_type overflow(int_type c) override {
            if (!Drain()) return traits_type::eof();
            if (!traits_type::eq_int_type(c, traits_type::eof())) {
                *pptr() = traits_type::to_char_type(c);
                pbump(1);
            }
            return traits_type::not_eof(c);
        }
        int sync() override { return Drain() ? 0 : -1; }

    private:
        bool Drain() {
            // After one failure every later drain fails at once, so no further text reaches Put_
            // and the first exception is the one kept.
            if (Error_) return false;
            try {
                Put_(std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
            } catch (...) {
                Error_ = std::current_exception();
                return false;
            }
            setp(Bytes_.data(), Bytes_.data() + Bytes_.size());
            return true;
        }
        // Held by reference, so the function given to the constructor must outlive the stream.
        const std::function<void(std::string_view)>& Put_;
        std::vector<char> Bytes_;
        std::exception_ptr Error_;
    };
    TBuffer Buffer_;
};

}  // namespace

TMarkerFilter MarkerFilterOf(const std::map<std::string, std::string>& values, const std::set<std::string>& flags) {
    TMarkerFilter filter;
    if (auto it = values.find("--type"); it != values.end()) filter.TypePath = it->second;
    if (auto it = values.find("--file"); it != values.end())
        filter.File = it->second.empty() ? it->second : AbsolutePath(it->second);
    if (auto it = values.find("--key"); it != values.end()) filter.Key = it->second;
    // Only this name is checked; the parser stores --favorites under it as an alias.
    filter.FavouritesOnly = flags.count("--favourites") > 0;
    return filter;
}

TListStyle ListStyleOf(const std::set<std::string>& flags) {
    // --json wins if both are set, though the parser refuses that pair.
    if (flags.count("--json")) return TListStyle::Json;
    if (flags.count("--null")) return TListStyle::Null;
    return TListStyle::Lines;
}

void WriteTextList(std::ostream& out, const std::vector<std::string>& items, TListStyle style, std::string_view key) {
    if (style != TListStyle::Json) {
        for (const auto& item : items) WriteRecord(out, item, style);
        return;
    }
    out << '[';
    // All items go on one line between brackets, separated by commas, followed by a newline.
    for (std::size_t i = 0; i < items.size(); ++i) out << (i ? "," : "") << JsonListItem(key, items[i]);
    out << "]\n";
}

void WriteFileList(std::ostream& out, const std::string& condition, TListStyle style) {
    TLeanLibraryReads lean;
    if (style != TListStyle::Json) {
        std::string record;
        ForEachFileRow(condition, [&](std::string_view path, bool isRead) {
            record.assign(path);
            // Null records keep the path as it is; other styles flatten it before the tab, giving
            // for example "a/b.txt", a tab, then "read".
            if (style != TListStyle::Null) record = Flattened(record);
            record.append(1, '\t').append(isRead ? "read" : "unread");
            WriteRecord(out, record, style);
        });
        return;
    }
    out << '[';
    bool any = false;
    ForEachFileRow(condition, [&](std::string_view path, bool isRead) {
        // Each object starts on its own line, indented by one space; with no rows the output is
        // just "[]" and a newline.
        out << (any ? ",\n " : "\n ") << "{" << JsonPathMembers("path", path)
            << ",\"read\":" << (isRead ? "true" : "false") << '}';
        any = true;
    });
    out << (any ? "\n]\n" : "]\n");
}

std::size_t WriteMarkerList(std::ostream& out, const TMarkerFilter& filter, TListStyle style) {
    if (style == TListStyle::Json) {
        TMarkerExportWriter writer(out, TExportFormat::Json);
        ForEachMarkerRecord(MarkerListCondition(filter), [&](const TMarkerRecord& m) { writer.Add(m); });
        writer.Finish();
        return writer.Count();
    }
    std::string text;
    return ForEachMarkerRecord(MarkerListCondition(filter), [&](const TMarkerRecord& m) {
        text.assign(m.File).append(1, ':').append(std::to_string(m.Line)).append(": ").append(m.Title);
        text.append(" [").append(m.Type).append("]");
        WriteRecord(out, text, style);
    });
}

int RunExport(const std::map<std::string, std::string>& values, const std::set<std::string>& flags, std::ostream& out,
              std::ostream& err) {
    std::optional<TExportFormat> format;
    if (auto it = values.find("--format"); it != values.end()) format = ExportFormatByName(it->second);
    auto output = values.find("--output");
    // The output file's name picks the format only when --format was absent, so a given --format
    // is never overridden by it.
    if (!format && values.count("--format") == 0 && output != values.end())
        format = ExportFormatOfFileName(output->second);
    if (!format) {
        err << "pinlore-cli: export: give --format json, csv or markdown\n"
               "Try 'pinlore-cli --help' for more information.\n";
        return 2;
    }
    // After this check, --jsonl turns a JSON format into JsonLines, so "--format json --jsonl"
    // writes JSON Lines.
    if (flags.count("--raw") && *format != TExportFormat::Csv) {
        err << "pinlore-cli: export: --raw goes with --format csv\n";
        return 2;
    }
    if (flags.count("--jsonl")) {
        if (*format != TExportFormat::Json && *format != TExportFormat::JsonLines) {
            err << "pinlore-cli: export: --jsonl goes with --format json\n";
            return 2;
        }
        format = TExportFormat::JsonLines;
    }
    auto write = [&](std::ostream& to) {
        TMarkerExportWriter writer(to, *format, flags.count("--raw") > 0);
        ForEachMarkerRecord(MarkerListCondition(MarkerFilterOf(values, flags)),
                            [&](const TMarkerRecord& m) { writer.Add(m); });
        writer.Finish();
    };
    // "-" as the output name means the out stream.
    if (output == values.end() || output->second == "-") {
        write(out);
    } else {
        // The records go into the file's temporary copy as they come; the
        // file takes its new text once every record is there.
        WriteFileStreamed(AbsolutePath(output->second), [&](const std::function<void(std::string_view)>& put) {
            // End runs inside the callback, so a failure of put leaves WriteFileStreamed as an
            // exception.
            TPieceStream stream(put);
            write(stream);
            stream.End();
        });
    }
    return 0;
}

}  // namespace pinlore::cli
