#include "service/PageFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/FileIO.h"
#include "support/TestSupport.h"

using namespace pinlore;

namespace {
const std::string kRead = "//<-R->True</-R->";
const std::string kUnread = "//<-R->False</-R->";
// The read marker a save writes for a file of no known type: no delimiters.
const std::string kHead = "<-R->True</-R->";
}  // namespace

// What the page shows of a file, and what it writes back without edits.
TEST(PageFileTest, PageShowsTheFileWithoutItsReadMarkerAndWritesItBack) {
    struct Row {
        const char* name;
        std::string file, page, lineBreak;
        bool isRead;
        std::string saved;  // what a save of the unchanged page writes
        int readLine = -1;  // the file's line the read marker stood on
    };
    const std::string latin1 = "caf\xE9\n\xFF\xFE bytes\n";
    const std::string nul = std::string("a\0b\nc\0\n", 8);
    const Row rows[] = {
        {"plain LF", "a\nb\n", "a\nb\n", "\n", false, "a\nb\n"},
        {"no final break", "a\nb", "a\nb", "\n", false, "a\nb"},
        {"CR LF", "a\r\nb\r\n", "a\r\nb\r\n", "\r\n", false, "a\r\nb\r\n"},
        {"CR only", "a\rb\r", "a\rb\r", "\r", false, "a\rb\r"},
        {"mixed", "a\r\nb\nc\rd", "a\r\nb\nc\rd", "\r\n", false, "a\r\nb\nc\rd"},
        {"Latin-1", latin1, latin1, "\n", false, latin1},
        {"NUL bytes", nul, nul, "\n", false, nul},
        {"empty", "", "", "\n", false, ""},
        {"read marker line 5 goes to line 1", "1\n2\n3\n4\n" + kRead + "\n6\n", "1\n2\n3\n4\n6\n", "\n", true,
         kHead + "\n1\n2\n3\n4\n6\n", 4},
        {"read marker false disappears", kUnread + "\r\nx\r\n", "x\r\n", "\r\n", false, "x\r\n", 0},
        {"read marker after CR LF and lone CR", "a\r\nb\rc\n" + kRead + "\nd\n", "a\r\nb\rc\nd\n", "\r\n", true,
         kHead + "\r\na\r\nb\rc\nd\n", 3},
        {"read marker last without break", "a\nb\n" + kRead, "a\nb", "\n", true, kHead + "\na\nb", 2},
        {"only a read marker", kRead + "\n", "", "\n", true, kHead + "\n", 0},
        {"read marker with CR break", "a\r" + kRead + "\rb\r", "a\rb\r", "\r", true, kHead + "\ra\rb\r", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TPageText page = SplitPageText(r.file);
        EXPECT_EQ(page.Text, r.page);
        EXPECT_EQ(page.LineBreak, r.lineBreak);
        EXPECT_EQ(page.IsRead, r.isRead);
        EXPECT_EQ(page.ReadMarkerLine, r.readLine);
        EXPECT_EQ(ComposePageFile("x.unknown", page.Text, page.IsRead, page.LineBreak), r.saved);
    }
}

TEST(PageFileTest, SaveWritesThroughTheSafeWriteAndKeepsPermissions) {
    test::TempDir dir;
    const std::string file = dir.File("a.txt");
    test::WriteBytes(file, "old\r\n");
    ::chmod(file.c_str(), 0640);
    SavePageFile(file, "new\r\n", false, "\r\n");
    EXPECT_EQ(test::ReadBytes(file), "new\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The read marker of a file without a known type has no delimiters.
    SavePageFile(file, "x\r\n", true, "\r\n");
    EXPECT_EQ(test::ReadBytes(file), "<-R->True</-R->\r\nx\r\n");
}

TEST(PageFileTest, SaveFailureNamesTheFileAndLeavesItAlone) {
    test::TempDir dir;
    const std::string file = dir.File("keep.txt");
    test::WriteBytes(file, "keep");
    // A folder that vanished (here: a file where the folder should be).
    const std::string gone = file + "/x.txt";
    try {
        SavePageFile(gone, "lost?", false, "\n");
        FAIL() << "a file under a missing folder was written";
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find(gone), std::string::npos) << e.what();
    }
    EXPECT_EQ(test::ReadBytes(file), "keep");
}

TEST(PageFileTest, StampChangesWhenAnotherProgramWritesTheFile) {
    test::TempDir dir;
    const std::string file = dir.File("s.txt");
    EXPECT_FALSE(StampOfFile(file).Exists);
    test::WriteBytes(file, "one");
    const TPageStamp first = StampOfFile(file);
    EXPECT_TRUE(first.Exists);
    EXPECT_EQ(StampOfFile(file), first);
    WriteFileBytes(file, "two!");  // replaced by rename: a new file
    EXPECT_NE(StampOfFile(file), first);
}
