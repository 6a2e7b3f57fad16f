/*
 * Tests a synchronous folder walker, the extension test it filters with, and a mapping between
 * file attribute flags and POSIX permissions. A finder is given a start path and a search mask;
 * SetEnabled(true) then runs the whole walk before returning. During the walk it fires OnFoundDir
 * and OnFoundFile depth-first in name order and OnSearchCompeleted exactly once, by which point
 * Enabled is already false. TEventLog records those events relative to the root, and kSampleEvents
 * is the order expected for MakeSampleTree. Further tests cover stopping from a handler, links,
 * unreadable or vanishing folders, paths longer than PATH_MAX, and the throttled pending-message
 * pass.
 */
#include "import/FILEFIND.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace pinlore;
using pinlore::test::TempDir;
using pinlore::test::WriteBytes;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
namespace fs = std::filesystem;

namespace {

// Hooks a finder's events and keeps them as "dir <path>", "file <path>" and
// "done", paths relative to the root.
struct TEventLog {
    TEventLog(TFileFind& finder, const std::string& root) : Root(root) {
        // The trailing slash lets Rel strip the separator together with the root.
        if (Root.back() != '/') Root += '/';
        // The handlers capture this, so a log must stay where it was built and outlive every walk
        // of its finder.
        finder.OnFoundDir = [this](TFileFind& f) { Events.push_back("dir " + Rel(f.FoundPath())); };
        finder.OnFoundFile = [this](TFileFind& f) { Events.push_back("file " + Rel(f.FoundPath())); };
        finder.OnSearchCompeleted = [this](TFileFind& f) {
            Events.push_back("done");
            // Records whether the finder already reads as disabled when completion fires.
            EnabledAtDone = f.Enabled();
        };
    }
    std::string Rel(const std::string& path) const {
        // rfind at position 0 is a prefix test; a path outside the root is kept whole, marked with
        // "!" so a mismatch shows in the expectation.
        return path.rfind(Root, 0) == 0 ? path.substr(Root.size()) : "!" + path;
    }
    std::string Root;
    std::vector<std::string> Events;
    // Starts true so that a missing "done" event also fails the checks for false.
    bool EnabledAtDone = true;
};

void Touch(const fs::path& path) { WriteBytes(path.string(), "x"); }

// a.pas, b.txt, sub/c.PAS, sub/deeper/d.pas, x.p, z.pas
void MakeSampleTree(const fs::path& root) {
    fs::create_directories(root / "sub" / "deeper");
    for (const char* name : {"a.pas", "b.txt", "sub/c.PAS", "sub/deeper/d.pas", "x.p", "z.pas"}) Touch(root / name);
}

// b.txt is absent, x.p is present because the mask is matched as a substring, and each folder is
// reported just before its own contents.
const std::vector<std::string> kSampleEvents = {
    "file a.pas", "dir sub", "file sub/c.PAS", "dir sub/deeper", "file sub/deeper/d.pas", "file x.p",
    "file z.pas", "done"};

void Walk(TFileFind& finder, const std::string& start, const std::string& mask) {
    finder.SetStartPath(start);
    finder.SetSearch(mask);
    // Enabling comes last because it starts the walk; changing the search afterwards would disable
    // the finder again.
    finder.SetEnabled(true);
}

// Restores the process-wide pending-message pass.
struct TPassScope {
    // SetProcessMessages hands back the previous pass, which the destructor reinstalls.
    explicit TPassScope(TProcessMessages pass) : Previous(SetProcessMessages(std::move(pass))) {}
    ~TPassScope() { SetProcessMessages(std::move(Previous)); }
    TProcessMessages Previous;
};

}  // namespace

// A name matches when its last extension, dot included, appears anywhere in the mask: ".p" lies in
// "*.pas" and ".h" in "*.htm". Only the last path component is examined, a lone trailing dot is no
// extension, and an empty mask never matches.
TEST(MatchesSearch, ComparesTheExtensionAsSubstringOfTheMask) {
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    } cases[] = {
        {"unit1.pas", "*.pas;*.dpr", true},
        {"project.DPR", "*.pas;*.dpr", true},
        {"unit1.pas", "*.PAS", true},
        {"x.p", "*.pas", true},  // the mask is not a pattern
        {"a.c", "*.cpp", true},
        {"a.h", "*.htm", true},
        {"a.pas.bak", "*.pas", false},  // only the last extension counts
        {"a.txt", "*.pas", false},
        {"Makefile", "*.pas;*.dpr", false},
        {"trailing.", "*.pas", false},  // a bare dot is no extension
        {"dir.pas/file", "*.pas", false},
        {"/src/dir/unit.pas", "*.pas", true},
        {".pas", "*.pas", true},
        {"a.pas", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchesSearch(c.name, c.mask), c.matches) << c.name << " in " << c.mask;
}

TEST(FileFind, StartsIdleAndEmpty) {
    TFileFind finder;
    EXPECT_FALSE(finder.Enabled());
    EXPECT_EQ(finder.Search(), "");
    EXPECT_EQ(finder.StartPath(), "");
    EXPECT_EQ(finder.FoundPath(), "");
}

// With an empty search, enabling only stores the flag and walks nothing; setting a search
// afterwards clears the flag, again without a walk.
TEST(FileFind, EmptySearchOnlyStoresEnabledUntilTheSearchChanges) {
    TempDir dir;
    MakeSampleTree(dir.Path());
    TFileFind finder;
    TEventLog log(finder, dir.Path());
    finder.SetStartPath(dir.Path().string());
    finder.SetEnabled(true);
    EXPECT_TRUE(log.Events.empty());
    EXPECT_TRUE(finder.Enabled());
    finder.SetSearch("*.pas");
    EXPECT_FALSE(finder.Enabled());
    EXPECT_TRUE(log.Events.empty());
}

TEST(FileFind, ReportsMatchingFilesDepthFirstWithFullPaths) {
    TempDir dir;
    MakeSampleTree(dir.Path());
    const std::string root = dir.Path().string();
    // With or without a trailing slash on the start path, the events and full paths are the same,
    // with no doubled separator.
    for (const std::string& start : {root, root + "/"}) {
        TFileFind finder;
        TEventLog log(finder, root);
        std::vector<std::string> found;
        // Keeps the log's handler so the wrapper below can record the path and still log the
        // event.
        auto logFile = finder.OnFoundFile;
        finder.OnFoundFile = [&](TFileFind& f) {
            found.push_back(f.FoundPath());
            logFile(f);
        };
        Walk(finder, start, "*.pas");
        EXPECT_THAT(log.Events, ElementsAreArray(kSampleEvents)) << start;
        EXPECT_FALSE(log.EnabledAtDone);
        EXPECT_FALSE(finder.Enabled());
        EXPECT_EQ(found.front(), root + "/a.pas");
        EXPECT_EQ(found[1], root + "/sub/c.PAS");
    }
}

TEST(FileFind, MissingOrEmptyStartPathOnlyCompletes) {
    TempDir dir;
    for (const std::string& start : {dir.File("missing"), std::string()}) {
        TFileFind finder;
        TEventLog log(finder, dir.Path());
        Walk(finder, start, "*.pas");
        EXPECT_THAT(log.Events, ElementsAre("done")) << start;
        EXPECT_FALSE(finder.Enabled());
    }
}

// The handler stops once the log holds stopAt + 1 events. With stopAt 1, the walk reports "file
// a.pas" and "dir sub", skips everything inside sub and beyond, and still ends with "done".
TEST(FileFind, SettingEnabledFalseInAHandlerStopsTheWholeWalk) {
    TempDir dir;
    MakeSampleTree(dir.Path());
    // Stop at the n-th event: everything up to it and "done" are reported.
    for (std::size_t stopAt : {0u, 1u, 2u, 3u, 4u}) {
        TFileFind finder;
        TEventLog log(finder, dir.Path());
        auto onDir = finder.OnFoundDir;
        auto onFile = finder.OnFoundFile;
        auto maybeStop = [&](TFileFind& f) {
            if (log.Events.size() == stopAt + 1) f.SetEnabled(false);
        };
        finder.OnFoundDir = [&](TFileFind& f) {
            onDir(f);
            maybeStop(f);
        };
        finder.OnFoundFile = [&](TFileFind& f) {
            onFile(f);
            maybeStop(f);
        };
        Walk(finder, dir.Path().string(), "*.pas");
        std::vector<std::string> expected(kSampleEvents.begin(), kSampleEvents.begin() + stopAt + 1);
        expected.push_back("done");
        EXPECT_THAT(log.Events, ElementsAreArray(expected)) << "stop at " << stopAt;
        EXPECT_FALSE(finder.Enabled());
    }
}

// The throw at the first folder ends the walk, but "done" still fires and Enabled is cleared
// before the exception reaches the caller.
TEST(FileFind, HandlerErrorEndsTheWalkAndReachesTheCaller) {
    TempDir dir;
    MakeSampleTree(dir.Path());
    TFileFind finder;
    TEventLog log(finder, dir.Path());
    finder.OnFoundDir = [](TFileFind&) { throw std::runtime_error("handler failed"); };
    EXPECT_THROW(Walk(finder, dir.Path().string(), "*.pas"), std::runtime_error);
    EXPECT_THAT(log.Events, ElementsAre("file a.pas", "done"));
    EXPECT_FALSE(finder.Enabled());
    EXPECT_FALSE(log.EnabledAtDone);

    // The finder walks again afterwards.
    TEventLog again(finder, dir.Path());
    finder.SetEnabled(true);
    EXPECT_THAT(again.Events, ElementsAreArray(kSampleEvents));
}

TEST(FileFind, LinksToFoldersAreNotFollowedLinksToFilesAreReported) {
    TempDir dir;
    const fs::path root = dir.Path();
    fs::create_directories(root / "sub");
    Touch(root / "a.pas");
    // A folder link back to the root: not reported, not followed.
    fs::create_directory_symlink("..", root / "sub" / "loop");       // a loop
    // A link to a folder whose name matches the mask is reported neither as a folder nor as a
    // file.
    fs::create_directory_symlink(root / "sub", root / "alias.pas");  // folder named like a file
    fs::create_symlink(root / "a.pas", root / "sub" / "link.pas");
    fs::create_symlink(root / "gone.pas", root / "sub" / "dangling.pas");
    // A pipe whose name matches the mask; it does not appear in the events.
    ASSERT_EQ(::mkfifo((root / "sub" / "pipe.pas").c_str(), 0644), 0);

    TFileFind finder;
    TEventLog log(finder, root);
    Walk(finder, root.string(), "*.pas");
    // Only the link to a regular file is reported; the dangling link is left out.
    EXPECT_THAT(log.Events, ElementsAre("file a.pas", "dir sub", "file sub/link.pas", "done"));
}

TEST(FileFind, StartPathMayBeALinkToAFolder) {
    TempDir dir;
    MakeSampleTree(dir.Path() / "real");
    fs::create_directory_symlink(dir.Path() / "real", dir.Path() / "link");
    TFileFind finder;
    // The log's root is the link itself, because found paths keep the start path as given.
    TEventLog log(finder, dir.File("link"));
    Walk(finder, dir.File("link"), "*.pas");
    EXPECT_THAT(log.Events, ElementsAreArray(kSampleEvents));
}

TEST(FileFind, UnreadableFolderIsSkipped) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads folders without permissions";
    TempDir dir;
    const fs::path root = dir.Path();
    fs::create_directories(root / "locked");
    Touch(root / "locked" / "hidden.pas");
    Touch(root / "z.pas");
    fs::permissions(root / "locked", fs::perms::none);
    TFileFind finder;
    TEventLog log(finder, root);
    Walk(finder, root.string(), "*.pas");
    fs::permissions(root / "locked", fs::perms::owner_all);
    // The locked folder is still reported, only its contents are unread, and the walk goes on to
    // z.pas.
    EXPECT_THAT(log.Events, ElementsAre("dir locked", "file z.pas", "done"));
}

TEST(FileFind, EntriesVanishingDuringTheWalkDoNotStopIt) {
    TempDir dir;
    const fs::path root = dir.Path();
    fs::create_directories(root / "a" / "inner");
    fs::create_directories(root / "b");
    Touch(root / "a" / "inner" / "x.pas");
    Touch(root / "b" / "y.pas");
    Touch(root / "c.pas");
    TFileFind finder;
    TEventLog log(finder, root);
    auto onDir = finder.OnFoundDir;
    finder.OnFoundDir = [&](TFileFind& f) {
        onDir(f);
        // Deleting a just after its report means its inner folder and x.pas are never reported,
        // and the walk carries on to b.
        if (f.FoundPath() == (root / "a").string()) fs::remove_all(root / "a");
    };
    Walk(finder, root.string(), "*.pas");
    EXPECT_THAT(log.Events, ElementsAre("dir a", "dir b", "file b/y.pas", "file c.pas", "done"));
}

namespace {

// A chain of single-letter folders depth levels deep under parent, built with
// relative calls; returns the bottom folder's path.
fs::path MakeChain(const fs::path& parent, int depth) {
    // Each level is created and opened relative to the previous folder's descriptor, so no call
    // ever takes a long path; the old descriptor is closed once the next is open.
    int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth; ++i) {
        if (::mkdirat(fd, "d", 0755) != 0) throw std::runtime_error("mkdirat");
        int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    ::close(fd);
    fs::path bottom = parent;
    // Only a path string is built here, and it may be longer than a call could accept.
    for (int i = 0; i < depth; ++i) bottom /= "d";
    return bottom;
}

}  // namespace

TEST(FileFind, DeepTreeIsWalkedWithoutRecursion) {
    TempDir dir;
    constexpr int kDepth = 1800;
    const fs::path bottom = MakeChain(dir.Path(), kDepth);
    Touch(bottom / "deep.pas");
    Touch(dir.Path() / "top.pas");

    TFileFind finder;
    int dirs = 0;
    std::vector<std::string> files;
    finder.OnFoundDir = [&](TFileFind&) { ++dirs; };
    finder.OnFoundFile = [&](TFileFind& f) { files.push_back(f.FoundPath()); };
    Walk(finder, dir.Path().string(), "*.pas");
    // Each of the 1800 folders is reported once, and deep.pas comes before top.pas because the
    // folder "d" sorts before it.
    EXPECT_EQ(dirs, kDepth);
    EXPECT_THAT(files, ElementsAre((bottom / "deep.pas").string(), dir.File("top.pas")));
}

TEST(FileFind, PathsBeyondPathMaxAreLeftOut) {
    // Two chains, each openable by path, spliced into one that is too long to
    // open by path below a certain depth; split again before clean-up.
    TempDir dir;
    constexpr int kDepth = 1500;
    fs::create_directory(dir.Path() / "u");
    // Each chain alone is short enough to reach by path; renaming l under the bottom of u joins
    // them into one chain that is too long.
    const fs::path upper = MakeChain(dir.Path() / "u", kDepth);
    Touch(upper / "reachable.pas");
    fs::create_directory(dir.Path() / "l");
    const fs::path lower = MakeChain(dir.Path() / "l", kDepth);
    Touch(lower / "unreachable.pas");
    ASSERT_EQ(::rename((dir.Path() / "l").c_str(), (upper / "l").c_str()), 0);
    struct TSplit {
        fs::path from, to;
        ~TSplit() { ::rename(from.c_str(), to.c_str()); }
    } split{upper / "l", dir.Path() / "l"};
    // Each level of the lower chain adds "/d", two characters, so the joined path exceeds
    // PATH_MAX.
    ASSERT_GT(upper.string().size() + 2 * kDepth, std::size_t{PATH_MAX});

    TFileFind finder;
    std::size_t longest = 0;
    int completed = 0;
    std::vector<std::string> files;
    finder.OnFoundDir = [&](TFileFind& f) { longest = std::max(longest, f.FoundPath().size()); };
    finder.OnFoundFile = [&](TFileFind& f) { files.push_back(f.FoundPath()); };
    finder.OnSearchCompeleted = [&](TFileFind&) { ++completed; };
    std::vector<std::string> tooLong;
    finder.OnPathTooLong = [&](TFileFind& f) { tooLong.push_back(f.FoundPath()); };
    Walk(finder, dir.Path().string(), "*.pas");
    EXPECT_THAT(files, ElementsAre((upper / "reachable.pas").string()));
    EXPECT_LT(longest, std::size_t{PATH_MAX});
    // Folders are reported as long as their path fits, so the deepest one reported comes within a
    // few characters of PATH_MAX.
    EXPECT_GT(longest, std::size_t{PATH_MAX} - 4);
    EXPECT_EQ(completed, 1);
    // The one folder that no longer fits is told, once, and not walked.
    ASSERT_EQ(tooLong.size(), 1u);
    // The check allows one more character, the "/" that opening a folder appends.
    EXPECT_GE(tooLong[0].size() + 1, std::size_t{PATH_MAX});  // a folder is opened with its "/"
    EXPECT_EQ(tooLong[0].rfind((upper / "l").string(), 0), 0u);
}

TEST(FileFind, PendingMessagePassRunsAtTheFirstEntryAndCanStopTheWalk) {
    TempDir dir;
    MakeSampleTree(dir.Path());
    int installedCalls = 0;
    // The pass installed for the whole process runs when no finder-specific pass is set.
    TPassScope scope([&] { ++installedCalls; });

    TFileFind finder;
    TEventLog log(finder, dir.Path());
    Walk(finder, dir.Path().string(), "*.pas");
    EXPECT_GE(installedCalls, 1);
    EXPECT_THAT(log.Events, ElementsAreArray(kSampleEvents));

    // The finder's own pass wins over the installed one; stopping there
    // reports nothing more.
    installedCalls = 0;
    TEventLog stopped(finder, dir.Path());
    // The finder's own pass takes precedence, and disabling inside it, before the first entry,
    // leaves only "done".
    finder.ProcessMessages = [&] { finder.SetEnabled(false); };
    finder.SetEnabled(true);
    EXPECT_EQ(installedCalls, 0);
    EXPECT_THAT(stopped.Events, ElementsAre("done"));
    EXPECT_FALSE(finder.Enabled());
}

TEST(FileFind, PendingMessagePassIsThrottled) {
    TempDir dir;
    // 4000 files in 40 folders, enough for the walk to span several throttle intervals.
    constexpr int kFiles = 4000;
    for (int i = 0; i < 40; ++i) {
        fs::path sub = dir.Path() / ("s" + std::to_string(i));
        fs::create_directory(sub);
        for (int j = 0; j < kFiles / 40; ++j) Touch(sub / ("f" + std::to_string(j) + ".pas"));
    }
    TFileFind finder;
    int calls = 0;
    int files = 0;
    finder.ProcessMessages = [&] { ++calls; };
    finder.OnFoundFile = [&](TFileFind&) { ++files; };
    auto start = std::chrono::steady_clock::now();
    Walk(finder, dir.Path().string(), "*.pas");
    auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(files, kFiles);
    EXPECT_GE(calls, 1);
    // After the first call, at most one call per interval: a walk lasting five intervals allows at
    // most 6 calls.
    EXPECT_LE(calls, 1 + elapsed / TFileFind::kProcessMessagesInterval);
}

TEST(FileAttrSet, BitsFollowTheAttributeTable) {
    // The flag values add up: 0x1 with 0x80 gives 0x81, and 0x10 with 0x1000 gives 0x1010.
    EXPECT_EQ((TFileAttrSet{TFileAttr::ReadOnly, TFileAttr::Normal}.Bits()), 0x81u);
    EXPECT_EQ((TFileAttrSet{TFileAttr::Directory, TFileAttr::Offline}.Bits()), 0x1010u);
    // Bits that match no flag are dropped, so these three give an empty set.
    EXPECT_EQ(TFileAttrSet::FromBits(0x8 | 0x40 | 0x2000), TFileAttrSet{});  // no flag of theirs
    TFileAttrSet all = TFileAttrSet::FromBits(0xFFFFFFFFu);
    // Of all 32 bits, exactly these nine flags survive, and converting back returns the same set.
    EXPECT_EQ(all.Bits(), 0x1000u | 0x800 | 0x100 | 0x80 | 0x20 | 0x10 | 0x4 | 0x2 | 0x1);
    EXPECT_EQ(TFileAttrSet::FromBits(all.Bits()), all);
}

TEST(FileAttrSet, GetMapsPermissionsKindAndName) {
    TempDir dir;
    const fs::path root = dir.Path();
    Touch(root / "plain.c");
    Touch(root / "locked.c");
    // The owner lacks write permission, so the file counts as ReadOnly; the group's write bit does
    // not change that.
    fs::permissions(root / "locked.c", fs::perms::owner_read | fs::perms::group_write);
    Touch(root / ".hidden");
    fs::create_directory(root / "folder");
    fs::create_directory(root / ".git");
    fs::create_symlink(root / "plain.c", root / "link.c");
    using A = TFileAttr;
    struct Case {
        std::string path;
        TFileAttrSet expected;
    } cases[] = {
        {(root / "plain.c").string(), {A::Normal}},
        {(root / "link.c").string(), {A::Normal}},
        {(root / "locked.c").string(), {A::ReadOnly}},
        {(root / ".hidden").string(), {A::Hidden}},
        {(root / "folder").string(), {A::Directory}},
        {(root / "folder/").string(), {A::Directory}},
        {(root / ".git").string(), {A::Directory, A::Hidden}},
        {(root / "missing").string(), {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(GetFileAttrSet(c.path).Bits(), c.expected.Bits()) << c.path;
}

TEST(FileAttrSet, SetChangesOnlyTheWriteBits) {
    TempDir dir;
    const std::string path = dir.File(".file.c");
    Touch(path);
    auto mode = [&] { return fs::status(path).permissions(); };
    using P = fs::perms;
    using A = TFileAttr;

    fs::permissions(path, P::owner_read | P::group_read | P::others_read);
    // Normal adds only the owner's write bit; the read bits are left as they were.
    ASSERT_TRUE(SetFileAttrSet(path, {A::Normal}));
    EXPECT_EQ(mode(), P::owner_read | P::owner_write | P::group_read | P::others_read);
    // Hidden comes from the leading dot in the name, so no permission change removes it.
    EXPECT_EQ(GetFileAttrSet(path), (TFileAttrSet{A::Hidden}));  // hidden stays with the name

    fs::permissions(path, P::owner_read | P::owner_write | P::group_read | P::group_write | P::others_write);
    // ReadOnly clears every write bit, owner, group and others, while Archive has no effect on the
    // mode.
    ASSERT_TRUE(SetFileAttrSet(path, {A::ReadOnly, A::Archive}));
    EXPECT_EQ(mode(), P::owner_read | P::group_read);
    EXPECT_EQ(GetFileAttrSet(path), (TFileAttrSet{A::ReadOnly, A::Hidden}));

    // An empty set means not read-only, which restores only the owner's write bit; group write
    // stays off.
    ASSERT_TRUE(SetFileAttrSet(path, {}));  // no read-only: writable again
    EXPECT_EQ(mode(), P::owner_read | P::owner_write | P::group_read);
    EXPECT_TRUE(fs::exists(path));

    // A missing file makes the call return false.
    EXPECT_FALSE(SetFileAttrSet(dir.File("missing"), {A::Normal}));
}
