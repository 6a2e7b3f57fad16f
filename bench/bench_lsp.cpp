// The language server's answers on a 200,000-marker library, timed from the
// client's side: `pinlore-cli lsp` started as an editor starts it, requests
// written to its input and the time until each answer is read back.
//
// Generates a tree of 1,900 files of 100 markers and one of 10,000 (C++
// line comments, a code line after each marker), imports it, then times:
//   start          initialize until the first workspace/symbol answer (the
//                  library read into the server's index)
//   workspace/symbol for queries that hit a title's start, a title's middle,
//                  a type path, only hints, nothing; first (the found files
//                  read for their lines) and the median of the next runs
//   documentSymbol for the 100- and the 10,000-marker file as opened, and
//                  for a file of 600,000 markers (time and the server's peak
//                  memory, against the 10,000's times 60)
//   didChange      1,000 one-line changes in one message on a 1 MB document
//   live list      a marker stored by another program (pinlore-cli reload
//                  of a changed file): until workspace/symbol finds it, asked
//                  at once and asked after the server was left idle
// Peers on the same input: the same search as one SQL statement with bound
// LIKE parameters over the library file (best first through ORDER BY, LIMIT
// 1,000), and the core's listing of a file's markers (ListMarkerValuesOfFile).
//
// usage: bench_lsp [PINLORE_CLI]   (default: ../app/pinlore-cli beside bench/)
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"
#include "service/LibraryStore.h"
#include "service/uPublicUnit.h"

using namespace pinlore;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Milliseconds from a to b as a double, so sub-millisecond times survive in the printed figures.
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Quotes text as a JSON string, escaping only the quote, backslash, newline and carriage return;
// for example the query hot\topic becomes "hot\\topic". Whole files go through it for didOpen, so
// their line breaks arrive as \n.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The server as a child process with a pipe each way.
class TServer {
public:
    // Two pipes: in carries requests to the child's standard input, out carries its standard
    // output back. The child swaps them onto descriptors 0 and 1 and runs the CLI with the lsp
    // argument; if execl returns, it ends with 127.
    TServer(const std::string& cli, const std::string& home) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
        Pid_ = ::fork();
        if (Pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            ::setenv("PINLORE_HOME", home.c_str(), 1);
            ::execl(cli.c_str(), cli.c_str(), "lsp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The parent keeps only the write end of in and the read end of out, so a read on From_
        // reaches end of file once the child has ended.
        To_ = in[1];
        From_ = out[0];
    }
    // Shuts the server down in the protocol's order: a shutdown request, waiting for its answer,
    // then the exit notification. Then it closes both pipes and reaps the child with waitpid.
    ~TServer() {
        Send("{\"jsonrpc\":\"2.0\",\"id\":999999,\"method\":\"shutdown\"}");
        Answer(999999);
        Send("{\"jsonrpc\":\"2.0\",\"method\":\"exit\"}");
        ::close(To_);
        ::close(From_);
        int status = 0;
        ::waitpid(Pid_, &status, 0);
    }
    // Frames the body with a Content-Length header counted in bytes. The loop resends the rest
    // after a partial write. main ignores SIGPIPE, so writing to an ended server makes write fail
    // and throws here instead of killing the bench.
    void Send(const std::string& body) {
        const std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        for (std::size_t at = 0; at < frame.size();) {
            const ssize_t n = ::write(To_, frame.data() + at, frame.size() - at);
            if (n <= 0) throw std::runtime_error("the server took no more input");
            at += static_cast<std::size_t>(n);
        }
    }
    // The body of the answer to request id (notifications on the way skipped).
    std::string Answer(int id) {
        // The trailing comma keeps ids apart: for id 1 the mark is "id":1, and so does not match
        // an answer carrying "id":12,.
        const std::string mark = "\"id\":" + std::to_string(id) + ",";
        for (;;) {
            std::string header;
            while (header.find("\r\n\r\n") == std::string::npos) header += Byte();
            const std::size_t length = std::stoul(header.substr(header.find(':') + 1));
            std::string body(length, '\0');
            for (std::size_t at = 0; at < length; ++at) body[at] = Byte();
            // A body that contains "method" is a notification or a request from the server, so it
            // is dropped even if it holds the mark. The loop goes on until the matching answer
            // arrives.
            if (body.find(mark) != std::string::npos && body.find("\"method\"") == std::string::npos) return body;
        }
    }
    // The server's peak resident memory so far, in MB.
    double PeakMb() const {
        // Reads VmHWM, the process's peak resident set, from the Linux /proc status file of the
        // child. It returns 0 if the file cannot be opened and stops at the first line that
        // matches.
        FILE* f = std::fopen(("/proc/" + std::to_string(Pid_) + "/status").c_str(), "r");
        if (!f) return 0;
        char line[256];
        double kb = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1) break;
        std::fclose(f);
        return kb / 1024;
    }
    // Sends a request and blocks until the answer with the same id, so the bench always has
    // exactly one request outstanding.
    std::string Request(int id, const std::string& method, const std::string& params) {
        Send("{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"method\":\"" + method +
             "\",\"params\":" + params + "}");
        return Answer(id);
    }

private:
    // Hands out bytes from a 64 KiB buffer and refills it with one read when At_ reaches Size_. It
    // throws when the server has closed its output or the read fails.
    char Byte() {
        if (At_ == Size_) {
            const ssize_t n = ::read(From_, Buffer_, sizeof Buffer_);
            if (n <= 0) throw std::runtime_error("the server ended");
            Size_ = static_cast<std::size_t>(n);
            At_ = 0;
        }
        return Buffer_[At_++];
    }
    // Pid_ is the child's process id; To_ writes to its input and From_ reads its output. At_ is
    // the next unread byte in Buffer_ and Size_ the count of valid bytes.
    pid_t Pid_ = -1;
    int To_ = -1, From_ = -1;
    char Buffer_[1 << 16];
    std::size_t At_ = 0, Size_ = 0;
};

std::string MarkerLine(int i) {
    const std::string type =
        i % 4 == 0 ? "Hot\\Topic\\" : "Area" + std::to_string(i % 17) + "\\Topic" + std::to_string(i % 5) + "\\";
    return "//<-M-><-C->" + std::string(i % 10 == 0 ? "-" : "") + "Marker title number " + std::to_string(i) +
           "</-C-><-T->" + type + "</-T-><-H->A hint that explains marker " + std::to_string(i) +
           " in a few words</-H-></-M->";
}

// Writes markers first to first+count-1, each followed by a code line, so the file has 2*count
// lines. The text is built in memory and written with one fwrite.
void WriteFile(const fs::path& path, int first, int count) {
    fs::create_directories(path.parent_path());
    std::string text;
    for (int i = first; i < first + count; ++i) text += MarkerLine(i) + "\nint function" + std::to_string(i) + "();\n";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Counts occurrences of what in answer. The search restarts one byte past each hit, so overlapping
// hits would count too.
int Count(const std::string& answer, const std::string& what) {
    int n = 0;
    for (std::size_t p = answer.find(what); p != std::string::npos; p = answer.find(what, p + 1)) ++n;
    return n;
}

// Takes the sorted element at size/2; for the 11 runs used here that is index 5, the true median.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The peer: one statement, bound LIKE parameters, ranks in ORDER BY.
double SqlSearch(sqlite3* db, const std::string& query, int& rows) {
    // Builds a contains pattern: LIKE wildcards and the backslash are escaped, and letters are
    // lowercased. For example, number 99 becomes %number 99%.
    std::string key = "%";
    for (char c : query) {
        if (c == '%' || c == '_' || c == '\\') key += '\\';
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    key += "%";
    // Dropping the leading % turns the contains pattern into a starts-with pattern, number 99%,
    // for the first rank.
    std::string prefix = key.substr(1);
    const std::string t = lib::kMarkerTitle, y = lib::kTypePath, h = lib::kMarkerHint;
    // Rank 0 is a title that starts with the query once its leading dashes are trimmed. Rank 1 is
    // a title that contains it, rank 2 a type path that contains it, and rank 3 a match in the
    // hint alone. Ties are ordered by title, and at most 1,000 rows are returned. SQLite's LIKE
    // ignores ASCII case.
    const std::string sql = "select " + std::string(lib::kOwnerFile) + ", " + t + ", " + y + " from " +
                            lib::kMarkerTable + " where " + t + " like ?1 escape '\\' or " + y +
                            " like ?1 escape '\\' or " + h + " like ?1 escape '\\' order by case when ltrim(" + t +
                            ", '-') like ?2 escape '\\' then 0 when " + t + " like ?1 escape '\\' then 1 when " + y +
                            " like ?1 escape '\\' then 2 else 3 end, " + t + " limit 1000";
    // The clock starts before prepare, so compiling the statement counts toward the SQL figure, as
    // parsing the query does for the server.
    const auto start = Clock::now();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, prefix.c_str(), -1, SQLITE_TRANSIENT);
    // rows is returned through the reference and counts the rows stepped, not the rows read out.
    rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) ++rows;
    sqlite3_finalize(statement);
    return Ms(start, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
    // By default the CLI is looked for in app/ under the parent of the folder that holds this
    // executable. The path is resolved through /proc/self/exe, so it does not depend on the
    // working directory.
    std::string cli =
        argc > 1 ? argv[1]
                 : (fs::canonical("/proc/self/exe").parent_path().parent_path() / "app" / "pinlore-cli").string();
    if (!fs::exists(cli)) {
        std::fprintf(stderr, "bench_lsp: %s not found (build pinlore-cli, or name it)\n", cli.c_str());
        return 1;
    }
    ::signal(SIGPIPE, SIG_IGN);
    // Line buffering makes each result line show up as soon as it is printed, even when the output
    // goes to a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The process id in the folder name keeps runs in parallel apart. The home holds the library,
    // and it is shared through PINLORE_HOME by this process, the server and the reload command.
    const fs::path work = fs::temp_directory_path() / ("pinlore-bench-lsp-" + std::to_string(::getpid()));
    const fs::path home = work / "home", tree = work / "tree";
    fs::create_directories(home);
    ::setenv("PINLORE_HOME", home.c_str(), 1);

    auto t0 = Clock::now();
    int marker = 0;
    // 1,900 files of 100 markers, 20 files to a module folder, numbered without gaps. This covers
    // markers 0 to 189,999, so the big file holds 190,000 to 199,999, making 200,000 in all.
    for (int f = 0; f < 1900; ++f, marker += 100)
        WriteFile(tree / ("module" + std::to_string(f / 20)) / ("file" + std::to_string(f) + ".cpp"), marker, 100);
    const fs::path big = tree / "big" / "big.cpp";
    WriteFile(big, marker, 10000);
    // File 140 is in module7, since 140/20 = 7, and holds markers 14,000 to 14,099.
    const fs::path small = tree / "module7" / "file140.cpp";
    auto t1 = Clock::now();
    std::string libraryFile;
    {
        // The module lives only for this block. The library file name is kept so the SQL peer can
        // open the same file later.
        TPublicModule module;
        int markers = 0, files = 0;
        ImportDirectory(tree.string(), markers, files, false);
        LibraryFactory().RebuildTypeTable();
        libraryFile = module.LibraryFileName;
        std::printf("tree: %d files, %d markers; written in %.1f s, imported in %.1f s\n", files, markers,
                    Ms(t0, t1) / 1000, Ms(t1, Clock::now()) / 1000);
    }

    // The peer of documentSymbol: the core's listing of the file's markers.
    std::vector<double> listings[2];
    {
        TPublicModule module(true);
        // Eleven listings each, k=0 for the small file and k=1 for the big one. The medians are
        // compared with documentSymbol on the same file.
        for (int k = 0; k < 2; ++k)
            for (int r = 0; r < 11; ++r) {
                const auto a = Clock::now();
                bool isRead = false;
                ListMarkerValuesOfFile((k == 0 ? small : big).string(), isRead);
                listings[k].push_back(Ms(a, Clock::now()));
            }
    }
    {
        TServer server(cli, home.string());
        auto start = Clock::now();
        // The start figure runs from initialize to the first workspace/symbol answer, so it
        // includes building the index. initialized is a notification, so nothing is awaited for
        // it.
        server.Request(1, "initialize", "{\"capabilities\":{},\"rootUri\":null}");
        server.Send("{\"jsonrpc\":\"2.0\",\"method\":\"initialized\",\"params\":{}}");
        server.Request(2, "workspace/symbol", "{\"query\":\"no such marker\"}");
        std::printf("start (initialize, index of the library): %.0f ms\n", Ms(start, Clock::now()));

        sqlite3* db = nullptr;
        // Opened read only, beside the running server, on the library the server reads.
        sqlite3_open_v2(libraryFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        std::printf("%-28s %7s %9s %9s %10s %9s %7s\n", "workspace/symbol query", "found", "1st ms", "median",
                    "SQL LIKE", "SQL rows", "ratio");
        // Each request gets a fresh id, so no answer can be taken for another.
        int id = 10;
        // The queries hit, in order, a full title (marker 123456 lies in the 1,900 files), the
        // middle of titles, a type path, hint text only, and nothing.
        for (const char* query :
             {"Marker title number 123456", "number 99", "hot\\topic", "explains marker 42", "nothing like it"}) {
            const std::string params = "{\"query\":" + JsonString(query) + "}";
            auto a = Clock::now();
            // The first run is timed apart because it includes reading the found files for their
            // lines.
            const std::string first = server.Request(id++, "workspace/symbol", params);
            const double firstMs = Ms(a, Clock::now());
            std::vector<double> runs, sql;
            int rows = 0;
            for (int r = 0; r < 11; ++r) {
                a = Clock::now();
                server.Request(id++, "workspace/symbol", params);
                runs.push_back(Ms(a, Clock::now()));
                sql.push_back(SqlSearch(db, query, rows));
            }
            // found counts containerName keys in the first answer. The ratio is the SQL median
            // over the server median, so above 1 means the server answered faster.
            std::printf("%-28s %7d %9.1f %9.1f %10.1f %9d %6.1fx\n", query, Count(first, "\"containerName\""), firstMs,
                        Median(runs), Median(sql), rows, Median(sql) / Median(runs));
        }
        sqlite3_close(db);

        std::printf("%-28s %7s %9s %9s %14s %7s\n", "documentSymbol", "markers", "1st ms", "median", "core listing",
                    "ratio");
        for (const fs::path& file : {small, big}) {
            std::string text;
            {
                FILE* f = std::fopen(file.c_str(), "rb");
                char buffer[65536];
                for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
                std::fclose(f);
            }
            const std::string uri = "file://" + file.string();
            // didOpen has no answer; the documentSymbol request that follows is answered only
            // after it.
            server.Send(
                "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":{\"uri\":" +
                JsonString(uri) + ",\"languageId\":\"cpp\",\"version\":1,\"text\":" + JsonString(text) + "}}}");
            const std::string params = "{\"textDocument\":{\"uri\":" + JsonString(uri) + "}}";
            auto a = Clock::now();
            const std::string first = server.Request(id++, "textDocument/documentSymbol", params);
            const double firstMs = Ms(a, Clock::now());
            std::vector<double> runs;
            for (int r = 0; r < 11; ++r) {
                a = Clock::now();
                server.Request(id++, "textDocument/documentSymbol", params);
                runs.push_back(Ms(a, Clock::now()));
            }
            const std::vector<double>& listing = listings[file == small ? 0 : 1];
            // Markers are counted as selectionRange keys less children keys, so each symbol that
            // holds children is taken out of the count.
            std::printf("%-28s %7d %9.1f %9.1f %14.1f %6.1fx\n", file.filename().c_str(),
                        Count(first, "\"selectionRange\"") - Count(first, "\"children\""), firstMs, Median(runs),
                        Median(listing), Median(runs) / Median(listing));
        }

        // Many ranges in one change: each applied where it falls.
        {
            // scratch.cpp exists only in the server, through didOpen; it is never written to disk.
            const std::string uri = "file://" + (tree / "scratch.cpp").string();
            std::string text;
            for (int i = 0; text.size() < (1u << 20); ++i) text += "int scratch_line_" + std::to_string(i) + ";\n";
            server.Send(
                "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":{\"uri\":" +
                JsonString(uri) + ",\"languageId\":\"cpp\",\"version\":1,\"text\":" + JsonString(text) + "}}}");
            std::string changes;
            for (int i = 0; i < 1000; ++i) {
                // Each change inserts x after int on its own line. Line numbers do not shift
                // between changes, so the ranges stay valid whether they are applied in order or
                // all at once.
                const std::string at = "{\"line\":" + std::to_string(i * 37) + ",\"character\":4}";
                changes +=
                    std::string(i ? "," : "") + "{\"range\":{\"start\":" + at + ",\"end\":" + at + "},\"text\":\"x\"}";
            }
            // This request, answered after the didOpen, makes sure the open is done before the
            // clock starts.
            server.Request(id++, "workspace/symbol", "{\"query\":\"nothing like it\"}");
            const auto a = Clock::now();
            server.Send(
                "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didChange\",\"params\":{\"textDocument\":{"
                "\"uri\":" +
                JsonString(uri) + ",\"version\":2},\"contentChanges\":[" + changes + "]}}");
            // didChange gets no answer, so the time runs until this search is answered and
            // includes it.
            server.Request(id++, "workspace/symbol", "{\"query\":\"nothing like it\"}");
            std::printf("didChange of 1,000 ranges on a 1 MB document: %.1f ms\n", Ms(a, Clock::now()));
        }

        // A marker stored by another program: found by the next request, and
        // by one made after the server was left alone a while.
        for (int round = 0; round < 2; ++round) {
            const std::string title = "Stored elsewhere " + std::to_string(round);
            const fs::path file = tree / "module3" / ("elsewhere" + std::to_string(round) + ".cpp");
            FILE* f = std::fopen(file.c_str(), "wb");
            const std::string line = "//<-M-><-C->" + title + "</-C-><-T->Else\\</-T-><-H-></-H-></-M->\n";
            std::fwrite(line.data(), 1, line.size(), f);
            std::fclose(f);
            // The path is single-quoted for the shell. reload inherits PINLORE_HOME, so it writes
            // to the same library the server reads.
            const std::string command = "'" + cli + "' reload >/dev/null 2>&1";
            if (std::system(command.c_str()) != 0) throw std::runtime_error("pinlore-cli reload failed");
            if (round == 1) ::usleep(400000);  // idle: the server looks by itself
            const auto asked = Clock::now();
            // found is the count of containerName keys, so 1 means the new marker was listed.
            const std::string found = server.Request(id++, "workspace/symbol", "{\"query\":" + JsonString(title) + "}");
            std::printf("marker stored by another program, %s: found=%d, answer %.1f ms\n",
                        round == 0 ? "asked at once" : "asked after 400 ms idle", Count(found, "\"containerName\""),
                        Ms(asked, Clock::now()));
        }
    }

    // 600,000 markers in one file (30 MB): linear in time and memory.
    {
        const fs::path huge = tree / "huge" / "huge.cpp";
        // 600,000 markers make 1.2 million lines, numbered from 0, in their own folder.
        WriteFile(huge, 0, 600000);
        {
            TPublicModule module;
            int markers = 0, files = 0;
            // Imports only the huge folder into the same library.
            ImportDirectory(huge.parent_path().string(), markers, files, false);
        }
        // A fresh server, so its peak memory reflects only the library index and this file.
        TServer server(cli, home.string());
        server.Request(1, "initialize", "{\"capabilities\":{},\"rootUri\":null}");
        std::string text;
        {
            FILE* f = std::fopen(huge.c_str(), "rb");
            char buffer[65536];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
            std::fclose(f);
        }
        const std::string uri = "file://" + huge.string();
        server.Send("{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":{\"uri\":" +
                    JsonString(uri) + ",\"languageId\":\"cpp\",\"version\":1,\"text\":" + JsonString(text) + "}}}");
        // Answered only after the didOpen, so the memory reading that follows includes the opened
        // text.
        server.Request(2, "workspace/symbol", "{\"query\":\"nothing like it\"}");
        const double before = server.PeakMb();
        const auto a = Clock::now();
        const std::string answer =
            server.Request(3, "textDocument/documentSymbol", "{\"textDocument\":{\"uri\":" + JsonString(uri) + "}}");
        // Compares the server's peak memory after the answer with the reading taken before it,
        // alongside the answer's size.
        std::printf(
            "documentSymbol of 600,000 markers (%.0f MB of text): %.0f ms, answer %.0f MB, server peak %.0f MB "
            "(%.0f MB before)\n",
            text.size() / 1048576.0, Ms(a, Clock::now()), answer.size() / 1048576.0, server.PeakMb(), before);
    }
    // Removes the tree, the library and the home together.
    fs::remove_all(work);
    return 0;
}
