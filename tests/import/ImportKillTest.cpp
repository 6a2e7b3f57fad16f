// An import killed at any moment leaves every file as it was or fully
// rewritten, no temporary file behind, and a library that opens and takes the
// next import.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "import/DirectoryImport.h"
#include "service/LibraryStore.h"
#include "service/ReloadFixture.h"

namespace pinlore::test {
namespace {

namespace fs = std::filesystem;
using ImportKillTest = ReloadTest;

std::map<std::string, std::string> TreeContents(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = ReadBytes(e.path().string());
    return files;
}

TEST_F(ImportKillTest, AKilledImportLeavesEachFileWholeAndTheLibraryIntact) {
    // Many files, most of them with a marker line the import rewrites.
    const fs::path original = Src.Path() / "original";
    for (int i = 0; i < 400; ++i) {
        std::string text;
        for (int k = 0; k < 20; ++k) text += "line " + std::to_string(k) + "\n";
        text += "//<-M-><-C->M" + std::to_string(i) + "</-C-><-T->Loose</-T-></-M->\n";
        if (i % 5 == 0) text += Marker("Tidy") + "\n";
        fs::create_directories(original / ("d" + std::to_string(i % 20)));
        WriteBytes((original / ("d" + std::to_string(i % 20)) / ("f" + std::to_string(i) + ".c")).string(), text);
    }
    const auto before = TreeContents(original);

    // What a whole import makes of the files, and how long it takes.
    const fs::path reference = Src.Path() / "reference";
    fs::copy(original, reference, fs::copy_options::recursive);
    int markers = 0, files = 0;
    auto start = std::chrono::steady_clock::now();
    ImportDirectory(reference.string(), markers, files, false);
    const auto took = std::chrono::steady_clock::now() - start;
    const auto after = TreeContents(reference);
    ASSERT_NE(after, before);
    Module.reset();  // the child opens the library on its own

    for (unsigned seed : {11u, 12u, 13u, 14u, 15u, 16u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const fs::path tree = Src.Path() / ("tree" + std::to_string(seed));
        fs::copy(original, tree, fs::copy_options::recursive);
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(took) * (rng() % 1000) / 800;

        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                TPublicModule module;
                int m = 0, f = 0;
                ImportDirectory(tree.string(), m, f, false);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Each file as it was or as the whole import makes it; nothing else
        // but, for a kill between naming a temporary file and renaming it,
        // that file, which the next import removes.
        const auto now = TreeContents(tree);
        for (const auto& [name, text] : now) {
            if (IsTemporaryFileName(fs::path(name).filename().string())) continue;
            ASSERT_TRUE(before.count(name)) << name << " was left behind";
            EXPECT_TRUE(text == before.at(name) || text == after.at(name)) << name << " is half written";
        }

        // The library opens, checks whole and takes the import again.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((Home.Path() / "Pinlore.Abs").c_str(), &db), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok");
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        Start();
        markers = files = 0;
        ImportDirectory(tree.string(), markers, files, false);
        EXPECT_EQ(files, 400);
        EXPECT_EQ(TreeContents(tree), after);
        Module.reset();
    }
    Start();
}

}  // namespace
}  // namespace pinlore::test
