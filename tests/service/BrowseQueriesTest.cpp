#include "service/BrowseQueries.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "service/ServiceFixture.h"
#include "library/AbsDataObjSource.h"
#include "base/FileIO.h"
#include "base/StringOps.h"
#include "service/uPublicUnit.h"
#include "support/TestSupport.h"

namespace pinlore::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

class BrowseQueriesTest : public ServiceTest {
protected:
    std::vector<std::string> Titles(const std::string& condition) {
        std::vector<std::string> out;
        auto list = LoadList(TCodeInfoObj::ClassRef, condition);
        for (int i = 0; i < list->Count(); ++i) out.push_back(list->ItemAs<TCodeInfoObj>(i)->Title);
        return out;
    }
    std::vector<std::string> Types() {
        std::vector<std::string> out;
        auto list = LoadList(TCodeInfoObj::ClassRef);
        for (int i = 0; i < list->Count(); ++i) out.push_back(list->ItemAs<TCodeInfoObj>(i)->TypePath);
        return out;
    }
};

TEST(SearchCondition, KeyAndTypeAsTheLibraryGetsThem) {
    struct Case {
        const char* key;
        const char* type;
        const char* condition;
    };
    const Case cases[] = {
        {"Parse", "Parsing\\Lexer", "(代码名称 Like '%parse%') and (类型路径 Like 'parsing\\lexer%')"},
        {"", "<All>", "代码名称 Like '%%'"},
        {"x", "<ALL>", "代码名称 Like '%x%'"},
        {"x", "", "代码名称 Like '%x%'"},
        {"it's", "", "代码名称 Like '%it''s%'"},
    };
    for (const Case& c : cases) EXPECT_EQ(MarkerSearchCondition(c.key, c.type), c.condition) << c.key;
}

TEST_F(BrowseQueriesTest, TypeNodeMatchesPercentAndUnderscoreLiterallyWhileTheSearchKeepsWildcards) {
    SavedMarker("one", "A_B\\", "/s/a.c");
    SavedMarker("two", "AxB\\", "/s/a.c");
    SavedMarker("three", "A_B\\Sub\\", "/s/a.c");
    SavedMarker("four", "50%\\", "/s/a.c");
    SavedMarker("five", "50 pence\\", "/s/a.c");
    EXPECT_THAT(Titles(TypeListCondition("A_B\\")), UnorderedElementsAre("one", "three"));
    EXPECT_THAT(Titles(TypeListCondition("50%\\")), ElementsAre("four"));
    // The key's "_" stands for any character, as it always did.
    EXPECT_THAT(Titles(MarkerSearchCondition("t_o", "")), ElementsAre("two"));
    EXPECT_THAT(Titles(MarkerSearchCondition("", "a_b")), UnorderedElementsAre("one", "two", "three"));
    EXPECT_THAT(Titles(FileListCondition("/s/a.c")).size(), 5u);
}

TEST_F(BrowseQueriesTest, RenameKeepsTheLibraryInStepWithFilesThatCannotBeRewritten) {
    Settings().WriteString("FileType", "Pascal", "*.pas|{|}|True");
    const std::string good = Home.File("good.pas");
    WriteBytes(good, "{<-M-><-C->Open</-C-><-T->Net\\</-T-><-H-></-H-></-M->}\nend.\n");
    // A pipe with a source file's name is refused by the file layer.
    const std::string pipe = Home.File("pipe.pas");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    SavedMarker("Open", "Net\\", good);
    SavedMarker("Stuck", "Net\\", pipe);
    SavedMarker("Stuck too", "Net\\", pipe);
    SavedMarker("Gone", "Net\\", Home.File("vanished.pas"));
    SavedMarker("Sub", "Net\\Http\\", good);

    EXPECT_THAT(FilesOfType("Net\\"), ElementsAre(good, pipe));

    const TTypeRenameResult result = RenameTypeInStep("Net\\", "Network\\");
    EXPECT_EQ(result.Renamed, 2);
    EXPECT_THAT(result.FailedFiles, ElementsAre(pipe));
    EXPECT_NE(result.Report().find(pipe), std::string::npos);
    EXPECT_EQ(ReadBytes(good), "{<-M-><-C->Open</-C-><-T->Network\\</-T-><-H-></-H-></-M->}\nend.\n");
    EXPECT_THAT(Types(), ElementsAre("Network\\", "Net\\", "Net\\", "Network\\", "Net\\Http\\"));
}

// A type rename is in step or nothing: with the library busy, with a file
// that cannot take its new text (a full disk), or with a file changed by
// another program, neither the files nor the library change. A marker line
// changed outside keeps its type in the library too.
TEST_F(BrowseQueriesTest, TypeRenameChangesEveryFileAndTheLibraryOrNothing) {
    Settings().WriteString("FileType", "Pascal", "*.pas|{|}|True");
    std::vector<std::string> files;
    for (const char* name : {"a.pas", "b.pas", "c.pas"}) {
        files.push_back(Home.File(name));
        std::string text;
        for (int i = 0; i < 3; ++i) {
            const std::string title = std::string(name) + std::to_string(i);
            text += "{<-M-><-C->" + title + "</-C-><-T->Net\\</-T-><-H-></-H-></-M->}\ncode;\n";
            SavedMarker(title, "Net\\", files.back());
        }
        WriteBytes(files.back(), text + std::string(20000, 'x') + "\n");
    }
    auto contents = [&] {
        std::string all;
        for (const auto& f : files) all += ReadBytes(f);
        return all;
    };
    const std::string before = contents();
    const auto typesBefore = Types();

    {
        // Another program holds the library's write lock.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(PublicModule()->LibraryFileName.c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(LibrarySource().Handle(), 50);
        const TTypeRenameResult busy = RenameTypeInStep("Net\\", "Network\\");
        sqlite3_busy_timeout(LibrarySource().Handle(), 5000);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_THAT(busy.Error, HasSubstr("Nothing was changed"));
        EXPECT_EQ(busy.Renamed, 0);
    }
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(Types(), typesBefore);
    {
        // The disk fills up before the new texts are written.
        test::FileSizeLimit limit(4096);
        const TTypeRenameResult full = RenameTypeInStep("Net\\", "Network\\");
        EXPECT_EQ(full.Renamed, 0);
    }
    EXPECT_EQ(contents(), before);

    // A type path the files' comments cannot hold is refused as a new
    // marker's would be.
    for (const char* bad : {"X}Y\\", "X</-T->\\"}) {
        const TTypeRenameResult refused = RenameTypeInStep("Net\\", bad);
        EXPECT_TRUE(refused.Refused) << bad;
        EXPECT_THAT(refused.Error, HasSubstr("must not contain")) << bad;
    }
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(Types(), typesBefore);

    // A marker line changed outside: its file keeps it, the library row too;
    // everything else is renamed.
    WriteBytes(files[2], ReplaceText(ReadBytes(files[2]), "c.pas0</-C->", "c.pas0 edited</-C->"));
    const TTypeRenameResult result = RenameTypeInStep("Net\\", "Network\\");
    EXPECT_TRUE(result.Error.empty()) << result.Error;
    EXPECT_EQ(result.Renamed, 8);
    EXPECT_THAT(result.FailedFiles, ElementsAre(files[2]));
    const auto types = Types();
    EXPECT_EQ(std::count(types.begin(), types.end(), "Net\\"), 1);
    EXPECT_EQ(std::count(types.begin(), types.end(), "Network\\"), 8);
    EXPECT_NE(ReadBytes(files[2]).find("c.pas0 edited</-C-><-T->Net\\</-T->"), std::string::npos);
    for (const auto& e : std::filesystem::directory_iterator(Home.Path()))
        EXPECT_FALSE(LooksLikeTemporaryFileName(e.path().filename().string())) << e.path();
}

}  // namespace
}  // namespace pinlore::test
