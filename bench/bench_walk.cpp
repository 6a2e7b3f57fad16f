// Walks a generated tree of 20,000 files in 1,000 folders with the file finder
// and, as the peer, with std::filesystem::recursive_directory_iterator doing
// the same job (folders, and files matching the mask); prints entries/s of
// each and their ratio.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "import/FILEFIND.h"

using namespace pinlore;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The 1,000 leaf folders are the 10 x 10 x 10 nesting that MakeTree builds. With 20 files in each,
// that gives the 20,000 files the walk counts.
constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 20;
constexpr const char* kMask = "*.pas;*.dpr;*.cpp;*.h";
constexpr int kRounds = 5;

// Folders nest three levels deep (10 x 10 x 10); half the files match.
void MakeTree(const fs::path& root) {
    // The extension is exts[(folder + f) % 6], and three of the six (.pas, .cpp, .h) match kMask,
    // so half the files match. For example, in folder 0, file 0 gets .pas and file 1 gets .txt.
    const char* exts[] = {".pas", ".txt", ".cpp", ".o", ".h", ".md"};
    int folder = 0;
    for (int a = 0; a < 10; ++a)
        for (int b = 0; b < 10; ++b)
            for (int c = 0; c < 10; ++c, ++folder) {
                // create_directories also makes the 10 "a" and 100 "b" parent folders, so the tree
                // has 110 folders beyond the 1,000 leaves.
                fs::path dir = root / ("a" + std::to_string(a)) / ("b" + std::to_string(b)) / ("c" + std::to_string(c));
                fs::create_directories(dir);
                for (int f = 0; f < kFilesPerFolder; ++f)
                    std::ofstream(dir / ("file" + std::to_string(f) + exts[(folder + f) % 6])) << "x";
            }
}

struct TResult {
    double seconds;
    long reported;
};

TResult WalkWithFinder(const fs::path& root) {
    TFileFind finder;
    long reported = 0;
    // Both callbacks add to the same counter, so reported is folders plus files, the same total
    // the peer counts.
    finder.OnFoundDir = [&](TFileFind&) { ++reported; };
    finder.OnFoundFile = [&](TFileFind&) { ++reported; };
    finder.ProcessMessages = [] {};
    finder.SetStartPath(root.string());
    finder.SetSearch(kMask);
    // Only the SetEnabled(true) call is timed; setting the callbacks, path and mask stays outside
    // the measured span.
    auto t0 = Clock::now();
    finder.SetEnabled(true);
    return {std::chrono::duration<double>(Clock::now() - t0).count(), reported};
}

TResult WalkWithPeer(const fs::path& root) {
    long reported = 0;
    auto t0 = Clock::now();
    std::error_code ec;
    // The error_code overloads keep a failing entry from throwing; when construction fails, the
    // iterator equals the end iterator and the loop does not run.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec)) {
            ++reported;
        } else if (MatchesSearch(it->path().filename().native(), kMask) && it->is_regular_file(ec)) {
            ++reported;
        }
    }
    return {std::chrono::duration<double>(Clock::now() - t0).count(), reported};
}

}  // namespace

int main() {
    std::random_device rd;
    // A random suffix keeps separate runs from sharing one tree.
    fs::path root = fs::temp_directory_path() / ("pinlore-bench-walk-" + std::to_string(rd()));
    MakeTree(root);
    // The total is 1,000 leaf folders plus 110 parent folders plus 20,000 files, which is 21,110
    // entries, matching or not. It is the numerator of every entries/s figure.
    const long entries = kFolders + 110 + static_cast<long>(kFolders) * kFilesPerFolder;

    // Best of several rounds each, after one warming walk.
    WalkWithFinder(root);
    // The starting time of 1e9 seconds makes the first round always replace it.
    TResult finder{1e9, 0}, peer{1e9, 0};
    for (int i = 0; i < kRounds; ++i) {
        TResult f = WalkWithFinder(root);
        TResult p = WalkWithPeer(root);
        // Each walker keeps its own fastest round, so the two best rounds may come from different
        // iterations.
        if (f.seconds < finder.seconds) finder = f;
        if (p.seconds < peer.seconds) peer = p;
    }
    std::error_code ec;
    fs::remove_all(root, ec);

    std::printf("directory walk: %ld entries (%d folders, %d files), best of %d\n", entries, kFolders + 110,
                kFolders * kFilesPerFolder, kRounds);
    std::printf("TFileFind:                   %.4f s, %.0f entries/s, %ld reported\n", finder.seconds,
                entries / finder.seconds, finder.reported);
    std::printf("recursive_directory_iterator: %.4f s, %.0f entries/s, %ld reported\n", peer.seconds,
                entries / peer.seconds, peer.reported);
    // The value is peer time over finder time. For example, a peer at 0.20 s and a finder at 0.10
    // s prints 2.00, meaning the finder is twice as fast.
    std::printf("ratio (finder / peer speed): %.2f\n", peer.seconds / finder.seconds);
    // The exit status is 1 when the two walks counted different numbers of entries.
    return finder.reported == peer.reported ? 0 : 1;
}
