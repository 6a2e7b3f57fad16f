#include "base/FileIO.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/TestSupport.h"

namespace pinlore {
namespace {

namespace fs = std::filesystem;
using test::FileSizeLimit;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Names in the folder other than the given ones: leftovers of a write.
std::vector<std::string> Others(const TempDir& dir, std::initializer_list<std::string> known) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.Path())) {
        std::string name = e.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
    }
    return out;
}

TEST(LineSplitting, BreaksAndLastLine) {
    struct Case {
        std::string text;
        TStringList lines;
        std::string lineBreak;  // the break the text is written back with
    };
    const Case cases[] = {
        {"", {}, "\n"},
        {"a", {"a"}, "\n"},
        {"a\r\nb\r\n", {"a", "b"}, "\r\n"},
        {"a\nb", {"a", "b"}, "\n"},
        {"a\rb\r", {"a", "b"}, "\r"},
        {"a\n\r\nb\rc", {"a", "", "b", "c"}, "\n"},
        {"\n", {""}, "\n"},
        {"\r\n\r\n", {"", ""}, "\r\n"},
        {std::string("a\0b\nc\0", 6), {std::string("a\0b", 3), std::string("c\0", 2)}, "\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
        EXPECT_EQ(LineBreakOf(c.text), c.lineBreak) << c.text;
    }
    EXPECT_EQ(JoinLines({"a", "b"}, "\r\n"), "a\r\nb\r\n");
    EXPECT_EQ(JoinLines({}, "\n"), "");
}

TEST(SafeWrite, ReplacesContentsKeepingModeAndLeavesNoTemporaryFile) {
    TempDir dir;
    std::string f = dir.File("a.pas");
    WriteBytes(f, "old");
    ::chmod(f.c_str(), 0640);
    WriteFileBytes(f, std::string("new\0text", 8));
    EXPECT_EQ(ReadBytes(f), std::string("new\0text", 8));
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(Others(dir, {"a.pas"}).empty());

    // A new file is created with the usual permissions.
    std::string g = dir.File("new.c");
    WriteFileBytes(g, "x");
    EXPECT_EQ(ReadBytes(g), "x");
    EXPECT_TRUE(Others(dir, {"a.pas", "new.c"}).empty());
}

// The temporary file and the backup copy are named after the file; a name
// near the system's length limit must still leave room for them.
TEST(SafeWrite, LongFileNames) {
    for (std::size_t length : {1u, 230u, 240u, 255u}) {
        TempDir dir;
        std::string name = std::string(length - 1, 'n') + "c";
        std::string f = dir.File(name), g = dir.File("link");
        WriteBytes(f, "old");
        WriteFileBytes(f, "new");
        EXPECT_EQ(ReadBytes(f), "new") << length;
        ASSERT_EQ(::link(f.c_str(), g.c_str()), 0);
        WriteFileBytes(f, "hard");
        EXPECT_EQ(ReadBytes(g), "hard") << length;
        EXPECT_TRUE(Others(dir, {name, "link"}).empty()) << length;
    }
}

TEST(SafeWrite, WritesThroughASymbolicLinkAndKeepsTheLink) {
    TempDir dir;
    fs::create_directory(dir.Path() / "real");
    std::string target = dir.File("real/t.c");
    WriteBytes(target, "old");
    fs::create_symlink("real/t.c", dir.Path() / "link.c");
    WriteFileBytes(dir.File("link.c"), "new");
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "link.c"));
    EXPECT_EQ(ReadBytes(target), "new");
}

TEST(SafeWrite, KeepsHardLinks) {
    TempDir dir;
    std::string a = dir.File("a.c"), b = dir.File("b.c");
    WriteBytes(a, "old text");
    ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
    WriteFileBytes(a, "new");
    EXPECT_EQ(ReadBytes(b), "new");
    EXPECT_EQ(fs::hard_link_count(a), 2u);
    EXPECT_TRUE(Others(dir, {"a.c", "b.c"}).empty());
}

TEST(SafeWrite, UnusableTargetsGiveAClearErrorAndChangeNothing) {
    TempDir dir;
    fs::create_directory(dir.Path() / "folder.pas");
    std::string missing = dir.File("gone/x.pas");
    for (const std::string& name : {dir.File("folder.pas"), missing}) {
        try {
            WriteFileBytes(name, "x");
            ADD_FAILURE() << "no error for " << name;
        } catch (const EFileError& e) {
            EXPECT_EQ(e.FileName, name);
            EXPECT_NE(std::string(e.what()).find("Cannot create file \"" + name + "\". "), std::string::npos);
            EXPECT_NE(e.ErrorCode, 0);
        }
    }
    EXPECT_TRUE(fs::is_directory(dir.Path() / "folder.pas"));
    EXPECT_FALSE(fs::exists(dir.Path() / "gone"));
    EXPECT_TRUE(Others(dir, {"folder.pas"}).empty());

    try {
        ReadFileBytes(missing);
        ADD_FAILURE();
    } catch (const EFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + missing + "\". No such file or directory");
    }
    EXPECT_THROW(ReadFileBytes(dir.File("folder.pas")), EFileError);
}

// Read-only is the owner's write bit missing, for root too. Made writable,
// the file is written and gets that one bit; a hard-linked one keeps its links.
TEST(SafeWrite, ReadOnlyFileIsRefusedUnlessMadeWritable) {
    TempDir dir;
    std::string f = dir.File("ro.pas"), linked = dir.File("linked.pas"), other = dir.File("other.pas");
    WriteBytes(f, "keep");
    WriteBytes(linked, "keep");
    ASSERT_EQ(::link(linked.c_str(), other.c_str()), 0);
    for (const std::string& name : {f, linked}) {
        ::chmod(name.c_str(), 0444);
        try {
            WriteFileBytes(name, "x");
            ADD_FAILURE() << name;
        } catch (const EFileError& e) {
            EXPECT_EQ(e.ErrorCode, EACCES) << name;
        }
        EXPECT_EQ(ReadBytes(name), "keep");
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u) << name;

        WriteFileBytes(name, "new", true);
        EXPECT_EQ(ReadBytes(name), "new");
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u) << name;
    }
    EXPECT_EQ(ReadBytes(other), "new");
    EXPECT_TRUE(Others(dir, {"ro.pas", "linked.pas", "other.pas"}).empty());
}

// Root writes into any folder, so this part cannot bind it.
TEST(SafeWrite, FileInAReadOnlyFolderIsRefused) {
    if (::geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root";
    TempDir dir;
    fs::create_directory(dir.Path() / "locked");
    std::string g = dir.File("locked/a.pas");
    WriteBytes(g, "keep");
    ::chmod(dir.File("locked").c_str(), 0555);
    EXPECT_THROW(WriteFileBytes(g, "x"), EFileError);
    EXPECT_EQ(ReadBytes(g), "keep");
    ::chmod(dir.File("locked").c_str(), 0755);
    EXPECT_TRUE(Others(dir, {"locked"}).empty());
}

// The process dies in the middle of writing the new text (the file size
// limit's signal kills it): the original stays and no copy is left beside it.
TEST(SafeWrite, AKillDuringTheWriteLeavesNothingBehind) {
    TempDir dir;
    {
        int probe = ::open(dir.Path().c_str(), O_TMPFILE | O_WRONLY, 0600);
        if (probe < 0) GTEST_SKIP() << "the file system has no unnamed temporary files";
        ::close(probe);
    }
    std::string f = dir.File("a.c");
    WriteBytes(f, "original");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit small {
            4096, 4096
        }, none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        ::setrlimit(RLIMIT_FSIZE, &small);
        ::signal(SIGXFSZ, SIG_DFL);
        WriteFileBytes(f, std::string(100000, 'n'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(ReadBytes(f), "original");
    EXPECT_TRUE(Others(dir, {"a.c"}).empty());
}

// Only names a write gives its temporary files are taken for them: a user's
// file that merely looks alike is not, so no scan removes it.
TEST(SafeWrite, TemporaryFileNames) {
    for (const char* target : {"/d/a.c", "/d/x", "/d/.hidden.pas", "/d/a.c.pinlore-Ab12Cd"}) {
        const std::string path = TemporaryFileNameFor(target);
        const std::string name = path.substr(path.rfind('/') + 1);
        EXPECT_TRUE(IsTemporaryFileName(name)) << name;
        EXPECT_TRUE(LooksLikeTemporaryFileName(name)) << name;
        std::string altered = name;
        altered[altered.size() - 5] = altered[altered.size() - 5] == 'a' ? 'b' : 'a';
        EXPECT_FALSE(IsTemporaryFileName(altered)) << altered;
    }
    for (const char* name : {".a.c.pinlore-Ab12Cd", ".x.pinlore-000000", ".todo.pinlore-backup", ".x.pinlore-draft1",
                             ".a.c.pinlore-backup-Ab12Cd", ".a.c.pinlore-Ab12CdEf3.", ".a.c", ".pinlore-"})
        EXPECT_FALSE(IsTemporaryFileName(name)) << name;
    for (const char* name : {".todo.pinlore-backup", ".x.pinlore-draft1", ".a.c.pinlore-backup-Ab12Cd"})
        EXPECT_TRUE(LooksLikeTemporaryFileName(name)) << name;
    for (const char* name : {"a.c.pinlore-Ab12Cd", ".a.c", "pinlore-x"})
        EXPECT_FALSE(LooksLikeTemporaryFileName(name)) << name;
}

// A write that fails halfway (the file size limit stops it) leaves the
// original as it was, for a plain file and for a hard-linked one.
TEST(SafeWrite, FailureHalfwayKeepsTheOriginal) {
    TempDir dir;
    std::string plain = dir.File("plain.c"), linked = dir.File("linked.c"), other = dir.File("other.c");
    const std::string original(1000, 'o');
    WriteBytes(plain, original);
    WriteBytes(linked, original);
    ASSERT_EQ(::link(linked.c_str(), other.c_str()), 0);

    {
        FileSizeLimit limit(4096);
        const std::string big(100000, 'n');
        EXPECT_THROW(WriteFileBytes(plain, big), EFileError);
        EXPECT_THROW(WriteFileBytes(linked, big), EFileError);
    }

    EXPECT_EQ(ReadBytes(plain), original);
    EXPECT_EQ(ReadBytes(linked), original);
    EXPECT_EQ(fs::hard_link_count(linked), 2u);
    EXPECT_TRUE(Others(dir, {"plain.c", "linked.c", "other.c"}).empty());
}

}  // namespace
}  // namespace pinlore

namespace pinlore::test {
namespace {

TEST(FileReading, PipesAndDevicesAreRefusedWithoutWaiting) {
    TempDir dir;
    std::string fifo = dir.File("pipe.pas");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& name : {fifo, std::string("/dev/zero")}) {
        try {
            ReadFileBytes(name);
            ADD_FAILURE() << name;
        } catch (const EFileError& e) {
            EXPECT_EQ(e.FileName, name);
            EXPECT_NE(std::string(e.what()).find("Not a regular file"), std::string::npos) << e.what();
        }
        TReadBuffer buffer;
        EXPECT_THROW(buffer.Read(name), EFileError) << name;
    }
}

}  // namespace
}  // namespace pinlore::test

namespace pinlore::test {
namespace {

// Rewrites prepared and committed in batches: nothing reaches a file before
// its batch is committed, a dropped write leaves its file and no temporary
// file, every kind of file (plain, behind a link, hard-linked, read-only made
// writable) ends with its new text, and the stamp given is the file's.
TEST(BatchedWrite, CommitsTogetherAndDropsWhatIsNotCommitted) {
    TempDir dir;
    const std::string plain = dir.File("plain.c"), linked = dir.File("target.c"), link = dir.File("link.c"),
                      hard = dir.File("hard.c"), readOnly = dir.File("ro.c"), dropped = dir.File("dropped.c");
    for (const auto& f : {plain, linked, hard, readOnly, dropped}) WriteBytes(f, "old " + f);
    std::filesystem::create_symlink(linked, link);
    std::filesystem::create_hard_link(hard, dir.File("hard2.c"));
    ::chmod(readOnly.c_str(), 0444);
    {
        TWriteBatch batch(2);  // a commit on its own thread before the end, too
        TPendingWrite write = PrepareFileWrite(plain, "new plain");
        EXPECT_EQ(ReadBytes(plain), "old " + plain);
        const TFileStamp stamp = write.Stamp();
        batch.Add(std::move(write));
        batch.Add(PrepareFileWrite(link, "new linked"));
        batch.Add(PrepareFileWrite(hard, "new hard"));
        EXPECT_THROW(PrepareFileWrite(readOnly, "refused"), EFileError);
        batch.Add(PrepareFileWrite(readOnly, "new ro", true));
        { TPendingWrite drop = PrepareFileWrite(dropped, "never"); }
        for (const TWriteOutcome& outcome : batch.Finish()) EXPECT_FALSE(outcome.Error) << outcome.FileName;
        TFileStamp now;
        ASSERT_TRUE(StampOfPath(plain, now, true));
        EXPECT_TRUE(now.Size == stamp.Size && now.Inode == stamp.Inode && now.MtimeNs == stamp.MtimeNs);
    }
    EXPECT_EQ(ReadBytes(plain), "new plain");
    EXPECT_EQ(ReadBytes(linked), "new linked");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(dir.File("hard2.c")), "new hard");
    EXPECT_EQ(ReadBytes(readOnly), "new ro");
    EXPECT_EQ(ReadBytes(dropped), "old " + dropped);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
    EXPECT_EQ(entries, 7) << "a temporary file was left behind";
}

// A commit that fails for a file (its folder went away) reports that file
// and still commits the others.
TEST(BatchedWrite, AFailedCommitIsReportedPerFile) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "sub");
    const std::string kept = dir.File("kept.c"), lost = dir.File("sub/lost.c");
    WriteBytes(kept, "old");
    WriteBytes(lost, "old");
    TWriteBatch batch;
    batch.Add(PrepareFileWrite(kept, "new"));
    batch.Add(PrepareFileWrite(lost, "new"));
    std::filesystem::remove_all(dir.Path() / "sub");
    std::vector<std::string> failed;
    for (const TWriteOutcome& outcome : batch.Finish())
        if (outcome.Error) failed.push_back(outcome.FileName);
    EXPECT_EQ(failed, std::vector<std::string>{lost});
    EXPECT_EQ(ReadBytes(kept), "new");
}

// What another program may do to a file between Pinlore's read and its
// write. Each must win: the write is refused, says so, and leaves nothing.
struct OutsideChange {
    const char* What;
    void (*Apply)(const std::string& file, const TempDir& dir);
};
const OutsideChange kOutsideChanges[] = {
    {"appended", [](const std::string& f, const TempDir&) { WriteBytes(f, ReadBytes(f) + "int user_edit;\n"); }},
    {"same size, same tick",
     [](const std::string& f, const TempDir&) {
         // Written in place at once: only the bytes tell it from the read.
         int fd = ::open(f.c_str(), O_WRONLY);
         ASSERT_EQ(::pwrite(fd, "X", 1, 0), 1);
         ::close(fd);
     }},
    {"replaced by a rename",
     [](const std::string& f, const TempDir& d) {
         WriteBytes(d.File("other"), "theirs\n");
         fs::rename(d.File("other"), f);
     }},
    {"deleted", [](const std::string& f, const TempDir&) { fs::remove(f); }},
    {"moved away", [](const std::string& f, const TempDir& d) { fs::rename(f, d.File("moved.c")); }},
    {"a symbolic link now",
     [](const std::string& f, const TempDir& d) {
         WriteBytes(d.File("target"), "linked\n");
         fs::remove(f);
         fs::create_symlink(d.File("target"), f);
     }},
    {"a FIFO now",
     [](const std::string& f, const TempDir&) {
         fs::remove(f);
         ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0);
     }},
};

// The state a change left, to compare with after the refused write.
std::string Observed(const std::string& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return "missing";
    if (S_ISLNK(st.st_mode)) return "link to " + fs::read_symlink(file).string();
    if (S_ISFIFO(st.st_mode)) return "fifo";
    return "file " + ReadBytes(file);
}

TEST(SafeWrite, AFileChangedSinceItWasReadIsNotWritten) {
    for (const OutsideChange& change : kOutsideChanges) {
        for (int way = 0; way < 3; ++way) {  // a write at once, a batched one, a hard-linked one
            SCOPED_TRACE(std::string(change.What) + (way == 0   ? ", at once"
                                                     : way == 1 ? ", batched"
                                                                : ", hard-linked"));
            TempDir dir;
            const std::string file = dir.File("a.c");
            WriteBytes(file, "int a;\n");
            if (way == 2) fs::create_hard_link(file, dir.File("second.c"));
            TFileVersion read;
            ASSERT_EQ(ReadFileBytes(file, &read), "int a;\n");
            if (way == 1) {
                TWriteBatch batch;
                batch.Add(PrepareFileWrite(file, "ours\n", false, &read));
                change.Apply(file, dir);
                const std::string after = Observed(file);
                std::vector<TWriteOutcome> outcomes = batch.Finish();
                ASSERT_EQ(outcomes.size(), 1u);
                EXPECT_TRUE(outcomes[0].Changed);
                EXPECT_EQ(Observed(file), after);
            } else {
                change.Apply(file, dir);
                const std::string after = Observed(file);
                try {
                    WriteFileBytes(file, "ours\n", false, &read);
                    ADD_FAILURE() << "written";
                } catch (const EFileError& e) {
                    EXPECT_TRUE(e.Changed) << e.what();
                    EXPECT_EQ(std::string(e.what()),
                              "\"" + file + "\" changed while Pinlore was writing it; nothing was changed");
                }
                EXPECT_EQ(Observed(file), after);
            }
            for (const auto& e : fs::directory_iterator(dir.Path()))
                EXPECT_FALSE(LooksLikeTemporaryFileName(e.path().filename().string())) << e.path();
        }
    }
}

// The same version read and written back: the write goes through, and the
// version it returns is what the next write must find.
TEST(SafeWrite, AnUnchangedFileIsWrittenAndGivesItsNewVersion) {
    TempDir dir;
    const std::string file = dir.File("a.c");
    WriteBytes(file, "one\n");
    TFileVersion v;
    ReadFileBytes(file, &v);
    const TFileVersion written = WriteFileBytes(file, "two\n", false, &v);
    EXPECT_TRUE(FileStillIs(file, written));
    EXPECT_THROW(WriteFileBytes(file, "three\n", false, &v), EFileChanged);
    WriteFileBytes(file, "three\n", false, &written);
    EXPECT_EQ(ReadBytes(file), "three\n");
}

// Several files rewritten in step: all or none.
TEST(SetWrite, AllFilesOrNone) {
    TempDir dir;
    std::vector<std::string> files;
    std::vector<TFileVersion> versions(3);
    for (int i = 0; i < 3; ++i) {
        files.push_back(dir.File("f" + std::to_string(i) + ".c"));
        WriteBytes(files[i], "old " + std::to_string(i) + "\n");
    }
    fs::create_hard_link(files[1], dir.File("link.c"));
    for (int i = 0; i < 3; ++i) ReadFileBytes(files[i], &versions[i]);
    auto contents = [&] {
        std::string all;
        for (const auto& f : files) all += ReadBytes(f);
        return all;
    };
    {
        // The last file changes before the swap: none takes its new text.
        TFileSetWrite set;
        for (int i = 0; i < 3; ++i) set.Add(files[i], "new " + std::to_string(i) + "\n", versions[i]);
        WriteBytes(files[2], "theirs\n");
        EXPECT_THROW(set.SwapIn(), EFileChanged);
        EXPECT_EQ(contents(), "old 0\nold 1\ntheirs\n");
    }
    for (int i = 0; i < 3; ++i) ReadFileBytes(files[i], &versions[i]);
    {
        // Swapped, then undone (the library could not commit).
        TFileSetWrite set;
        for (int i = 0; i < 3; ++i) set.Add(files[i], "new " + std::to_string(i) + "\n", versions[i]);
        set.SwapIn();
        EXPECT_EQ(contents(), "new 0\nnew 1\nnew 2\n");
        EXPECT_TRUE(set.Undo());
        EXPECT_EQ(contents(), "old 0\nold 1\ntheirs\n");
    }
    for (int i = 0; i < 3; ++i) ReadFileBytes(files[i], &versions[i]);
    {
        // Undone after another program wrote a swapped file: its write stays.
        TFileSetWrite set;
        for (int i = 0; i < 3; ++i) set.Add(files[i], "new " + std::to_string(i) + "\n", versions[i]);
        set.SwapIn();
        WriteBytes(files[0], ReadBytes(files[0]) + "theirs\n");
        EXPECT_FALSE(set.Undo());
        EXPECT_EQ(contents(), "new 0\ntheirs\nold 1\ntheirs\n");
        EXPECT_EQ(set.Problems.size(), 1u);
    }
    WriteBytes(files[0], "old 0\n");
    for (int i = 0; i < 3; ++i) ReadFileBytes(files[i], &versions[i]);
    {
        TFileSetWrite set;
        for (int i = 0; i < 3; ++i) set.Add(files[i], "new " + std::to_string(i) + "\n", versions[i]);
        set.SwapIn();
        set.Finish();
    }
    EXPECT_EQ(contents(), "new 0\nnew 1\nnew 2\n");
    EXPECT_EQ(ReadBytes(dir.File("link.c")), "new 1\n") << "the hard link stays";
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.Path())) ++entries;
    EXPECT_EQ(entries, 4) << "a temporary file was left behind";
}

}  // namespace
}  // namespace pinlore::test
