// Listing the markers of a generated source tree against only reading its bytes.
//
// Generates FILES files (default 20000) holding MARKERS marker lines in all
// (default 200000), a few per cent of them not in canonical form, then times:
//   read      every file read into memory, nothing else (the physical floor)
//   list 1st  ListMarkersOfFile over every file; brings the non-canonical
//             lines into form, so it writes those files
//   list      the same over the now canonical tree (best of five)
// and prints MB/s, files/s and the ratio of listing to reading.
//
// usage: bench_listing [FILES [MARKERS [PERCENT_NON_CANONICAL]]]
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/FileIO.h"
#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"
#include "base/IniFile.h"

using namespace pinlore;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Pass {
    double seconds = 0;
    std::size_t markers = 0;
};

// The floor: every file's bytes into memory the cheapest way the core has.
Pass ReadAll(const std::vector<std::string>& files) {
    Pass p;
    std::size_t sum = 0;
    TReadBuffer buffer;
    auto t0 = Clock::now();
    for (const auto& f : files) sum += buffer.Read(f).size();
    p.seconds = Seconds(t0, Clock::now());
    p.markers = sum;
    return p;
}

Pass ListAll(const std::vector<std::string>& files) {
    Pass p;
    bool read = false;
    auto t0 = Clock::now();
    TFileTypeSettingsHold hold;  // as a directory scan holds them
    for (const auto& f : files) p.markers += static_cast<std::size_t>(ListMarkersOfFile(f, read)->Count());
    p.seconds = Seconds(t0, Clock::now());
    return p;
}

void Report(const char* name, const Pass& p, std::size_t files, double mb, double floor) {
    std::printf("%-10s %8.3f s %9.1f MB/s %10.0f files/s", name, p.seconds, mb / p.seconds, files / p.seconds);
    if (floor > 0) std::printf("   %.2fx reading", p.seconds / floor);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t fileCount = argc > 1 ? std::stoul(argv[1]) : 20000;
    const std::size_t markerCount = argc > 2 ? std::stoul(argv[2]) : 200000;
    const double oddShare = (argc > 3 ? std::stod(argv[3]) : 3.0) / 100.0;

    std::string base = (fs::temp_directory_path() / "pinlore-bench-XXXXXX").string();
    if (!::mkdtemp(base.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    TIniFile ini(base + "/pinlore.INI");
    ini.WriteString("FileType", "Braces", "*.pas;*.dpr;*.inc|{|}|True");
    ini.WriteString("FileType", "Slashes", "*.cpp;*.hpp;*.c;*.h|//||True");
    ini.WriteString("FileType", "Script", "*.py|#||True");
    SetFileTypeSettings(&ini);

    // Generate the tree: 100 folders, files of a few hundred lines.
    std::mt19937 rng(42);
    const char* exts[] = {".pas", ".cpp", ".h", ".py", ".inc"};
    const char* starts[] = {"{", "//", "//", "#", "{"};
    const char* finishes[] = {"}", "", "", "", "}"};
    std::vector<std::string> files;
    std::size_t totalBytes = 0, odd = 0;
    const std::size_t perFile = markerCount / fileCount;
    std::size_t extra = markerCount % fileCount;
    auto g0 = Clock::now();
    for (std::size_t i = 0; i < fileCount; ++i) {
        std::string dir = base + "/d" + std::to_string(i % 100);
        if (i < 100) fs::create_directory(dir);
        std::size_t kind = i % 5;
        std::string path = dir + "/file" + std::to_string(i) + exts[kind];
        std::size_t markers = perFile + (extra > 0 ? 1 : 0);
        if (extra > 0) --extra;
        std::string text;
        const int codeLines = 150 + static_cast<int>(rng() % 100);
        int every = markers ? codeLines / static_cast<int>(markers) : codeLines + 1;
        std::size_t placed = 0;
        for (int l = 0; l < codeLines; ++l) {
            if (placed < markers && l % every == 0) {
                bool nonCanonical = std::uniform_real_distribution<double>(0, 1)(rng) < oddShare;
                odd += nonCanonical;
                text += std::string(starts[kind]) + "<-M-><-C->Marker " + std::to_string(placed) + "</-C-><-T->Area" +
                        std::to_string(rng() % 20) + "\\Topic" + (nonCanonical ? "" : "\\") +
                        "</-T-><-H->Why this code matters_13_10and what to read next</-H-></-M->" + finishes[kind] +
                        "\r\n";
                ++placed;
            }
            text += "    result := Compute(value" + std::to_string(l) + ", other, 42); // some code\r\n";
        }
        std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        totalBytes += text.size();
        files.push_back(path);
    }
    std::printf("generated %zu files, %.1f MB, %zu marker lines (%zu non-canonical) in %.1f s\n", files.size(),
                totalBytes / 1e6, markerCount, odd, Seconds(g0, Clock::now()));
    const double mb = totalBytes / 1e6;

    ReadAll(files);  // warm the page cache
    Pass read1 = ReadAll(files);
    Pass first = ListAll(files);
    std::printf("markers listed: %zu\n", first.markers);
    Report("read", read1, files.size(), mb, 0);
    Report("list 1st", first, files.size(), mb, read1.seconds);

    Pass bestRead = ReadAll(files), bestList = ListAll(files);
    for (int i = 0; i < 4; ++i) {
        Pass r = ReadAll(files), l = ListAll(files);
        if (r.seconds < bestRead.seconds) bestRead = r;
        if (l.seconds < bestList.seconds) bestList = l;
    }
    Report("read", bestRead, files.size(), mb, 0);
    Report("list", bestList, files.size(), mb, bestRead.seconds);
    std::printf("ratio list/read (canonical tree): %.2f (goal <= 1.5)\n", bestList.seconds / bestRead.seconds);

    SetFileTypeSettings(nullptr);
    fs::remove_all(base);
    return 0;
}
