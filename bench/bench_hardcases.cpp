// Inputs built to hit the worst case of the listing and of the settings file:
//   crafted line  one marker line of about 820 KB whose body repeats the
//                 comment start and a tag in another letter case, so a naive
//                 search for the stored form matches long prefixes at every
//                 position; the file is listed (and so normalised) once
//   file types    a settings file with 20,000 [FileType] entries: the scan
//                 mask, the dialog filter, the type of one extension and the
//                 delimiters of one extension, each from a fresh read
//   rewrite       (only with --rewrite MB) a file of MB megabytes of short
//                 lines with one non-canonical marker is listed, so it is
//                 rewritten; the process's peak resident memory is printed
//                 against the file's size
//
// usage: bench_hardcases [--rewrite MB]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/FileIO.h"
#include "markers/FileTypes.h"
#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"
#include "base/IniFile.h"

using namespace pinlore;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

fs::path MakeDir() {
    fs::path dir = fs::temp_directory_path() / ("pinlore-bench-hard-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

double PeakMb() {
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void CraftedLine(const fs::path& dir, TIniFile& ini) {
    // "{<-m->" is no tag, yet it matches "{<-M->" when letter case is
    // ignored: every one of the J copies before the marker starts a match
    // that runs on for up to j copies of the body.
    const int j = 68000;
    std::string body;
    for (int i = 0; i < j; ++i) body += "{<-m->";
    body += "x";
    std::string line = body + "{<-M->" + body + "</-M->}";
    std::string path = (dir / "crafted.pas").string();
    Write(path, line + "\n");
    SetFileTypeSettings(&ini);
    // The peer: reading the same bytes and cutting them into lines.
    auto t0 = Clock::now();
    std::size_t lines = SplitLines(ReadFileBytes(path)).size();
    double peer = Seconds(t0, Clock::now());
    bool read = false;
    t0 = Clock::now();
    auto list = ListMarkersOfFile(path, read);
    double s = Seconds(t0, Clock::now());
    std::printf("crafted line   %7.0f KB   list %8.3f s   markers %d   read and split %.3f s (%zu line)   ratio %.1f\n",
                static_cast<double>(line.size()) / 1024.0, s, list->Count(), peer, lines, s / peer);
    SetFileTypeSettings(nullptr);
}

void ManyFileTypes(const fs::path& dir) {
    const int n = 20000;
    std::string text = "[Setup]\nLastFileName=x\n[FileType]\n";
    for (int i = 0; i < n; ++i)
        text += "Type" + std::to_string(i) + "=*.x" + std::to_string(i) + "|//||" + (i % 3 ? "True" : "False") + "\n";
    std::string path = (dir / "many.INI").string();
    Write(path, text);
    auto run = [&](const char* what, auto fn) {
        TIniFile ini(path);  // a fresh object: the file is read anew
        auto t0 = Clock::now();
        std::size_t size = fn(ini);
        std::printf("file types %5d   %-18s %8.3f s   (%zu)\n", n, what, Seconds(t0, Clock::now()), size);
    };
    run("section values", [](TIniFile& ini) { return ini.ReadSectionValues(kFileTypeSection).size(); });
    run("scan mask", [](TIniFile& ini) { return AllFileTypesMask(ini).size(); });
    run("dialog filter", [](TIniFile& ini) { return FileTypesDialogFilter(ini).size(); });
    run("type of .x19999", [](TIniFile& ini) { return FileTypeOfExt(ini, ".x19999").size(); });
    run("delimiters", [](TIniFile& ini) {
        SetFileTypeSettings(&ini);
        std::size_t size = OperationForExt(".X19999").CommentStart.size();
        SetFileTypeSettings(nullptr);
        return size;
    });
}

void Rewrite(const fs::path& dir, TIniFile& ini, int mb) {
    std::string path = (dir / "big.c").string();
    {
        std::ofstream out(path, std::ios::binary);
        out << "//<-M-><-C->Loose</-C-><-T->Net</-T-></-M->\n";
        const std::string chunk = "int a;\n";
        std::size_t target = static_cast<std::size_t>(mb) << 20;
        for (std::size_t done = 0; done < target; done += chunk.size()) out << chunk;
    }
    double size = static_cast<double>(fs::file_size(path)) / (1 << 20);
    SetFileTypeSettings(&ini);
    double before = PeakMb();
    bool read = false;
    auto t0 = Clock::now();
    ListMarkersOfFile(path, read);
    double s = Seconds(t0, Clock::now());
    std::printf("rewrite %6.0f MB   %6.2f s   peak memory %6.0f MB (before %4.0f MB)   ratio %.2f\n", size, s, PeakMb(),
                before, PeakMb() / size);
    SetFileTypeSettings(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path dir = MakeDir();
    Write((dir / "pinlore.INI").string(), "[FileType]\nBraces=*.pas|{|}|True\nSlashes=*.c|//||True\n");
    TIniFile ini((dir / "pinlore.INI").string());
    if (argc >= 3 && std::strcmp(argv[1], "--rewrite") == 0) {
        Rewrite(dir, ini, std::atoi(argv[2]));
    } else {
        CraftedLine(dir, ini);
        ManyFileTypes(dir);
    }
    fs::remove_all(dir);
    return 0;
}
