// Watching the search paths: changes made by other programs reach the
// library as a fresh scan would leave it.
#include <poll.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "LibrarySnapshot.h"
#include "service/LibraryWatch.h"
#include "service/uPublicUnit.h"

namespace pinlore::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class LibraryWatchTest : public LibrarySnapshotTest {
protected:
    void SetUp() override {
        LibrarySnapshotTest::SetUp();
        Settings().WriteString("Setup", "ExcludeDirs", "skipped");
        Put("a.c", {Marker("A1"), Marker("A2")});
        Put("sub/b.h", {Marker("B")});
        Put("skipped/s.c", {Marker("S")});
        AddSearchPath(Dir());
        ReloadPathQuietly(Dir());
        Watch.QuietTime = 30ms;
        Watch.LostInterval = 50ms;
        Watch.WatchLibrary();
    }
    // Runs the watch as pinlore-cli does until it has been idle a while;
    // what was reported on the way.
    std::vector<std::string> Settle() {
        std::vector<std::string> told;
        auto idleSince = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - idleSince < 300ms) {
            int wait = Watch.MillisecondsUntilDue();
            pollfd p{Watch.Fd(), POLLIN, 0};
            ::poll(&p, 1, wait < 0 || wait > 50 ? 50 : wait);
            Watch.ReadEvents();
            if (!Watch.Due()) continue;
            auto changes = Watch.Flush();
            const std::size_t before = told.size();
            for (const auto& m : changes.Messages) told.push_back(m);
            for (const auto& c : ApplyWatchChanges(changes).Changes) told.push_back(FileChangeText(c));
            if (told.size() > before) idleSince = std::chrono::steady_clock::now();
        }
        return told;
    }
    TLibraryWatch Watch;
    TempDir Outside;
};

TEST_F(LibraryWatchTest, OutsideChangesReachTheLibraryAsAFreshScanLeavesIt) {
    struct Case {
        const char* Name;
        std::function<void()> Change;
    };
    const Case cases[] = {
        {"edit",
         [&] {
             Put("a.c", {Marker("A1"), Marker("A3")});
         }},
        {"add", [&] { Put("n.cpp", {Marker("N")}); }},
        {"delete", [&] { fs::remove(Dir("sub/b.h")); }},
        {"rename", [&] { fs::rename(Dir("a.c"), Dir("z.c")); }},
        {"new folder, filled at once",
         [&] {
             Put("fresh/x.c", {Marker("X")});
             Put("fresh/deeper/y.c", {Marker("Y")});
         }},
        {"a file in the new folder later", [&] { Put("fresh/deeper/w.c", {Marker("W")}); }},
        {"folder moved out", [&] { fs::rename(Dir("fresh"), Outside.File("fresh")); }},
        {"folder moved in", [&] { fs::rename(Outside.File("fresh"), Dir("sub/back")); }},
        {"a file in the moved-in folder", [&] { Put("sub/back/deeper/v.c", {Marker("V")}); }},
        {"folder moved inside", [&] { fs::rename(Dir("sub/back"), Dir("moved")); }},
        {"a file in the folder moved inside", [&] { Put("moved/deeper/u.c", {Marker("U")}); }},
        {"burst",
         [&] {
             for (int i = 0; i < 300; ++i) Put("burst/f" + std::to_string(i) + ".c", {Marker("F" + std::to_string(i))});
         }},
        {"excluded folder", [&] { Put("skipped/t.c", {Marker("T")}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Change();
        Settle();
        EXPECT_EQ(TakeLibrary(), FreshScan(Dir()));
    }
}

// A write of Pinlore's own leaves the library as it is: nothing is told.
TEST_F(LibraryWatchTest, AFileAlreadyInStepIsNotToldAsAChange) {
    const std::string text = ReadBytes(Dir("a.c"));
    WriteFileBytes(Dir("a.c"), text);
    EXPECT_THAT(Settle(), IsEmpty());
}

// A search path that goes is told once, however long it stays away; once
// back it is watched again.
TEST_F(LibraryWatchTest, AVanishedSearchPathIsToldOnceAndWatchedWhenBack) {
    fs::rename(Dir(), Outside.File("away"));
    EXPECT_THAT(Settle(), ElementsAre(HasSubstr("was moved"), "removed " + Dir("a.c") + " (2 markers)",
                                      "removed " + Dir("sub/b.h") + " (1 marker)"));
    EXPECT_THAT(LibraryFiles(), IsEmpty());
    std::this_thread::sleep_for(200ms);
    EXPECT_THAT(Settle(), IsEmpty());

    fs::rename(Outside.File("away"), Dir());
    auto told = Settle();
    ASSERT_FALSE(told.empty());
    EXPECT_THAT(told[0], HasSubstr("is back"));
    Put("after.c", {Marker("After")});
    Settle();
    EXPECT_EQ(TakeLibrary(), FreshScan(Dir()));
    EXPECT_THAT(TitlesByIdOf(Dir("after.c")), ElementsAre("After"));
}

// A tree needing more watches than allowed is told so (with the limit as it
// is then) and looked over from time to time instead; once the limit is
// raised it is watched live again.
TEST_F(LibraryWatchTest, ATreeOverTheWatchLimitIsPolledUntilTheLimitIsRaised) {
    std::size_t limit = 1;
    Watch.ReadWatchLimit = [&] { return limit; };
    Watch.PollInterval = 100ms;
    Watch.WatchLibrary();
    auto told = Settle();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_THAT(told[0], HasSubstr("(1, fs.inotify.max_user_watches)"));
    EXPECT_EQ(Watch.WatchCount(), 0u);
    Put("sub/polled.c", {Marker("P")});
    Settle();
    EXPECT_EQ(TakeLibrary(), FreshScan(Dir()));
    EXPECT_THAT(TitlesByIdOf(Dir("sub/polled.c")), ElementsAre("P"));

    limit = 100;
    told = Settle();
    EXPECT_THAT(told, ElementsAre(HasSubstr("live again")));
    EXPECT_GT(Watch.WatchCount(), 0u);
    // Told by its own event now, not by a look over the tree.
    Watch.PollInterval = 1h;
    Put("sub/live.c", {Marker("L")});
    Settle();
    EXPECT_THAT(TitlesByIdOf(Dir("sub/live.c")), ElementsAre("L"));
}

}  // namespace
}  // namespace pinlore::test
