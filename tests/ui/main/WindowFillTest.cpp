// The main window on a large library: it shows at once and answers while its
// file tree's reading progress is still being counted.
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "UiLibraryFixture.h"
#include "library/AbsDataObjSource.h"
#include "ui/main/FileTreeArea.h"
#include "ui/main/ViewFrm.h"
#include "ui/widgets/FileTreeModel.h"
#include "ui/widgets/TreeUtils.h"

using namespace pinlore;

namespace {

using WindowFillTest = test::UiLibraryTest;

TEST_F(WindowFillTest, TheWindowShowsAndAnswersWhileTheTreesFill) {
    // 100,000 files in 1,000 folders of one search path, a third of them read.
    AddSearchPath("/big");
    ASSERT_TRUE(LibrarySource().ExecuteSQL(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
        "INSERT INTO 待整理文件表 (完整路径, 是否已读) SELECT '/big/d' || (i % 1000) || '/f' || i || '.c', "
        "i % 3 = 0 FROM n"));
    TMain main;
    main.resize(1000, 640);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    TFileTreeModel* tree = main.FileTree->Model();
    auto* status = main.findChild<QLabel*>(QStringLiteral("statProgress"));
    ASSERT_NE(status, nullptr);
    // Shown, with its top folder, before the counting is done; the status bar
    // says what is still going on.
    EXPECT_TRUE(tree->Counting());
    EXPECT_EQ(tree->LibraryFiles(), -1);
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Counting read files"))) << status->text().toStdString();
    ASSERT_EQ(tree->rowCount(), 1);

    // The event loop runs between the counting's steps: a timer fires, and a
    // folder opened meanwhile shows its entries at once.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(0);
    main.ShowTreePage(1);
    main.tvDirTree()->expand(tree->index(0, 0));
    EXPECT_EQ(tree->rowCount(tree->index(0, 0)), 1000);
    EXPECT_TRUE(SelectNodeByPath(main.tvDirTree(), QStringLiteral("/big/d7/f7.c"), true));
    QTRY_VERIFY_WITH_TIMEOUT(!tree->Counting(), 60000);
    EXPECT_GT(ticks, 2);
    EXPECT_EQ(tree->LibraryFiles(), 100000);
    EXPECT_EQ(tree->LibraryReadFiles(), 33334);
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Read "))) << status->text().toStdString();
    EXPECT_TRUE(status->text().endsWith(QStringLiteral("files (33%)"))) << status->text().toStdString();
    const QModelIndex folder = FindNodeByPath(main.tvDirTree(), QStringLiteral("/big/d7"));
    EXPECT_EQ(folder.data(TFileTreeModel::FilesRole).toLongLong(), 100);
    QApplication::processEvents();  // the status bar's layout after its last text
    test::Shot(&main, QStringLiteral("window_filled_large_library"));
}

}  // namespace
