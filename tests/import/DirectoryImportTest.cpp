// The directory scan and the two Adds of the import windows.
#include <sys/file.h>
#include "import/DirectoryImport.h"
#include "service/LibraryStore.h"
#include "service/Reload.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <thread>

#include "service/ReloadFixture.h"

namespace pinlore::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
namespace fs = std::filesystem;

using DirectoryImportTest = ReloadTest;

std::vector<TScannedFile> ScanAll(const std::string& dir) {
    std::vector<TScannedFile> files;
    TDirectoryScan scan;
    scan.OnScanned = [&](TScannedFile& f) { files.push_back(std::move(f)); };
    scan.Run(dir);
    return files;
}

// Only the .c and .pas files reach the callbacks: skip.txt is left out although it holds a marker.
// The leading R line makes a.c count as read, and b.pas, which has none, stays unread. Files and
// Markers count only what was delivered, so both end at 2.
TEST_F(DirectoryImportTest, ScanListsEachMatchingFileOnceWithItsMarkersAndReadState) {
    Put("a.c", {"//<-R->true</-R->", Marker("A1"), Marker("A2")});
    Put("sub/b.pas", {"begin end."});
    Put("sub/skip.txt", {Marker("No")});
    std::vector<std::string> scanning;
    std::vector<std::string> rows;
    TDirectoryScan scan;
    scan.OnScanning = [&](const std::string& p) { scanning.push_back(p); };
    scan.OnScanned = [&](TScannedFile& f) {
        rows.push_back(f.Path + " " + std::to_string(f.MarkerCount()) + (f.IsRead ? " read" : " unread"));
    };
    scan.Run(Dir());
    EXPECT_THAT(rows, ElementsAre(Dir("a.c") + " 2 read", Dir("sub/b.pas") + " 0 unread"));
    EXPECT_THAT(scanning, ElementsAre(Dir("a.c"), Dir("sub/b.pas")));
    EXPECT_EQ(scan.Files, 2);
    EXPECT_EQ(scan.Markers, 2);
}

// A read-only file gets the owner's write bit only when the scan rewrites it.
TEST_F(DirectoryImportTest, ScanChangesPermissionsOnlyOfFilesItRewrites) {
    // The marker in ro.c lacks the H element and the closing backslash on its type path, so the
    // scan rewrites this file into the canonical form checked below.
    std::string loose = Put("ro.c", {"//<-M-><-C->Loose</-C-><-T->Net</-T-></-M->"});
    std::string tidy = Put("tidy.c", {Marker("Tidy")});
    ::chmod(loose.c_str(), 0444);
    ::chmod(tidy.c_str(), 0444);
    // Both files are read-only here, but only the loose one has to be written back.
    auto files = ScanAll(Dir());
    ASSERT_EQ(files.size(), 2u);
    // The rewrite appends a backslash to the type path "Net", inserts an empty H element and ends
    // the line with a newline.
    EXPECT_EQ(ReadBytes(loose), "//<-M-><-C->Loose</-C-><-T->Net\\</-T-><-H-></-H-></-M->\n");
    EXPECT_EQ(ReadBytes(tidy), Marker("Tidy") + "\n");
    struct stat st {};
    ::stat(loose.c_str(), &st);
    // Only the owner's write bit was added (0444 becomes 0644); the group and other bits stay as
    // they were.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ::stat(tidy.c_str(), &st);
    // tidy.c was already canonical, so it was never written and its mode stays 0444.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// A file whose normalising rewrite fails is kept with the markers it holds,
// and the failure is reported.
TEST_F(DirectoryImportTest, AFailedRewriteKeepsTheFileWithItsMarkers) {
    const std::string loose = "//<-M-><-C->Loose</-C-><-T->Net</-T-></-M->";
    // Adding one file: a read-only file is not made writable.
    std::string ro = Put("ro.c", {loose});
    ::chmod(ro.c_str(), 0444);
    // On the single-file path the failure goes to Report.Errors rather than throwing, and the file
    // comes back with its parsed marker.
    TScannedFile one = ScanFile(ro, false);
    ASSERT_EQ(one.MarkerCount(), 1);
    // The record in memory is normalised, with the trailing backslash, even though the file on
    // disk could not be.
    EXPECT_EQ(one.Markers->ItemAs<TCodeInfoObj>(0)->TypePath, "Net\\");
    EXPECT_THAT(Report.Errors, ElementsAre("\"" + ro +
                                           "\" could not be rewritten: Permission denied. "
                                           "Its markers were stored as they stand."));
    // The bytes on disk are untouched: only the newline Put writes follows the loose marker.
    EXPECT_EQ(ReadBytes(ro), loose + "\n");
    // Removed so that the walk below meets big.c alone.
    std::filesystem::remove(ro);

    // The walk: the disk refuses the new text (the file size limit stands in
    // for a full disk).
    std::string big = Put("big.c", {loose, std::string(8000, 'x')});
    std::vector<std::string> errors, scanned;
    TDirectoryScan scan;
    scan.OnFileError = [&](const std::string&, const std::string& message) { errors.push_back(message); };
    scan.OnScanned = [&](TScannedFile& f) { scanned.push_back(f.Path + " " + std::to_string(f.MarkerCount())); };
    {
        // The block scopes the limit to the run, so the checks that follow read the file without
        // it.
        test::FileSizeLimit limit(4096);
        scan.Run(Dir());
    }
    // The file is still delivered with its one marker, and the error goes through OnFileError.
    EXPECT_THAT(scanned, ElementsAre(big + " 1"));
    EXPECT_THAT(errors, ElementsAre("\"" + big + "\" could not be rewritten: " + SystemErrorText(EFBIG) +
                                    ". Its markers were stored as they stand."));
    // The failed write left the original bytes intact, with nothing truncated or half-written.
    EXPECT_EQ(ReadBytes(big), loose + "\n" + std::string(8000, 'x') + "\n");
}

// What an interrupted write left behind, older than a minute, is removed
// and reported; a backup copy and a write that may still run are left.
TEST_F(DirectoryImportTest, ScanRemovesOldTemporaryFilesOfInterruptedWrites) {
    // a.c is the only file the scan counts; none of the temporary-looking files add to Files.
    Put("a.c", {Marker("A")});
    // Builds the temporary name the writer would use for a target under sub/; the substr strips
    // Dir() and its slash because Put takes a path relative to it.
    auto ours = [&](const std::string& target) {
        const std::string path = TemporaryFileNameFor(Dir(target));
        return Put(path.substr(Dir().size() + 1), {"partial"});
    };
    const std::string old = ours("sub/a.c");
    // Made exactly like old; only the lock taken below keeps it from being removed.
    const std::string fresh = ours("sub/b.c");
    // A name carrying the backup suffix: it is reported but left in place.
    const std::string backup = Put("sub/.c.c.pinlore-backup-Qq11Ww", {"only copy"});
    // A user's files that merely look like ours.
    const std::string todo = Put("sub/.todo.pinlore-backup", {"notes"});
    const std::string draft = Put("sub/.x.pinlore-draft1", {"draft"});
    // The temporary file of a write still running is held by it.
    const int running = ::open(fresh.c_str(), O_RDONLY);
    // The exclusive flock marks fresh as the file of a write still running, so the scan neither
    // removes it nor reports it.
    ASSERT_EQ(::flock(running, LOCK_EX), 0);
    std::vector<std::string> errors;
    TDirectoryScan scan;
    scan.OnFileError = [&](const std::string& path, const std::string& message) {
        errors.push_back(path + ": " + message);
    };
    scan.Run(Dir());
    EXPECT_EQ(scan.Files, 1);
    // Unordered, since only the set of reports is fixed, not the order in which the walk meets
    // them.
    EXPECT_THAT(errors, UnorderedElementsAre(
                            old + ": Removed \"" + old + "\", a temporary copy that an interrupted write left behind.",
                            backup + ": \"" + backup +
                                "\" may be the backup copy of a file that an interrupted write "
                                "left behind; it was left as it is.",
                            todo + ": \"" + todo +
                                "\" is named like a temporary file of Pinlore's but is not one; it "
                                "was left as it is.",
                            draft + ": \"" + draft +
                                "\" is named like a temporary file of Pinlore's but is not one; "
                                "it was left as it is."));
    EXPECT_FALSE(fs::exists(old));
    for (const std::string& path : {fresh, backup, todo, draft}) EXPECT_TRUE(fs::exists(path)) << path;
    ::close(running);
}

// Stop called inside OnScanned takes effect before the third file, and Run returns with Running()
// already false.
TEST_F(DirectoryImportTest, StopKeepsTheFilesFoundSoFar) {
    for (const char* name : {"a.c", "b.c", "c.c"}) Put(name, {Marker(name)});
    std::vector<std::string> found;
    TDirectoryScan scan;
    scan.OnScanned = [&](TScannedFile& f) {
        found.push_back(f.Path);
        if (found.size() == 2) scan.Stop();
    };
    scan.Run(Dir());
    EXPECT_EQ(found.size(), 2u);
    EXPECT_FALSE(scan.Running());
}

TEST_F(DirectoryImportTest, WizardAddReplacesEntriesUnderTheFolderAndRecordsItOnce) {
    std::string a = Put("src/a.c", {Marker("A"), Marker("B"), Marker("C")});
    std::string empty = Put("src/empty.h", {"int x;"});
    // A stored marker for a file no longer on disk under src: the Add must drop it.
    SavedMarker("Old", "T\\", Dir("src/old.c"));
    AddFileRecord(Dir("src/old.c"), true);
    // The same text prefix under another folder: src2 must survive a replace of src, so the match
    // goes by folder, not by string prefix.
    SavedMarker("Sibling", "T\\", Dir("src2/s.c"));

    // Two identical rounds show that repeating the Add leaves the same rows and a single search
    // path.
    for (int round = 0; round < 2; ++round) {
        auto files = ScanAll(Dir("src"));
        int steps = 0;
        AddScannedDirectory(Dir("src"), files, [&] { ++steps; });
        // Five progress steps here, matching the two scanned files plus the three markers of a.c.
        EXPECT_EQ(steps, 2 + 3);
        // The Add consumes the caller's list and leaves it empty.
        EXPECT_TRUE(files.empty());
    }
    // Ids run in reverse of the file order, so this Add stores a file's markers bottom-up.
    EXPECT_THAT(TitlesByIdOf(a), ElementsAre("C", "B", "A"));
    // old.c is gone, and empty.h is recorded although it holds no marker.
    EXPECT_THAT(LibraryFiles(), ElementsAre(a, empty));
    EXPECT_THAT(TitlesByIdOf(Dir("src2/s.c")), ElementsAre("Sibling"));
    auto paths = LoadList(TSearchPathObj::ClassRef);
    ASSERT_EQ(paths->Count(), 1);
    EXPECT_EQ(paths->ItemAs<TSearchPathObj>(0)->FullPath, Dir("src"));
}

// Unlike the wizard's Add, this one keeps file order, replaces only the listed files and records
// no search path.
TEST_F(DirectoryImportTest, FileWindowAddStoresTopDownAndTouchesOnlyThoseFiles) {
    std::string a = Put("a.pas", {"{<-M-><-C->One</-C-><-T->T\\</-T-><-H-></-H-></-M->}",
                                  "{<-M-><-C->Two</-C-><-T->T\\</-T-><-H-></-H-></-M->}"});
    std::string plain = Put("plain.c", {"x"});
    // Replaced by One and Two, because a is in the list.
    SavedMarker("Old", "T\\", a);
    // Kept, because a.bak is not in the list even though its name extends a's.
    SavedMarker("Backup", "T\\", a + ".bak");
    AddFileRecord(a + ".bak", false);

    std::vector<TScannedFile> files;
    files.push_back(ScanFile(a, false));
    files.push_back(ScanFile(plain, false));
    int steps = 0;
    AddScannedFiles(files, [&] { ++steps; });
    // Eight steps for these two files, which hold two markers between them; the wizard's Add
    // counts differently.
    EXPECT_EQ(steps, 3 * 2 + 2);
    EXPECT_THAT(TitlesByIdOf(a), ElementsAre("One", "Two"));
    EXPECT_THAT(TitlesByIdOf(a + ".bak"), ElementsAre("Backup"));
    EXPECT_THAT(LibraryFiles(), ElementsAre(a, a + ".bak", plain));
    // The records stay with the caller, stored.
    EXPECT_FALSE(files[0].Markers->Item(0)->Id.empty());
    EXPECT_EQ(LoadList(TSearchPathObj::ClassRef)->Count(), 0);
}

TEST_F(DirectoryImportTest, ScanFileRefusesAMissingFile) {
    try {
        // A missing path throws EFileError, and its message names the path.
        ScanFile(Dir("nope.c"), false);
        FAIL() << "a missing file was scanned";
    } catch (const EFileError& e) {
        EXPECT_THAT(e.what(), HasSubstr(Dir("nope.c")));
    }
}

TEST_F(DirectoryImportTest, ImportOfAMissingFolderChangesNothing) {
    SavedMarker("Kept", "T\\", "/x/a.c");
    int markers = 0, files = 0;
    // The folder check fails before anything is written: the unrelated stored marker stays and no
    // search path is added.
    EXPECT_THROW(ImportDirectory(Dir("missing"), markers, files, false), EImportError);
    EXPECT_EQ(MarkerRows(), 1);
    EXPECT_EQ(LoadList(TSearchPathObj::ClassRef)->Count(), 0);
}

TEST_F(DirectoryImportTest, ImportStoresAsTheWizardDoes) {
    std::string a = Put("a.c", {Marker("A"), Marker("B")});
    int markers = 0, files = 0;
    // The counters come back filled: one file and two markers.
    ImportDirectory(Dir(), markers, files, false);
    EXPECT_EQ(files, 1);
    EXPECT_EQ(markers, 2);
    EXPECT_THAT(TitlesByIdOf(a), ElementsAre("B", "A"));
    EXPECT_TRUE(SearchPathExists(Dir()));

    // Row for row, every column as the wizard's Add stores it.
    Put("b.Pas", {"{<-R->True</-R->}", "{<-M-><-C->-Fav</-C-><-T->X\\Y\\</-T-><-H->a hint</-H-></-M->}"});
    // Dumps each row of the two queries, in id order, as every field value followed by "|".
    auto rows = [] {
        std::vector<std::string> out;
        for (const char* sql :
             {"select * from 待整理文件表 order by 路径编号", "select * from 代码信息表 order by 代码编号"}) {
            auto data = LibrarySource().OpenQuery(sql);
            for (; data && !data->Eof(); data->Next()) {
                std::string row;
                for (const auto& field : data->FieldDefs()) row += data->AsString(field.Name) + "|";
                out.push_back(row);
            }
        }
        return out;
    };
    // The file added just above, b.Pas, has an upper-case extension, a read line and a marker with
    // a hint and a leading "-" in its title.
    auto wizard = ScanAll(Dir());
    AddScannedDirectory(Dir(), wizard);
    const auto byWizard = rows();
    // Five rows over both queries for the two files holding three markers.
    ASSERT_EQ(byWizard.size(), 5u);
    // Importing the same folder again replaces what the wizard stored.
    ImportDirectory(Dir(), markers, files, false);
    // The ids differ: the import stored them anew after the wizard's rows.
    auto withoutIds = [](std::vector<std::string> all) {
        // Cuts each row up to its first "|", which drops the leading column: "12|a.c|" becomes
        // "|a.c|".
        for (auto& row : all) row = row.substr(row.find('|'));
        return all;
    };
    EXPECT_EQ(withoutIds(rows()), withoutIds(byWizard));
}

// Sets PINLORE_THREADS for its lifetime.
class ThreadCount {
public:
    // Remembers the previous value so the destructor can put it back.
    explicit ThreadCount(int n) {
        if (const char* old = std::getenv("PINLORE_THREADS")) Old_ = old;
        ::setenv("PINLORE_THREADS", std::to_string(n).c_str(), 1);
    }
    ~ThreadCount() {
        // An empty Old_ means nothing was saved, so the variable is removed instead of set.
        if (Old_.empty())
            ::unsetenv("PINLORE_THREADS");
        else
            ::setenv("PINLORE_THREADS", Old_.c_str(), 1);
    }

private:
    std::string Old_;
};

// Whatever the number of reading threads, the same files reach the caller in
// the same order with the same messages, all on its own thread, and Stop
// ends the run at the same file.
TEST_F(DirectoryImportTest, ThreadsChangeNeitherTheOrderNorTheMessages) {
    // 300 files spread over seven top folders of three subfolders each: every fourth is .pas, odd
    // ones hold a canonical marker, even ones a loose one that gets rewritten, and every fiftieth
    // also gets a .txt to be skipped.
    for (int i = 0; i < 300; ++i) {
        std::string name = "d" + std::to_string(i % 7) + "/s" + std::to_string(i % 3) + "/f" + std::to_string(i);
        Put(name + (i % 4 ? ".c" : ".pas"),
            {i % 2 ? Marker("M" + std::to_string(i)) : "//<-M-><-C->L</-C-><-T->X</-T-></-M->"});
        if (i % 50 == 0) Put(name + ".txt", {"skipped"});
    }
    std::string unreadable = Put("d1/zz.c", {Marker("Z")});
    ::chmod(unreadable.c_str(), 0);
    // Sets the thread count and records scanning, error and scanned events in one sequence; once
    // the sequence reaches stopAt entries, the run is stopped.
    auto run = [&](int threads, int stopAt) {
        ThreadCount count(threads);
        std::vector<std::string> seen;
        TDirectoryScan scan;
        const auto caller = std::this_thread::get_id();
        scan.OnScanning = [&](const std::string& p) { seen.push_back("scanning " + p); };
        scan.OnFileError = [&](const std::string&, const std::string& m) { seen.push_back("error " + m); };
        scan.OnScanned = [&](TScannedFile& f) {
            // Delivery must happen on the thread that called Run, whatever the thread count.
            EXPECT_EQ(std::this_thread::get_id(), caller);
            seen.push_back(f.Path + " " + std::to_string(f.MarkerCount()) + (f.IsRead ? " read" : ""));
            if (static_cast<int>(seen.size()) >= stopAt) scan.Stop();
        };
        scan.Run(Dir());
        EXPECT_FALSE(scan.Running());
        return seen;
    };
    // The files are canonical after the first run; both compare on that.
    run(1, 1 << 30);
    // The run before this one rewrote every loose marker, so this run and the ones after it read
    // the same bytes.
    const auto one = run(1, 1 << 30);
    EXPECT_EQ(run(4, 1 << 30), one);
    // 101 entries stops the run partway through, and both thread counts must stop after the same
    // entry.
    const auto stoppedOne = run(1, 101);
    const auto stoppedFour = run(4, 101);
    EXPECT_EQ(stoppedFour, stoppedOne);
    EXPECT_LT(stoppedFour.size(), one.size());
    ::chmod(unreadable.c_str(), 0644);
}

TEST_F(DirectoryImportTest, ImportThatFindsNoFileChangesNothingAndSaysWhy) {
    // The reload stores Kept, then the file is deleted, leaving only files of types the import
    // does not take.
    std::string kept = Put("src/old.c", {Marker("Kept")});
    ReloadPathQuietly(Dir("src"));
    std::filesystem::remove(kept);
    Put("src/notes.txt", {Marker("Not a source")});
    Put("src/sub/readme.md", {"text"});

    int markers = 0, files = 0;
    try {
        // Finding no enabled file type under the folder throws before anything is replaced, so the
        // stale Kept marker survives.
        ImportDirectory(Dir("src"), markers, files, false);
        ADD_FAILURE() << "an import without files went on";
    } catch (const EImportError& e) {
        EXPECT_THAT(e.what(), HasSubstr("no file of an enabled file type under " + Dir("src")));
    }
    EXPECT_EQ(markers + files, 0);
    EXPECT_THAT(TitlesByIdOf(kept), ElementsAre("Kept"));
    EXPECT_EQ(LoadList(TSearchPathObj::ClassRef)->Count(), 0);

    // The wizard's Add of an empty list does nothing either.
    std::vector<TScannedFile> none;
    // An empty list makes the Add return false without touching the store.
    EXPECT_FALSE(AddScannedDirectory(Dir("src"), none));
    EXPECT_THAT(TitlesByIdOf(kept), ElementsAre("Kept"));
    EXPECT_EQ(LoadList(TSearchPathObj::ClassRef)->Count(), 0);
}

TEST_F(DirectoryImportTest, WithoutAnEnabledFileTypeImportAndReloadChangeNothing) {
    std::string a = Put("a.c", {Marker("A")});
    ReloadPathQuietly(Dir());
    const std::string settings = ReadBytes(IniFileName());
    // Three unusable settings: an empty file, a single FileType entry whose last field is False,
    // and bytes that are not ini text at all.
    const std::string garbled[] = {"", "[FileType]\nSlashes=*.c|//||False\n", "\x01\x02 not [ an ini\n"};
    for (const auto& text : garbled) {
        WriteBytes(IniFileName(), text);
        int markers = 0, files = 0;
        // Import and reload must both refuse, with the same message naming the settings file.
        for (bool import : {true, false}) {
            try {
                if (import)
                    ImportDirectory(Dir(), markers, files, false);
                else
                    ReloadPath(Dir(), markers, files, false);
                ADD_FAILURE() << (import ? "import" : "reload") << " went on";
            } catch (const EImportError& e) {
                EXPECT_THAT(e.what(), HasSubstr("no file type is enabled in " + IniFileName()));
            }
        }
        // Neither call set the counters or changed the stored marker or file list.
        EXPECT_EQ(markers + files, 0);
        EXPECT_THAT(TitlesByIdOf(a), ElementsAre("A"));
        EXPECT_THAT(LibraryFiles(), ElementsAre(a));
    }
    // The original settings go back so later tests see them.
    WriteBytes(IniFileName(), settings);
}

}  // namespace
}  // namespace pinlore::test
