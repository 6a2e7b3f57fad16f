// The mending of in-place writes that a stopped program left: a file is put
// back only when it holds exactly what the stopped write left, and whatever
// was written to it since is kept.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "base/FileIO.h"
#include "base/FileIOInternal.h"
#include "support/TestSupport.h"

namespace pinlore::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The journal folder in force for a scope.
class JournalFolder {
public:
    explicit JournalFolder(const std::string& folder) { SetWriteJournalFolder(folder); }
    ~JournalFolder() { SetWriteJournalFolder({}); }
};

// What a program killed in the middle of an in-place write of newText over
// file leaves: its note (and the copy of the new text) in journal, and the
// backup holding the file's text as it is now.
void LeaveNote(const std::string& journal, const std::string& file, const std::string& backup,
               const std::string& newText) {
    WriteBytes(backup, ReadBytes(file));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SetWriteJournalFolder(journal);
        struct stat st {};
        const std::string_view piece = newText;
        // Never closed: the program ends without taking its note away.
        auto* note = new fileio_detail::TJournalNote;
        ::_exit(::stat(file.c_str(), &st) == 0 && note->Open(file, backup, st, {&piece, 1}) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The files of a folder, by name, with their contents.
std::map<std::string, std::string> Contents(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (fs::is_regular_file(fs::symlink_status(e.path()))) out[e.path().filename().string()] = ReadBytes(e.path());
    return out;
}

TEST(WriteJournal, PutsBackOnlyWhatTheStoppedWriteLeft) {
    const std::string old = "alpha\nbeta\ngamma\n";
    const std::string longer = "ALPHA\nBETA\nGAMMA\nDELTA\n", shorter = "ALPHA\nb\n";
    const std::string user = "/* USER LINE */\n";
    enum TOutcome { Quiet, PutBack, LeftAlone };
    struct Case {
        const char* name;
        std::string newText;
        std::function<void(const std::string& file, const std::string& outside)> after;  // what happens to the file
        TOutcome outcome;
    };
    auto holds = [](std::string text) {
        return [text](const std::string& file, const std::string&) {
            // In place, as the write itself does: the inode stays.
            int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            ::close(fd);
        };
    };
    const Case cases[] = {
        {"not begun", longer, holds(old), Quiet},
        {"stopped after three bytes", longer, holds(longer.substr(0, 3) + old.substr(3)), PutBack},
        {"stopped past the old end", longer, holds(longer.substr(0, 20)), PutBack},
        {"written, not yet cut", shorter, holds(shorter + old.substr(shorter.size())), PutBack},
        {"done", shorter, holds(shorter), Quiet},
        {"appended to after the stop", longer, holds(longer.substr(0, 3) + old.substr(3) + user), LeftAlone},
        {"appended to when done", shorter, holds(shorter + user), LeftAlone},
        {"appended to before the write began", longer, holds(old + user), LeftAlone},
        {"changed in place beyond the written bytes", longer,
         holds(longer.substr(0, 3) + old.substr(3, 7) + "X" + old.substr(11)), LeftAlone},
        {"saved by rename", longer,
         [&](const std::string& file, const std::string&) {
             const std::string saved = file + ".saved";
             WriteBytes(saved, longer.substr(0, 3) + old.substr(3));  // even a state the write could leave
             fs::rename(saved, file);
         },
         LeftAlone},
        {"a link in its place", longer,
         [&](const std::string& file, const std::string& outside) {
             WriteBytes(outside, longer.substr(0, 3) + old.substr(3));
             fs::remove(file);
             fs::create_symlink(outside, file);
         },
         LeftAlone},
        {"removed", longer, [](const std::string& file, const std::string&) { fs::remove(file); }, LeftAlone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir, elsewhere;
        const std::string journal = dir.File("journal"), file = dir.File("a.c");
        const std::string backup = dir.File(".a.c.pinlore-backup-Ab12Cd"),
                          visible = dir.File("a.c.pinlore-backup-Ab12Cd");
        const std::string outside = elsewhere.File("outside.c");
        WriteBytes(file, old);
        LeaveNote(journal, file, backup, c.newText);
        c.after(file, outside);
        const std::string outsideBefore = fs::exists(outside) ? ReadBytes(outside) : "";
        const auto before = Contents(dir.Path());

        JournalFolder folder(journal);
        const std::vector<std::string> messages = RecoverInterruptedWrites();
        EXPECT_TRUE(fs::is_empty(journal));
        EXPECT_TRUE(RecoverInterruptedWrites().empty()) << "told once";
        if (fs::exists(outside)) {
            EXPECT_EQ(ReadBytes(outside), outsideBefore) << "written through a link";
        }
        auto now = Contents(dir.Path());
        switch (c.outcome) {
            case Quiet:
                EXPECT_THAT(messages, ::testing::IsEmpty());
                EXPECT_FALSE(now.count(".a.c.pinlore-backup-Ab12Cd"));
                EXPECT_EQ(now["a.c"], before.at("a.c"));
                break;
            case PutBack:
                ASSERT_EQ(messages.size(), 1u);
                EXPECT_THAT(messages[0], HasSubstr("put back"));
                EXPECT_EQ(now, (std::map<std::string, std::string>{{"a.c", old}}));
                break;
            case LeftAlone: {
                ASSERT_EQ(messages.size(), 1u);
                EXPECT_THAT(messages[0], HasSubstr("\"" + file + "\""));
                EXPECT_THAT(messages[0], HasSubstr("\"" + visible + "\""));
                auto expected = before;
                expected.erase(".a.c.pinlore-backup-Ab12Cd");
                expected["a.c.pinlore-backup-Ab12Cd"] = old;
                EXPECT_EQ(now, expected);
                break;
            }
        }
    }
}

// Notes of writes still running are left to them; a note cut short names
// nothing that was touched; a note of the older kind (the two names only) is
// acted on only when the file is still the backup's text.
TEST(WriteJournal, RunningTornAndOlderNotes) {
    TempDir dir;
    const std::string journal = dir.File("journal"), a = dir.File("a.c"), b = dir.File("b.c");
    const std::string backupA = dir.File(".a.c.pinlore-backup-Ab12Cd"),
                      backupB = dir.File(".b.c.pinlore-backup-Xy34Zw");
    fs::create_directories(journal);
    WriteBytes(a, "the old text\n");
    WriteBytes(backupA, "the old text\n");
    WriteBytes(b, "new text, half wri");
    WriteBytes(backupB, "the old text\n");
    WriteBytes(journal + "/a.inplace", a + "\n" + backupA + "\n");
    WriteBytes(journal + "/b.inplace", b + "\n" + backupB + "\n");
    WriteBytes(journal + "/torn.inplace", "pinlore in-place write 2\ntarget " + a + "\nbackup ");
    JournalFolder folder(journal);

    int running = ::open((journal + "/b.inplace").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(running, LOCK_EX), 0);
    EXPECT_TRUE(RecoverInterruptedWrites().empty());
    EXPECT_TRUE(fs::exists(journal + "/b.inplace"));
    EXPECT_FALSE(fs::exists(backupA)) << "the file was its backup's text";
    EXPECT_FALSE(fs::exists(journal + "/torn.inplace"));
    ::close(running);

    const std::vector<std::string> messages = RecoverInterruptedWrites();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], HasSubstr("left as it is"));
    EXPECT_EQ(ReadBytes(b), "new text, half wri");
    EXPECT_EQ(ReadBytes(dir.File("b.c.pinlore-backup-Xy34Zw")), "the old text\n");
    EXPECT_TRUE(fs::is_empty(journal));
}

// Whether the folder holds a backup of the file name (an in-place write of
// it has begun writing, or is about to).
bool HasBackup(const fs::path& dir, const std::string& name) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with("." + name + ".pinlore-backup-")) return true;
    return false;
}

// A program stopped at its start, run a slice at a time so that a kill can
// come at any point of its work however busy the machine is.
class SteppedChild {
public:
    // Starts body in a child process that stops before it runs.
    explicit SteppedChild(const std::function<void()>& body) {
        Pid_ = ::fork();
        if (Pid_ == 0) {
            ::raise(SIGSTOP);
            body();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(Pid_, &status, WUNTRACED);
    }
    // Lets it run about the given time and stops it again; false when it
    // ended meanwhile.
    bool Step(std::chrono::microseconds slice) {
        ::kill(Pid_, SIGCONT);
        std::this_thread::sleep_for(slice);
        ::kill(Pid_, SIGSTOP);
        ::waitpid(Pid_, &Status_, WUNTRACED);
        return WIFSTOPPED(Status_);
    }
    // Lets it run about the given time and kills it as it runs; false when
    // it had ended before.
    bool Kill(std::chrono::microseconds after) {
        ::kill(Pid_, SIGCONT);
        std::this_thread::sleep_for(after);
        ::kill(Pid_, SIGKILL);
        ::waitpid(Pid_, &Status_, 0);
        return WIFSIGNALED(Status_);
    }

private:
    pid_t Pid_ = -1;
    int Status_ = 0;
};

// Programs killed at random points of in-place writes of a hard-linked
// file; after each kill another program writes the file (an append, or a
// whole new file saved by rename), or nobody does, and then a program
// starts. Whatever was written from outside is always kept; a file nobody
// touched is either its old or its new text.
TEST(WriteJournal, KilledInPlaceWritesNeverCostLaterWrites) {
    // In memory where the system has such a folder: syncs cost nothing there,
    // so the slices measure the copying and the writing, not the disk.
    TempDir dir(::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path());
    const std::string journal = dir.File("journal"), file = dir.File("big.c"), link = dir.File("link.c");
    std::string old, next;
    for (int i = 0; i < 60000; ++i) {
        old += "int line" + std::to_string(i) + ";\n";
        next += (i % 7 == 0 ? "long renamed_line" : "int line") + std::to_string(i) + ";\n";
    }
    auto reset = [&] {
        fs::remove(link);
        fs::remove(file);
        WriteBytes(file, old);
        fs::create_hard_link(file, link);
    };
    auto write = [&] {
        SetWriteJournalFolder(journal);
        try {
            WriteFileBytes(file, next);
        } catch (...) {
            ::_exit(2);
        }
    };
    // How many slices a whole write takes here.
    const std::chrono::microseconds slice(100);
    int slices = 0;
    {
        reset();
        SteppedChild child(write);
        while (child.Step(slice)) ++slices;
        ASSERT_EQ(ReadBytes(link), next);
    }

    std::mt19937 rng(32);
    std::map<std::string, int> killedAt, outcomes;
    // In a loaded machine's timing a kill aimed at the file's own write can
    // miss it: the runs go on (up to a bound) until one has come there.
    auto inTheWrite = [&] {
        return killedAt["noted, backup made, old text"] + killedAt["noted, backup made, part written"] +
               killedAt["noted, backup made, new text"];
    };
    const int kRuns = 60, kMostRuns = 600;
    int run = 0;
    for (; run < kRuns || (inTheWrite() == 0 && run < kMostRuns); ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        reset();
        // Every other kill comes at random over the whole write, the others
        // as the file itself is written: a moment after its backup is there.
        SteppedChild child(write);
        bool killed = true;
        if (run % 2) {
            const int steps = static_cast<int>(rng() % static_cast<unsigned>(slices + 1));
            for (int i = 0; i < steps && killed; ++i) killed = child.Step(slice);
            if (killed) killed = child.Kill(std::chrono::microseconds(rng() % 100));
        } else {
            while (killed && !HasBackup(dir.Path(), "big.c")) killed = child.Step(slice);
            if (killed) killed = child.Kill(std::chrono::microseconds(rng() % 800));
        }

        // Where the kill came.
        bool noted = false;
        for (const auto& e : fs::directory_iterator(journal)) noted = noted || e.path().extension() == ".inplace";
        const std::string state = ReadBytes(file);
        const std::string stateName = state == old ? "old text" : state == next ? "new text" : "part written";
        ++killedAt[!killed                           ? "after the write"
                   : !noted                          ? "before the note was made or after it went"
                   : !HasBackup(dir.Path(), "big.c") ? "noted, no backup, " + stateName
                                                     : "noted, backup made, " + stateName];

        // Another program writes the file, or nobody does.
        std::string expected;
        const int action = run % 3;
        if (action == 0) {
            int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
            const std::string line = "/* USER LINE " + std::to_string(run) + " */\n";
            ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
            ::close(fd);
            expected = state + line;
        } else if (action == 1) {
            expected = "saved by an editor " + std::to_string(run) + "\n";
            WriteBytes(dir.File("editor.tmp"), expected);
            fs::rename(dir.File("editor.tmp"), file);
        }

        std::vector<std::string> messages;
        {
            JournalFolder folder(journal);
            messages = RecoverInterruptedWrites();
        }
        const std::string now = ReadBytes(file);
        if (action == 2) {
            EXPECT_TRUE(now == old || now == next) << "left half written";
        } else {
            EXPECT_EQ(now, expected) << "the outside write was lost";
        }
        ++outcomes[messages.empty()                                    ? "nothing to do"
                   : messages[0].find("put back") != std::string::npos ? "put back"
                                                                       : "left alone"];
        // A backup left is a whole copy of the old text, under a name the user sees.
        for (const auto& e : fs::directory_iterator(dir.Path())) {
            const std::string name = e.path().filename().string();
            if (name.find(".pinlore-backup-") == std::string::npos) continue;
            EXPECT_FALSE(name.starts_with(".")) << name;
            EXPECT_EQ(ReadBytes(e.path().string()), old) << name;
            EXPECT_EQ(messages.size(), 1u);
            fs::remove(e.path());
        }
        EXPECT_TRUE(fs::is_empty(journal));
    }
    std::string counts;
    for (const auto& [where, n] : killedAt) counts += " " + where + ": " + std::to_string(n) + ";";
    counts += " outcomes:";
    for (const auto& [what, n] : outcomes) counts += " " + what + ": " + std::to_string(n) + ";";
    std::printf("%d kills over writes of %d slices:%s\n", run, slices, counts.c_str());
    EXPECT_GT(inTheWrite(), 0) << "no kill came while the file itself was written:" << counts;
}

}  // namespace
}  // namespace pinlore::test
