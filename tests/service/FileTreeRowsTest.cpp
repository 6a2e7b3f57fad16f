// The file tree's reads of the library's file rows, a folder at a time.
#include "library/FileTreeRows.h"

#include "service/BrowseQueries.h"
#include "service/LibraryQueries.h"
#include "service/ServiceFixture.h"

namespace pinlore::test {
namespace {

class FileTreeRowsTest : public ServiceTest {
protected:
    // Entries as "name/" for a folder, "name" or "name*" (read) for a file.
    static std::vector<std::string> Shown(const std::vector<TFolderEntry>& entries) {
        std::vector<std::string> out;
        for (const TFolderEntry& e : entries) out.push_back(e.Name + (e.Folder ? "/" : e.Read ? "*" : ""));
        return out;
    }
    static std::vector<std::string> Folder(const std::string& folder, TReadFilter filter = TReadFilter::All) {
        return Shown(FileTreeFolderEntries(folder, filter));
    }
};

TEST_F(FileTreeRowsTest, AFoldersEntriesAreItsOwnOnceEachWhateverSurroundsThem) {
    // Neighbours that share the name's start, sort around "/" or sit deeper.
    for (const char* path : {"/src/a.c", "/src/b/x.c", "/src/b/deep/y.c", "/src/b-c/z.c", "/src/b.h", "/src2/n.c",
                             "/src-old/o.c", "/src/0/q.c", "/sr/r.c"})
        AddFileRecord(path, false);
    AddFileRecord("/src/read.c", false);
    AddFileRecord("/src/read.c", true);  // a path's last row gives its flag
    AddFileRecord("/src/b/x.c", true);

    EXPECT_EQ(Folder("/src"), (std::vector<std::string>{"0/", "a.c", "b-c/", "b.h", "b/", "read.c*"}));
    EXPECT_EQ(Folder("/src/"), Folder("/src"));
    EXPECT_EQ(Folder("/src/b"), (std::vector<std::string>{"deep/", "x.c*"}));
    EXPECT_EQ(Folder("/src", TReadFilter::Read), (std::vector<std::string>{"b/", "read.c*"}));
    EXPECT_EQ(Folder("/src", TReadFilter::Unread), (std::vector<std::string>{"0/", "a.c", "b-c/", "b.h", "b/"}));
    EXPECT_EQ(Folder("/src/b", TReadFilter::Unread), (std::vector<std::string>{"deep/"}));
    EXPECT_TRUE(Folder("/nowhere").empty());
    // Quotes and wildcards in a path are plain characters.
    AddFileRecord("/it's %_/f.c", false);
    EXPECT_EQ(Folder("/it's %_"), (std::vector<std::string>{"f.c"}));
}

TEST_F(FileTreeRowsTest, TheTreeStartsAtTheSearchPathsAndAtTheFoldersOfOtherFiles) {
    AddSearchPath("/home/u/proj");
    AddSearchPath("/home/u/proj/sub");  // inside the other: shown by it
    AddSearchPath("/home/u/empty");     // nothing to show
    AddSearchPath("/opt/lib/");
    for (const char* path : {"/home/u/proj/a.c", "/home/u/proj/sub/b.c", "/home/u/projX/c.c", "/opt/lib/d.c",
                             "/tmp/one/e.c", "/tmp/one/two/f.c", "rel.c"})
        AddFileRecord(path, false);
    AddFileRecord("/tmp/one/r.c", true);
    EXPECT_EQ(Shown(FileTreeTopEntries(TReadFilter::All)),
              (std::vector<std::string>{"/home/u/proj/", "/home/u/projX/", "/opt/lib/", "/tmp/one/", "rel.c"}));
    EXPECT_EQ(Shown(FileTreeTopEntries(TReadFilter::Read)), (std::vector<std::string>{"/tmp/one/"}));
    // A file in the root folder: that folder shows every other.
    AddFileRecord("/g.c", false);
    EXPECT_EQ(Shown(FileTreeTopEntries(TReadFilter::All)), (std::vector<std::string>{"//", "rel.c"}));
    EXPECT_EQ(Folder("/"), (std::vector<std::string>{"g.c", "home/", "opt/", "tmp/"}));
}

TEST_F(FileTreeRowsTest, CountsInChunksAddUpToTheWholeAndStopAtAFilesEnd) {
    for (int i = 0; i < 50; ++i) AddFileRecord("/p/d" + std::to_string(i % 5) + "/f" + std::to_string(i), i % 3 == 0);
    AddFileRecord("/p/d0/f0", false);  // the last row of a path counts: unread now
    AddFileRecord("/p/d0/f0", false);
    AddFileRecord("/q/x", true);
    struct Case {
        std::string Folder;
        int Limit;
        std::int64_t Files, Read;
    };
    for (const Case& c : std::vector<Case>{{"/p", 1000, 50, 16},
                                           {"/p", 1, 50, 16},
                                           {"/p", 7, 50, 16},
                                           {"/p/d0", 2, 10, 3},
                                           {"", 3, 51, 17},
                                           {"/none", 5, 0, 0}}) {
        TReadCount count;
        int steps = 0;
        while (!count.Done && steps < 1000) {
            CountReadFiles(c.Folder, count, c.Limit);
            ++steps;
        }
        EXPECT_TRUE(count.Done) << c.Folder;
        EXPECT_EQ(count.Files, c.Files) << c.Folder << " by " << c.Limit;
        EXPECT_EQ(count.Read, c.Read) << c.Folder << " by " << c.Limit;
    }
}

}  // namespace
}  // namespace pinlore::test
