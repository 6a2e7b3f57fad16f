// pinlore-cli watch: files changed by other programs while it runs reach the
// library as a fresh scan would leave it, one line told for each.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CliRunner.h"
#include "support/TestSupport.h"

namespace pinlore::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

std::string Marker(const std::string& title) {
    return "//<-M-><-C->" + title + "</-C-><-T->T\\</-T-><-H-></-H-></-M->\n";
}

class CliWatch : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the Slashes type (.c, .h) is enabled. The ExcludeDirs entry keeps any folder named
        // "skipped" out of the walks, as the last step of the first test relies on.
        WriteBytes(Home.File("pinlore.INI"), "[FileType]\nSlashes=*.c;*.h|//||True\n[Setup]\nExcludeDirs=skipped\n");
        Put("a.c", Marker("A"));
        Put("sub/b.h", Marker("B"));
        // The library holds a.c and sub/b.h with one marker each before any watch starts, which is
        // why the first change is told as "1 -> 2".
        ASSERT_EQ(RunCli(Home, Io, {"import", Src.Path().string()}).Status, 0);
    }
    void TearDown() override {
        // If a test stopped before Stop, the watch is still running: it is killed and reaped here
        // so it does not outlive the test.
        if (Pid > 0) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
        }
    }
    std::string Path(const std::string& rel) const { return Src.File(rel); }
    void Put(const std::string& rel, const std::string& text) {
        // The parent folders are created first, so nested paths such as new/deep/q.c can be
        // written directly.
        fs::create_directories(fs::path(Path(rel)).parent_path());
        WriteBytes(Path(rel), text);
    }

    // Starts pinlore-cli watch and waits until it watches.
    void Start(const std::vector<std::string>& args) {
        Pid = ::fork();
        ASSERT_GE(Pid, 0);
        if (Pid == 0) {
            ::setenv("PINLORE_HOME", Home.Path().c_str(), 1);
            // In the child, stdout and stderr are sent to files the parent polls. _exit(127) ends
            // a child that could not redirect or exec without running the test process's exit
            // handlers.
            FILE* out = std::freopen(Io.File("watch.out").c_str(), "w", stdout);
            FILE* err = std::freopen(Io.File("watch.err").c_str(), "w", stderr);
            if (!out || !err) ::_exit(127);
            std::vector<char*> argv{const_cast<char*>(PINLORE_CLI_PATH), const_cast<char*>("watch")};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(PINLORE_CLI_PATH, argv.data());
            ::_exit(127);
        }
        // Changes are made only after "Watching" appears on stderr, so none happens before the
        // watch is set up.
        ASSERT_TRUE(WaitFor([&] { return Err().find("Watching") != std::string::npos; })) << Err();
    }
    // The child may not have created the file yet, which is read as no output.
    std::string Out() const { return fs::exists(Io.File("watch.out")) ? ReadBytes(Io.File("watch.out")) : ""; }
    std::string Err() const { return fs::exists(Io.File("watch.err")) ? ReadBytes(Io.File("watch.err")) : ""; }
    // Waits (for a generous while) until the condition holds.
    static bool WaitFor(const std::function<bool()>& condition) {
        // Polls every 20 ms for up to 30 s, then checks one last time after the deadline.
        for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
            if (condition()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return condition();
    }
    // Makes the change and waits until the watch has told these lines.
    void Expect(const std::function<void()>& change, const std::vector<std::string>& lines) {
        // Only output that arrives after this point is compared, so earlier lines do not count.
        const std::size_t before = Out().size();
        change();
        std::string told;
        WaitFor([&] {
            told = Out().substr(before);
            // The wait ends once at least as many lines as expected have arrived. The exact
            // comparison after it then also fails on extra or different lines.
            return std::count(told.begin(), told.end(), '\n') >= static_cast<long>(lines.size());
        });
        std::string expected;
        for (const auto& l : lines) expected += l + "\n";
        EXPECT_EQ(told, expected);
    }
    int Stop(int signal) {
        ::kill(Pid, signal);
        int status = 0;
        ::waitpid(Pid, &status, 0);
        Pid = -1;
        // Returns the exit code, or -1 if the signal ended the program. Pid is reset so TearDown
        // does not kill it again.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // What the library lists: files and markers.
    std::string Library() {
        // The file list and the JSON export together stand for the library's state in the
        // comparison at the end.
        return RunCli(Home, Io, {"files"}).Out + RunCli(Home, Io, {"export", "--format", "json"}).Out;
    }

    // Outside is a folder beyond the search path, used to move folders out and back in.
    TempDir Home, Src, Io, Outside;
    pid_t Pid = -1;
};

TEST_F(CliWatch, ChangesFromOutsideAreToldAndStoredAsAFreshScanStoresThem) {
    Start({});
    Expect([&] { Put("a.c", Marker("A") + Marker("A2")); }, {"changed " + Path("a.c") + " (1 -> 2 markers)"});
    Expect([&] { Put("sub/n.h", Marker("N")); }, {"added " + Path("sub/n.h") + " (1 marker)"});
    Expect([&] { fs::remove(Path("sub/n.h")); }, {"removed " + Path("sub/n.h") + " (1 marker)"});
    // A rename is told as a removal and an addition, each with the file's 2 markers.
    Expect([&] { fs::rename(Path("a.c"), Path("z.c")); },
           {"removed " + Path("a.c") + " (2 markers)", "added " + Path("z.c") + " (2 markers)"});
    Expect([&] { Put("new/deep/q.c", Marker("Q")); }, {"added " + Path("new/deep/q.c") + " (1 marker)"});
    // A folder moved out is told file by file, for the files under it.
    Expect([&] { fs::rename(Path("new"), Outside.File("new")); }, {"removed " + Path("new/deep/q.c") + " (1 marker)"});
    Expect([&] { fs::rename(Outside.File("new"), Path("sub/in")); },
           {"added " + Path("sub/in/deep/q.c") + " (1 marker)"});
    Expect([&] { Put("sub/in/deep/r.c", Marker("R")); }, {"added " + Path("sub/in/deep/r.c") + " (1 marker)"});
    std::vector<std::string> burst;
    // The names f1000 to f1199 all have four digits, so the expected order by name is also their
    // numeric order.
    for (int i = 0; i < 200; ++i)
        burst.push_back("added " + Path("burst/f" + std::to_string(1000 + i) + ".c") + " (1 marker)");
    Expect(
        [&] {
            for (int i = 0; i < 200; ++i) Put("burst/f" + std::to_string(1000 + i) + ".c", Marker("F"));
        },
        burst);
    // Left out: a folder the walks leave out, a file of no enabled type.
    Expect(
        [&] {
            Put("skipped/s.c", Marker("S"));
            Put("notes.txt", Marker("T"));
            // Of the three writes, only z.c is told: skipped/ is left out and .txt is no enabled
            // type.
            Put("z.c", Marker("Z"));
        },
        {"changed " + Path("z.c") + " (2 -> 1 marker)"});

    EXPECT_EQ(Stop(SIGTERM), 0) << Err();
    const std::string watched = Library();
    // A full reload scans afresh. Equal output before and after proves the watch stored what a
    // fresh scan stores.
    ASSERT_EQ(RunCli(Home, Io, {"reload", "--full"}).Status, 0);
    EXPECT_EQ(watched, Library());
}

// With --json the watch tells when it has caught up: once it watches, and
// after each batch it told; a consumer waits for that, not for a while.
TEST_F(CliWatch, JsonLinesTellWhenTheWatchHasCaughtUpAndCtrlCEnds) {
    const std::string ready = "{\"event\":\"ready\"}\n";
    // The watch covers only the sub folder and writes one JSON object per line.
    Start({"--json", Src.File("sub")});
    ASSERT_TRUE(WaitFor([&] { return Out() == ready; })) << Out();
    // Emptying b.h is told as "changed" with 0 markers, down from the 1 it had.
    Put("sub/b.h", "");
    Put("sub/c.h", Marker("C"));
    // The wait is for a second ready line after the events, which marks the batch as fully told.
    ASSERT_TRUE(WaitFor([&] { return Out().size() > ready.size() && Out().ends_with(ready); })) << Out();
    EXPECT_EQ(Out(), ready + "{\"event\":\"changed\",\"path\":\"" + Path("sub/b.h") +
                         "\",\"markers\":0,\"markersBefore\":1}\n"
                         "{\"event\":\"added\",\"path\":\"" +
                         Path("sub/c.h") + "\",\"markers\":1,\"markersBefore\":0}\n" + ready);
    EXPECT_EQ(Stop(SIGINT), 0) << Err();
}

// The watch ends as soon as the program reading its output is gone, without
// waiting for a change to tell.
TEST_F(CliWatch, EndsWhenNobodyReadsItsOutput) {
    int pipeFds[2];
    // The child's stdout is the pipe's write end. Once the parent has closed both of its own ends,
    // no reader is left.
    ASSERT_EQ(::pipe(pipeFds), 0);
    Pid = ::fork();
    ASSERT_GE(Pid, 0);
    if (Pid == 0) {
        ::setenv("PINLORE_HOME", Home.Path().c_str(), 1);
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        if (!std::freopen(Io.File("watch.err").c_str(), "w", stderr)) ::_exit(127);
        ::execl(PINLORE_CLI_PATH, PINLORE_CLI_PATH, "watch", "--json", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    ASSERT_TRUE(WaitFor([&] { return Err().find("Watching") != std::string::npos; })) << Err();
    ::close(pipeFds[0]);
    int status = 0;
    // The child is polled without blocking until it has ended, and no file change is made
    // meanwhile.
    ASSERT_TRUE(WaitFor([&] { return ::waitpid(Pid, &status, WNOHANG) == Pid; })) << "still watching";
    Pid = -1;
    // The program must exit on its own, not be ended by a signal such as SIGPIPE.
    EXPECT_TRUE(WIFEXITED(status)) << "ended by a signal";
}

TEST_F(CliWatch, AFolderOutsideTheSearchPathsIsRefused) {
    // Outside was never imported, so watching it fails with status 1.
    TRun r = RunCli(Home, Io, {"watch", Outside.Path().string()});
    EXPECT_EQ(r.Status, 1);
    EXPECT_THAT(r.Err, HasSubstr("is not in a search path"));
}

}  // namespace
}  // namespace pinlore::test
