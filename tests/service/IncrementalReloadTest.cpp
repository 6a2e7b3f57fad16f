// A reload that reads only the files that changed leaves the library as a
// reload that reads every file would.
#include <sqlite3.h>
#include <sys/stat.h>

#include <fcntl.h>

#include <fstream>
#include <functional>
#include <map>
#include <chrono>
#include <random>
#include <thread>
#include <tuple>

#include "ReloadFixture.h"
#include "import/DirectoryImport.h"
#include "library/SqlText.h"
#include "service/LibraryStore.h"
#include "service/Reload.h"
#include "service/uPublicUnit.h"

namespace pinlore::test {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// What the library holds, ids left out: each file with its read flag, and
// each file's markers in the order of their ids.
struct Snapshot {
    std::map<std::string, bool> Files;
    std::map<std::string, std::vector<std::string>> Markers;
    int FileCount = 0, MarkerCount = 0;  // the counts the reload gave
    bool operator==(const Snapshot&) const = default;
};

void PrintTo(const Snapshot& s, std::ostream* os) {
    *os << s.FileCount << " files, " << s.MarkerCount << " markers;";
    for (const auto& [f, read] : s.Files) *os << "\n  " << f << (read ? " read" : "");
    for (const auto& [f, ms] : s.Markers) {
        *os << "\n  " << f << ":";
        for (const auto& m : ms) *os << " [" << m << "]";
    }
}

Snapshot TakeSnapshot(int files, int markers) {
    Snapshot s;
    s.FileCount = files;
    s.MarkerCount = markers;
    auto fileList = LoadList(TFileInfoObj::ClassRef);
    for (int i = 0; i < fileList->Count(); ++i) {
        auto* f = fileList->ItemAs<TFileInfoObj>(i);
        EXPECT_EQ(s.Files.count(f->FullPath), 0u) << "two rows for " << f->FullPath;
        s.Files[f->FullPath] = f->IsRead;
    }
    auto list = LoadList(TCodeInfoObj::ClassRef);
    std::vector<std::tuple<std::string, long long, std::string>> rows;
    for (int i = 0; i < list->Count(); ++i) {
        auto* m = list->ItemAs<TCodeInfoObj>(i);
        rows.emplace_back(m->OwnerFile, std::atoll(m->Id.c_str()),
                          m->TitlePrefix + m->Title + "|" + m->TypePath + "|" + m->Hint + "|" + m->FileExt);
    }
    std::sort(rows.begin(), rows.end());
    for (auto& [owner, id, text] : rows) s.Markers[owner].push_back(text);
    return s;
}

// Lets the file system's clock pass the tick in which the files were last
// written, so that their stamps can be trusted.
void WaitForClockTick() {
    timespec res{};
    ::clock_getres(CLOCK_REALTIME_COARSE, &res);
    std::this_thread::sleep_for(std::chrono::nanoseconds(2 * res.tv_nsec) + std::chrono::milliseconds(5));
}

class IncrementalReloadTest : public ReloadTest {
protected:
    // A reload of the folder, read incrementally or fully, and what it left.
    Snapshot Reload(bool full) {
        int markers = 0, files = 0;
        ReloadPath(Dir(), markers, files, false, full);
        return TakeSnapshot(files, markers);
    }
    // What a full reload would leave now, without keeping it.
    Snapshot FullReloadInside() {
        sqlite3* db = LibrarySource().Handle();
        EXPECT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        Snapshot s = Reload(true);
        EXPECT_EQ(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        return s;
    }
};

// Files of the random tree: a few folders, three file types, one type that
// no scan reads.
const char* const kNames[] = {"a.c",       "b.h",     "c.pas",          "d.cpp",        "e.txt", "sub/f.c",
                              "sub/g.pas", "sub/h.c", "sub/deep/i.cpp", "sub/deep/j.h", "k.c",   "other/l.c"};

std::string RandomText(std::mt19937& rng, const std::string& name) {
    const bool braces = name.ends_with(".pas");
    std::string text;
    int lines = static_cast<int>(rng() % 6);
    if (rng() % 4 == 0)
        text += std::string(braces ? "{" : "//") + "<-R->" + (rng() % 2 ? "True" : "False") + "</-R->" +
                (braces ? "}" : "") + "\n";
    for (int i = 0; i < lines; ++i) {
        switch (rng() % 4) {
            case 0:
                text += "code " + std::to_string(rng() % 100) + ";\n";
                break;
            case 1:  // canonical
                text += std::string(braces ? "{" : "//") + "<-M-><-C->T" + std::to_string(rng() % 9) +
                        "</-C-><-T->A\\B" + std::to_string(rng() % 3) + "\\</-T-><-H->h</-H-></-M->" +
                        (braces ? "}" : "") + "\n";
                break;
            case 2:  // not canonical: the scan rewrites the file
                text += std::string(braces ? "{" : "//") + "<-M-><-C->N" + std::to_string(rng() % 9) +
                        "</-C-><-T->Loose</-T-></-M->" + (braces ? "}" : "") + "\n";
                break;
            default:  // a favourite with a hint
                text += std::string(braces ? "{" : "//") + "<-M-><-C->-Fav</-C-><-T->F\\</-T-><-H->x" +
                        std::to_string(rng() % 5) + "</-H-></-M->" + (braces ? "}" : "") + "\n";
        }
    }
    return text;
}

// Between reloads the files are edited (sometimes keeping their size and
// time), added, removed, renamed (also over another file) and touched, and
// the library is changed behind the scan's back.
TEST_F(IncrementalReloadTest, SeededChangesBetweenReloadsGiveWhatAFullReloadGives) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        fs::remove_all(Src.Path());
        fs::create_directories(Src.Path());
        LibraryFactory().ClearLibrary();
        auto path = [&](const std::string& name) { return (Src.Path() / name).string(); };
        auto put = [&](const std::string& name, const std::string& text) {
            fs::create_directories(fs::path(path(name)).parent_path());
            WriteBytes(path(name), text);
        };
        for (const char* name : kNames)
            if (rng() % 3 != 0) put(name, RandomText(rng, name));
        Reload(true);

        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            int changes = 1 + static_cast<int>(rng() % 4);
            for (int c = 0; c < changes; ++c) {
                const std::string name = kNames[rng() % std::size(kNames)];
                const std::string other = kNames[rng() % std::size(kNames)];
                const bool exists = fs::exists(path(name));
                auto exec = [](const std::string& sql) {
                    ASSERT_EQ(sqlite3_exec(LibrarySource().Handle(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
                        << sql;
                };
                switch (rng() % 10) {
                    case 0:  // edit or add
                        put(name, RandomText(rng, name));
                        break;
                    case 1:  // edit in place keeping the size and the time
                        if (exists) {
                            std::string text = ReadBytes(path(name));
                            struct stat st {};
                            ::stat(path(name).c_str(), &st);
                            for (char& ch : text)
                                if (ch >= '0' && ch <= '8') ch = static_cast<char>(ch + 1);
                            int fd = ::open(path(name).c_str(), O_WRONLY);
                            ASSERT_GE(fd, 0);
                            ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
                            timespec times[2] = {st.st_atim, st.st_mtim};
                            ::futimens(fd, times);
                            ::close(fd);
                        }
                        break;
                    case 2:  // remove
                        fs::remove(path(name));
                        break;
                    case 3:  // rename, maybe over another file
                        if (exists && name != other) {
                            fs::create_directories(fs::path(path(other)).parent_path());
                            fs::rename(path(name), path(other));
                        }
                        break;
                    case 4:  // touch
                        if (exists) {
                            timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
                            ::utimensat(AT_FDCWD, path(name).c_str(), times, 0);
                        }
                        break;
                    case 5:  // a marker row goes from the library only
                        DeleteMarkersOfFile(path(name));
                        break;
                    case 6:  // rows of a file the scan would not store
                        SavedMarker("Stray", "S\\", path("stray.c"));
                        AddFileRecord(path("gone/x.c"), true);
                        break;
                    case 7:  // a marker row is moved to a file that is not there
                        exec("UPDATE 代码信息表 SET 所属文件 = " + QuotedStr(path("sub/missing.c")) +
                             " WHERE 代码编号 = (SELECT min(代码编号) FROM 代码信息表)");
                        break;
                    case 8:  // a row comes in under the id of one that went
                        exec("DELETE FROM 代码信息表 WHERE 代码编号 = (SELECT min(代码编号) FROM 代码信息表)");
                        exec(
                            "INSERT INTO 代码信息表 (代码编号, 代码名称, 类型路径, 所属文件, 文件扩展名) SELECT "
                            "coalesce((SELECT min(代码编号) FROM 代码信息表), 2) - 1, 'Low', 'L\\', " +
                            QuotedStr(path(name)) + ", '.c'");
                        exec(
                            "INSERT INTO 待整理文件表 (路径编号, 完整路径) SELECT "
                            "coalesce((SELECT min(路径编号) FROM 待整理文件表), 2) - 1, " +
                            QuotedStr(path("sub/low.c")) +
                            " WHERE coalesce((SELECT min(路径编号) FROM 待整理文件表), 2) > 1");
                        break;
                    default:  // the file window's Add of one file
                        if (exists && !name.ends_with(".txt")) {
                            std::vector<TScannedFile> one;
                            one.push_back(ScanFile(path(name), true));
                            AddScannedFiles(one);
                        }
                }
            }
            // Now and then the stamps are sure, and only they tell what changed.
            if (rng() % 2) WaitForClockTick();
            Snapshot full = FullReloadInside();
            Snapshot incremental = Reload(false);
            ASSERT_EQ(incremental, full);
        }
    }
    EXPECT_TRUE(Report.Errors.empty()) << Report.Errors.front();
}

TEST_F(IncrementalReloadTest, OnlyChangedFilesAreReadAgainUnlessAFullReloadIsAsked) {
    std::string same = Put("same.c", {Marker("Same")});
    std::string edited = Put("edited.c", {Marker("Old")});
    std::string gone = Put("gone.c", {Marker("Gone")});
    WaitForClockTick();
    int markers = 0, files = 0;
    ReloadPath(Dir(), markers, files, false);
    auto idOf = [](const std::string& file) {
        auto list = LoadList(TCodeInfoObj::ClassRef, FileCondition(lib::kOwnerFile, file));
        return list->Count() == 1 ? list->Item(0)->Id : std::string("none");
    };
    const std::string sameId = idOf(same);

    Put("edited.c", {Marker("New"), Marker("Newer")});
    fs::remove(gone);
    Put("new.c", {Marker("Added")});
    markers = files = 0;
    ReloadPath(Dir(), markers, files, false);
    EXPECT_EQ(files, 3);
    EXPECT_EQ(markers, 4);
    EXPECT_EQ(idOf(same), sameId) << "the rows of a file that did not change stay";
    EXPECT_THAT(TitlesByIdOf(edited), ElementsAre("Newer", "New"));
    EXPECT_THAT(LibraryFiles(), ElementsAre(edited, Dir("new.c"), same));

    markers = files = 0;
    ReloadPath(Dir(), markers, files, false, true);
    EXPECT_EQ(files, 3);
    EXPECT_EQ(markers, 4);
    EXPECT_NE(idOf(same), sameId);
    EXPECT_TRUE(Report.Errors.empty());
}

TEST_F(IncrementalReloadTest, AReloadEndedByAFailedInsertLeavesItsFilesToBeReadAgain) {
    // More files than one insert statement takes, so that some rows are
    // stored before the failure and some are still gathered.
    for (int i = 0; i < 100; ++i) Put("f" + std::to_string(i) + ".c", {Marker("Old" + std::to_string(i))});
    WaitForClockTick();
    ReloadPathQuietly(Dir());
    for (int i = 0; i < 100; ++i) Put("f" + std::to_string(i) + ".c", {Marker("New" + std::to_string(i))});
    WaitForClockTick();
    sqlite3* db = LibrarySource().Handle();
    // Neither a file row nor a marker row of f70.c can be stored: the rows
    // gathered with them are lost too.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON 代码信息表 WHEN NEW.代码名称 = 'New70' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                           "CREATE TRIGGER refuseFile BEFORE INSERT ON 待整理文件表 WHEN NEW.完整路径 LIKE '%/f70.c' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_THROW(ReloadPathQuietly(Dir()), EDatabaseError);
    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER refuse; DROP TRIGGER refuseFile", nullptr, nullptr, nullptr), SQLITE_OK);
    // Whatever the failed run kept, the next incremental reload ends where a
    // full one does.
    const Snapshot incremental = Reload(false);
    EXPECT_EQ(incremental, FullReloadInside());
    EXPECT_EQ(incremental.Markers.size(), 100u);
}

// A first scan that rewrites more files than it stores stamps for at once:
// stamps that went in before their file's rewrite was committed take the
// stamp the commit left, so the next reload finds every file as stored. A
// full reload that fails after many stamps went in leaves its files to be
// read again.
TEST_F(IncrementalReloadTest, StampsOfAScanThatRewritesManyFiles) {
    const std::string loose = "//<-M-><-C->A</-C-><-T->B</-T-></-M->";
    constexpr int kFiles = 700;
    auto name = [](int i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "f%04d.c", i);
        return std::string(buf);
    };
    for (int i = 0; i < kFiles; ++i) Put(name(i), {"int a;", loose});
    WaitForClockTick();
    int markers = 0, files = 0;
    ReloadPath(Dir(), markers, files, false, true);
    ASSERT_EQ(files, kFiles);
    sqlite3* db = LibrarySource().Handle();
    auto stamps = [db] {
        std::map<std::string, std::tuple<long long, long long, long long>> rows;
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT Path, Size, Mtime, Inode FROM FileStat", -1, &stmt, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rows[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] = {
                sqlite3_column_int64(stmt, 1), sqlite3_column_int64(stmt, 2), sqlite3_column_int64(stmt, 3)};
        sqlite3_finalize(stmt);
        return rows;
    };
    auto stored = stamps();
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(kFiles));
    for (int i = 0; i < kFiles; ++i) {
        const std::string file = Dir(name(i));
        ASSERT_NE(ReadBytes(file).find("A</-C-><-T->B\\</-T->"), std::string::npos) << file << " was rewritten";
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        const long long mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        EXPECT_EQ(stored[file],
                  std::make_tuple(static_cast<long long>(st.st_size), mtime, static_cast<long long>(st.st_ino)))
            << file << ": the stamp its rewrite left";
    }

    // A full reload that fails at a late file.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON 待整理文件表 WHEN NEW.完整路径 LIKE '%/f0650.c' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    markers = files = 0;
    EXPECT_THROW(ReloadPath(Dir(), markers, files, false, true), EDatabaseError);
    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER refuse", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const auto& [file, stamp] : stamps())
        EXPECT_EQ(std::get<1>(stamp), TFileStamp::kUnsure) << file << " is read again";
    const Snapshot incremental = Reload(false);
    EXPECT_EQ(incremental, FullReloadInside());
    EXPECT_EQ(incremental.Markers.size(), static_cast<std::size_t>(kFiles));
}

// Edits that another program makes while a reload runs: one made between the
// read of a file and the commit of its normalising rewrite, one made after
// the commit but before the reload ends. Neither is lost, and the next
// reload reads both files again, ending where a full reload does.
TEST_F(IncrementalReloadTest, EditsMadeWhileAReloadRunsAreKeptAndReadByTheNextOne) {
    const std::string loose = "//<-M-><-C->A</-C-><-T->B</-T-></-M->";
    // More rewrites than one batch holds: the first batch is committed while
    // the walk goes on.
    constexpr int kFiles = 600;
    auto name = [](int i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "f%04d.c", i);
        return std::string(buf);
    };
    for (int i = 0; i < kFiles; ++i) Put(name(i), {"int a;", loose});
    WaitForClockTick();
    ReloadPathQuietly(Dir());  // the folder's first scan, rewriting every file
    for (int i = 0; i < kFiles; ++i) Put(name(i), {"int a;", loose});
    WaitForClockTick();

    const std::string beforeCommit = Dir(name(kFiles - 2)), afterCommit = Dir(name(0));
    struct EditWhileScanning : RecordingProgress {
        std::function<void(const std::string&)> OnText;
        void Text(const std::string& title) override { OnText(title); }
    } progress;
    progress.OnText = [&](const std::string& title) {
        auto append = [](const std::string& file) {
            std::ofstream(file, std::ios::app) << "int user_edit;\n//<-M-><-C->Edit</-C-><-T->E\\</-T-></-M->\n";
        };
        // The first batch began its commit at file 256; the edit waits for
        // its rewrite to be in place.
        if (title.ends_with(name(520))) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (ReadBytes(afterCommit).find("A</-C-><-T->B\\</-T->") == std::string::npos &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            append(afterCommit);
        }
        // Read, its rewrite not committed until the walk ends.
        if (title.ends_with(name(kFiles - 1))) append(beforeCommit);
    };
    int markers = 0, files = 0;
    ReloadPath(Dir(), markers, files, true);
    for (const std::string& file : {beforeCommit, afterCommit})
        EXPECT_NE(ReadBytes(file).find("int user_edit;"), std::string::npos) << file;
    EXPECT_EQ(ReadBytes(beforeCommit).find("A</-C-><-T->B\\</-T->"), std::string::npos)
        << "a file changed after it was read is not rewritten";
    EXPECT_THAT(Report.Errors, ElementsAre(HasSubstr("\"" + beforeCommit + "\" changed while Pinlore was writing it")));

    const Snapshot incremental = Reload(false);
    EXPECT_EQ(incremental, FullReloadInside());
    EXPECT_THAT(TitlesByIdOf(beforeCommit), ::testing::UnorderedElementsAre("A", "Edit"));
    EXPECT_THAT(TitlesByIdOf(afterCommit), ::testing::UnorderedElementsAre("A", "Edit"));
}

// A file that is there but cannot be read keeps what the library knew of it,
// in a full reload and in an incremental one; a file that is gone loses it.
// Root reads every file and folder: a test of what cannot be read then runs
// its reloads as another user (nobody), in folders open to that user.
bool OpenFoldersToOtherUsers(const std::vector<std::string>& dirs) {
    const bool root = ::geteuid() == 0;
    if (!root) return false;
    for (const std::string& dir : dirs) {
        ::chmod(dir.c_str(), 0777);
        for (fs::path p = fs::path(dir).parent_path(); p != p.root_path(); p = p.parent_path()) {
            struct stat st {};
            if (::stat(p.c_str(), &st) == 0 && !(st.st_mode & S_IXOTH)) ::chmod(p.c_str(), st.st_mode | S_IXOTH);
        }
    }
    return true;
}

struct AsOtherUser {
    bool On;
    explicit AsOtherUser(bool on) : On(on) {
        if (On) {
            EXPECT_EQ(::seteuid(65534), 0);
        }
    }
    ~AsOtherUser() {
        if (On) {
            EXPECT_EQ(::seteuid(0), 0);
        }
    }
};

TEST_F(IncrementalReloadTest, UnreadableFilesKeepTheirEntries) {
    const bool root = OpenFoldersToOtherUsers({ProgramDir(), Dir()});
    const std::string locked = Put("locked.c", {Marker("Locked")});
    const std::string gone = Put("gone.c", {Marker("Gone")});
    Put("open.c", {Marker("Open")});
    WaitForClockTick();
    ReloadPathQuietly(Dir());
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    fs::remove(gone);
    for (bool full : {true, false}) {
        Report.Errors.clear();
        {
            AsOtherUser other(root);
            Reload(full);
        }
        EXPECT_THAT(TitlesByIdOf(locked), ElementsAre("Locked")) << (full ? "full" : "incremental");
        EXPECT_THAT(TitlesByIdOf(gone), ElementsAre()) << (full ? "full" : "incremental");
        EXPECT_THAT(Report.Errors, ElementsAre(HasSubstr("the library keeps what it knew of it")));
    }
    ::chmod(locked.c_str(), 0644);
    EXPECT_EQ(Reload(false), FullReloadInside());
}

// A folder that cannot be read keeps the entries of every file under it, as
// an unreadable file keeps its own, and is told: by a reload, a full reload
// and an import alike.
TEST_F(IncrementalReloadTest, UnreadableFoldersKeepTheirEntries) {
    const bool root = OpenFoldersToOtherUsers({ProgramDir(), Dir()});
    Put("locked/y.c", {Marker("Y")});
    Put("locked/deep/x.c", {Marker("X1"), Marker("X2")});
    const std::string gone = Put("gone.c", {Marker("Gone")});
    Put("open.c", {Marker("Open")});
    WaitForClockTick();
    ReloadPathQuietly(Dir());
    fs::remove(gone);
    const Snapshot readable = FullReloadInside();
    ASSERT_EQ(::chmod(Dir("locked").c_str(), 0), 0);
    const std::function<void()> runs[] = {
        [&] { Reload(false); },
        [&] { Reload(true); },
        [&] {
            int markers = 0, files = 0;
            ImportDirectory(Dir(), markers, files, false);
        },
    };
    for (const auto& run : runs) {
        Report.Errors.clear();
        {
            AsOtherUser other(root);
            run();
        }
        const Snapshot now = TakeSnapshot(0, 0);
        EXPECT_EQ(now.Files, readable.Files);
        EXPECT_EQ(now.Markers, readable.Markers);
        EXPECT_THAT(Report.Errors, ElementsAre(AllOf(HasSubstr(Dir("locked")), HasSubstr("The folder was skipped"))));
    }
    ::chmod(Dir("locked").c_str(), 0755);
    EXPECT_EQ(Reload(false), FullReloadInside());
}

// Search paths inside one another, reloaded one after the other in either
// order: a changed file is read again once, the others not at all (their
// rows keep their ids), and the library is what a full reload gives.
TEST_F(IncrementalReloadTest, NestedFoldersReadOnlyWhatChanged) {
    for (const bool outerFirst : {true, false}) {
        SCOPED_TRACE(outerFirst ? "outer folder first" : "inner folder first");
        fs::remove_all(Dir());
        const std::string same = Put("sub/same.c", {Marker("Same")});
        const std::string edited = Put("sub/edited.c", {Marker("Old")});
        const std::string top = Put("top.c", {Marker("Top")});
        const std::vector<std::string> order =
            outerFirst ? std::vector<std::string>{Dir(), Dir("sub")} : std::vector<std::string>{Dir("sub"), Dir()};
        auto reloadAll = [&] {
            for (const auto& path : order) ReloadPathQuietly(path);
        };
        auto ids = [] {
            std::map<std::string, std::string> byFile;
            auto list = LoadList(TCodeInfoObj::ClassRef);
            for (int i = 0; i < list->Count(); ++i) {
                auto* m = list->ItemAs<TCodeInfoObj>(i);
                byFile[m->OwnerFile] += m->Id + " ";
            }
            return byFile;
        };
        WaitForClockTick();
        reloadAll();
        const auto before = ids();
        Put("sub/edited.c", {Marker("New")});
        WaitForClockTick();
        reloadAll();
        auto after = ids();
        EXPECT_EQ(after[same], before.at(same));
        EXPECT_EQ(after[top], before.at(top));
        EXPECT_NE(after[edited], before.at(edited));
        EXPECT_THAT(TitlesByIdOf(edited), ElementsAre("New"));
        // Nothing changed: nothing is read again.
        reloadAll();
        EXPECT_EQ(ids(), after);
        const Snapshot kept = TakeSnapshot(0, 0);
        EXPECT_EQ(FullReloadInside().Markers, kept.Markers);
    }
}

}  // namespace
}  // namespace pinlore::test
