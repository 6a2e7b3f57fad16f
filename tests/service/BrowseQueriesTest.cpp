#include "service/BrowseQueries.h"

#include <sys/stat.h>

#include "service/ServiceFixture.h"

namespace pinlore::test {
namespace {

using ::testing::ElementsAre;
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
    struct Case { const char* key; const char* type; const char* condition; };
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

}  // namespace
}  // namespace pinlore::test
