// The window keeps the library and its views in step with files that other
// programs change while it runs.
#include "ui/main/LibraryWatchArea.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "ImportFixture.h"
#include "service/SearchPaths.h"
#include "ui/dialogs/ExcludeOptionsPage.h"
#include "ui/widgets/MarkerListModel.h"
#include "ui/widgets/TreeUtils.h"
#include "ui/main/EditorPages.h"
#include "ui/main/MarkerListArea.h"
#include "ui/main/SynEditor.h"
#include "ui/main/ViewFrm.h"

using namespace pinlore;

namespace {

namespace fs = std::filesystem;

// Collects each row's marker title and sorts the titles, so the checks do not depend on the list's
// order.
QStringList Titles(TMarkerListView* list) {
    QStringList titles;
    for (int row = 0; row < list->RowCount(); ++row)
        titles << QString::fromStdString(list->Model()->Marker(row)->Title);
    titles.sort();
    return titles;
}

class LibraryWatchAreaTest : public test::ImportWindowTest {
protected:
    void SetUp() override {
        ImportWindowTest::SetUp();
        // Forty files, m10 to m49, each with one marker, plus a.c and sub/b.h make 42 rows, giving
        // the list rows to scroll through.
        for (int i = 0; i < 40; ++i)
            Put("many/m" + std::to_string(10 + i) + ".c", {Marker("M" + std::to_string(10 + i))});
        A = Put("a.c", {Marker("Alpha"), "int a;"});
        // Beta's type path is Other\, which differs from the others.
        Put("sub/b.h", {Marker("Beta", "Other\\")});
        AddSearchPath(Dir());
        ReloadSearchPaths({Dir()}, false);
    }
    // The whole library in the list.
    static void ListAll(TMain& main) { main.MarkerList->SearchMarkers(QString(), QStringLiteral("<All>"), false); }
    std::string A;
};

TEST_F(LibraryWatchAreaTest, ListTreesAndPagesFollowOutsideChangesKeepingSelectionAndScroll) {
    TMain main;
    main.resize(1000, 500);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ASSERT_TRUE(main.findChild<TLibraryWatchArea*>()->Watching());
    ListAll(main);
    TMarkerListView* list = main.lvPasFiles();
    ASSERT_EQ(list->RowCount(), 42);
    int beta = -1;
    for (int row = 0; row < list->RowCount(); ++row)
        if (list->Model()->Marker(row)->Title == "Beta") beta = row;
    // Beta is selected and the list scrolled halfway; both must survive the refresh that follows.
    list->SelectRow(beta);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    const int scroll = list->verticalScrollBar()->value();
    ASSERT_TRUE(main.OpenFileInPage(A));

    // Another program saves a.c with a marker more, adds a file in a new
    // folder and deletes one.
    Put("a.c", {Marker("Alpha"), Marker("Gamma", "New\\Kind\\"), "int a;"});
    Put("fresh/c.c", {Marker("Delta")});
    fs::remove(Dir("many/m10.c"));
    // 42 rows, plus Gamma and Delta, minus M10, make 43. The wait allows up to 20 s for the
    // watcher to notice the changes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->RowCount() == 43; }, 20000)) << list->RowCount();

    EXPECT_TRUE(Titles(list).contains(QStringLiteral("Gamma")));
    EXPECT_TRUE(Titles(list).contains(QStringLiteral("Delta")));
    EXPECT_FALSE(Titles(list).contains(QStringLiteral("M10")));
    EXPECT_EQ(main.StatusPanelText(0), QStringLiteral("[Count]43"));
    ASSERT_NE(list->SelectedMarker(), nullptr);
    EXPECT_EQ(list->SelectedMarker()->Title, "Beta");
    EXPECT_EQ(list->verticalScrollBar()->value(), scroll);
    EXPECT_NE(FindNodeByPath(main.tvType(), QStringLiteral("New\\Kind\\")), nullptr);
    EXPECT_TRUE(FindNodeByPath(main.tvDirTree(), QString::fromStdString(Dir("fresh/c.c")), kFilePathRules).isValid());
    // The unmodified page of a.c shows the file as it is now.
    EXPECT_TRUE(main.EditorPages->ActiveEditor()->text().contains(QStringLiteral("Gamma")));
    test::Shot(&main, QStringLiteral("library-watch"));
}

// A page with edits of its own is asked about once; the library follows the
// file all the same.
TEST_F(LibraryWatchAreaTest, APageWithEditsIsAskedOnceAndKeepsThem) {
    TMain main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ASSERT_TRUE(main.OpenFileInPage(A));
    TSynEditor* editor = main.EditorPages->ActiveEditor();
    editor->insertAt(QStringLiteral("// mine\n"), 1, 0);
    ASSERT_TRUE(editor->Modified());
    // The answer No to the page question keeps the page's edit.
    auto no = test::AnswerNextBox(QMessageBox::No, QStringLiteral("library-watch-page-question"));
    Put("a.c", {Marker("Alpha"), Marker("Outside"), "int a;"});
    // Waits up to 20 s for the watcher to raise the question.
    ASSERT_TRUE(QTest::qWaitFor([&] { return no->Shown; }, 20000));
    EXPECT_THAT(no->Text.toStdString(), ::testing::HasSubstr("was changed by another program"));
    EXPECT_TRUE(editor->text().contains(QStringLiteral("// mine")));
    // The library takes in Outside, though the page kept its own text.
    EXPECT_THAT(TitlesByIdOf(A), ::testing::UnorderedElementsAre("Alpha", "Outside"));
}

TEST_F(LibraryWatchAreaTest, TheOptionTurnsWatchingOff) {
    TExcludeOptionsPage page;
    page.Load(Settings());
    EXPECT_TRUE(page.chkWatchPaths->isChecked());  // on when the settings say nothing
    page.chkWatchPaths->setChecked(false);
    ASSERT_TRUE(page.Changed());
    // Saving writes False under Setup/WatchPaths.
    page.Save(Settings());
    EXPECT_EQ(Settings().ReadString("Setup", "WatchPaths", ""), "False");

    // A window built afterwards reads the setting and does not watch.
    TMain main;
    auto* area = main.findChild<TLibraryWatchArea*>();
    EXPECT_FALSE(area->Watching());
    // Restart reads the setting again and starts watching.
    Settings().WriteString("Setup", "WatchPaths", "True");
    area->Restart();
    EXPECT_TRUE(area->Watching());
}

}  // namespace
