// New Marker and Remove (with its line) in a 100,000-line file that is open
// in a page, against the safe write of that file alone (the floor every
// command that changes a file pays).
//
// The library holds MARKERS markers (default 20000) spread over 200 files,
// 1000 of them in the big file. Each figure is the best of five runs of the
// core routine, from the call to the written file and the committed library;
// "beyond write" is what the command costs over the write.
//
// usage: bench_marker_commands [LINES [MARKERS]]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "base/FileIO.h"
#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"
#include "base/IniFile.h"
#include "service/LibraryQueries.h"
#include "service/MarkerCommands.h"
#include "service/uPublicUnit.h"

using namespace pinlore;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

std::string MarkerLine(int i) {
    return "{<-M-><-C->Marker " + std::to_string(i) + "</-C-><-T->Bench\\Type" + std::to_string(i % 50) +
           "\\</-T-><-H->hint</-H-></-M->}";
}

// The open page: hands its lines to every command, as the window does.
class TPageViews : public TMarkerViews {
public:
    TWorkText TextOfFile(const std::string&) override {
        TWorkText text;
        text.Source = TWorkText::FromPage;
        for (const std::string& line : Lines) text.Text += line + "\n";
        return text;
    }
    TStringList Lines;
};

}  // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int markers = argc > 2 ? std::atoi(argv[2]) : 20000;
    fs::path home = fs::temp_directory_path() / ("pinlore-bench-commands-" + std::to_string(::getpid()));
    fs::create_directories(home / "src");
    ::setenv("PINLORE_HOME", home.c_str(), 1);
    {
        TPublicModule module;
        Settings().WriteString("FileType", "Braces", "*.pas|{|}|True");
        const std::string big = (home / "src" / "big.pas").string();
        const int inBig = std::min(1000, markers);

        // The library: the big file's markers and the rest spread over 199 files.
        LibrarySource().StartTransaction();
        std::string text;
        TPageViews views;
        for (int i = 0; i < lines; ++i) {
            std::string line = (i % (lines / inBig) == 0 && i / (lines / inBig) < inBig)
                                   ? MarkerLine(i / (lines / inBig))
                                   : "  x := x + " + std::to_string(i) + ";";
            text += line + "\n";
            views.Lines.push_back(line);
        }
        WriteFileBytes(big, text);
        for (int i = 0; i < markers; ++i) {
            TCodeInfoObj m("", &LibraryFactory());
            m.Title = "Marker " + std::to_string(i);
            m.TypePath = "Bench\\Type" + std::to_string(i % 50) + "\\";
            m.Hint = "hint";
            m.OwnerFile = i < inBig ? big : (home / "src" / ("f" + std::to_string(i % 199) + ".pas")).string();
            m.FileExt = ".pas";
            m.Save();
        }
        LibrarySource().Commit();

        double write = 1e9, create = 1e9, remove = 1e9;
        for (int run = 0; run < 5; ++run) {
            auto t0 = Clock::now();
            WriteFileBytes(big, ReadFileBytes(big));
            write = std::min(write, Ms(t0, Clock::now()));

            TCodeInfoObj m("", &LibraryFactory());
            m.Title = "New " + std::to_string(run);
            m.TypePath = "Bench\\New";
            m.OwnerFile = big;
            t0 = Clock::now();
            TCommandResult r = NewMarker(m, lines / 2, views);
            create = std::min(create, Ms(t0, Clock::now()));
            if (!r.Ok()) {
                std::fprintf(stderr, "new: %s\n", r.Message.c_str());
                return 1;
            }
            views.Lines = TTextSourceFileOperation::LoadTextFile(big);

            t0 = Clock::now();
            r = RemoveMarker(m, true, views);
            remove = std::min(remove, Ms(t0, Clock::now()));
            if (!r.Ok()) {
                std::fprintf(stderr, "remove: %s\n", r.Message.c_str());
                return 1;
            }
            views.Lines = TTextSourceFileOperation::LoadTextFile(big);
        }
        std::printf("marker commands: %d-line file open in a page, %d markers in the library (best of 5)\n", lines,
                    markers);
        std::printf("  safe write of the file   %8.1f ms\n", write);
        std::printf("  New Marker               %8.1f ms  (beyond write %6.1f ms, ratio %.2f)\n", create,
                    create - write, create / write);
        std::printf("  Remove with its line     %8.1f ms  (beyond write %6.1f ms, ratio %.2f)\n", remove,
                    remove - write, remove / write);
    }
    fs::remove_all(home);
    return 0;
}
