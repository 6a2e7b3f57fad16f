// The file tree over the library's file rows: where it starts, the order and
// the filters of its nodes, and the folders' reading progress.
#include "ui/widgets/FileTreeModel.h"

#include <QTreeView>

#include "FileTreeSupport.h"
#include "UiLibraryFixture.h"
#include "ui/widgets/FileTreeDelegate.h"
#include "ui/widgets/TreeUtils.h"

using namespace pinlore;

namespace {

using FileTreeModelTest = test::UiLibraryTest;

TEST_F(FileTreeModelTest, StartsAtTheSearchPathsWithFoldersBeforeFilesAndShowsWhatTheFilterChooses) {
    AddSearchPath("/work");
    AddFileRecord("/work/app/main.c", true);
    AddFileRecord("/work/app/util.c", false);
    AddFileRecord("/work/lib/x.pas", false);
    AddFileRecord("/work/docs/read.py", true);
    AddFileRecord("/work/App/Main.c", false);  // letter case counts in file paths
    AddFileRecord("/work/a.c", false);         // a file after the folders
    AddFileRecord("/else/y.c", true);          // under no search path: its folder starts a branch
    struct Case {
        int Filter;
        QStringList Nodes;
    };
    const Case cases[] = {
        {0,
         {"/else", "/else/y.c:read", "/work", "/work/app", "/work/app/main.c:read", "/work/app/util.c:unread",
          "/work/App", "/work/App/Main.c:unread", "/work/docs", "/work/docs/read.py:read", "/work/lib",
          "/work/lib/x.pas:unread", "/work/a.c:unread"}},
        {1,
         {"/else", "/else/y.c:read", "/work", "/work/app", "/work/app/main.c:read", "/work/docs",
          "/work/docs/read.py:read"}},
        {2,
         {"/work", "/work/app", "/work/app/util.c:unread", "/work/App", "/work/App/Main.c:unread", "/work/lib",
          "/work/lib/x.pas:unread", "/work/a.c:unread"}},
    };
    for (const Case& c : cases) {
        TFileTreeModel model;
        model.Fill(c.Filter);
        EXPECT_EQ(model.rowCount(), c.Filter == 2 ? 1 : 2) << c.Filter;  // nothing read before a node is asked for
        EXPECT_EQ(model.rowCount(model.index(0, 0)), 0) << c.Filter;
        EXPECT_EQ(test::FileTreeNodes(&model, true), c.Nodes) << c.Filter;
    }
    // A path finds its node, reading the folders on the way; a path the tree
    // does not show finds none.
    TFileTreeModel model;
    model.Fill(0);
    const QModelIndex util = model.IndexOfPath(QStringLiteral("/work/app/util.c"));
    ASSERT_TRUE(util.isValid());
    EXPECT_TRUE(model.IsFile(util));
    EXPECT_EQ(model.PathOf(util.parent()), QStringLiteral("/work/app"));
    for (const char* path : {"/work/app/nothing.c", "/work/ap", "/wor", "/work/app/util.c/x", ""})
        EXPECT_FALSE(model.IndexOfPath(QString::fromLatin1(path)).isValid()) << path;
    EXPECT_EQ(model.PathOf(model.IndexOfPath(QStringLiteral("/work/"))), QStringLiteral("/work"));
}

// Files read of files under each folder, and under the library.
struct Progress {
    qint64 Read, Files;
    bool operator==(const Progress&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Progress& p) { return out << p.Read << "/" << p.Files; }

Progress Of(TFileTreeModel& model, const char* path) {
    const QModelIndex node = model.IndexOfPath(QString::fromLatin1(path));
    return {node.data(TFileTreeModel::ReadFilesRole).toLongLong(),
            node.data(TFileTreeModel::FilesRole).isValid() ? node.data(TFileTreeModel::FilesRole).toLongLong() : -1};
}
Progress OfLibrary(const TFileTreeModel& model) { return {model.LibraryReadFiles(), model.LibraryFiles()}; }

TEST_F(FileTreeModelTest, ReadingProgressIsCountedAfterTheFillAndFollowsReadStatesAtOnce) {
    AddSearchPath("/p");
    for (const char* path : {"/p/a/1.c", "/p/a/2.c", "/p/a/deep/3.c", "/p/b/4.c", "/q/5.c"}) AddFileRecord(path, false);
    AddFileRecord("/p/b/6.c", true);
    TFileTreeModel model;
    model.Fill(0);
    EXPECT_EQ(Of(model, "/p"), (Progress{0, -1}));  // not yet counted
    EXPECT_EQ(OfLibrary(model).Files, -1);
    model.FinishCounting();
    EXPECT_EQ(Of(model, "/p"), (Progress{1, 5}));
    EXPECT_EQ(OfLibrary(model), (Progress{1, 6}));
    EXPECT_FALSE(model.Counting());

    // A file whose folder was never opened.
    SetFileReadFlag("/p/a/deep/3.c", true);
    model.SetReadState("/p/a/deep/3.c", true);
    EXPECT_EQ(Of(model, "/p"), (Progress{2, 5}));
    EXPECT_EQ(OfLibrary(model), (Progress{2, 6}));
    ASSERT_TRUE(model.IndexOfPath(QStringLiteral("/p/a/deep")).isValid());
    model.FinishCounting();  // the folders opened just now
    EXPECT_EQ(Of(model, "/p/a"), (Progress{1, 3}));
    EXPECT_EQ(Of(model, "/p/a/deep"), (Progress{1, 1}));
    // A file shown: its node follows, and the same state twice counts once.
    SetFileReadFlag("/p/a/1.c", true);
    for (int i = 0; i < 2; ++i) model.SetReadState("/p/a/1.c", true);
    EXPECT_EQ(model.IndexOfPath(QStringLiteral("/p/a/1.c")).data(Qt::UserRole).toInt(), fndReadFile);
    EXPECT_EQ(Of(model, "/p/a"), (Progress{2, 3}));
    EXPECT_EQ(Of(model, "/p"), (Progress{3, 5}));
    SetFileReadFlag("/p/b/6.c", false);
    model.SetReadState("/p/b/6.c", false);
    EXPECT_EQ(Of(model, "/p"), (Progress{2, 5}));
    EXPECT_EQ(Of(model, "/p/b"), (Progress{0, 2}));
    EXPECT_EQ(OfLibrary(model), (Progress{2, 6}));
    model.SetReadState("/no/such.c", true);  // not in the library: nothing counts it
    EXPECT_EQ(OfLibrary(model), (Progress{2, 6}));

    // A read state set before the counting got there is counted once.
    TFileTreeModel fresh;
    fresh.Fill(0);
    SetFileReadFlag("/q/5.c", true);
    fresh.SetReadState("/q/5.c", true);
    fresh.FinishCounting();
    EXPECT_EQ(OfLibrary(fresh), (Progress{3, 6}));
    EXPECT_EQ(Of(fresh, "/q"), (Progress{1, 1}));
    // Kept across a change of filter, counted anew by a fill that does not keep them.
    fresh.Fill(1, true);
    EXPECT_EQ(OfLibrary(fresh), (Progress{3, 6}));
    EXPECT_EQ(Of(fresh, "/p"), (Progress{2, 5}));
    fresh.Fill(0);
    EXPECT_EQ(OfLibrary(fresh).Files, -1);
}

TEST_F(FileTreeModelTest, FoldersDrawTheirProgressBesideTheirNames) {
    AddSearchPath("/home/user/projects/a-long-project-name");
    for (int i = 0; i < 8; ++i)
        AddFileRecord("/home/user/projects/a-long-project-name/src/file" + std::to_string(i) + ".cpp", i < 3);
    AddFileRecord("/home/user/projects/a-long-project-name/README.md", true);
    AddFileRecord("/opt/other/x.c", false);
    QTreeView tree;
    TFileTreeModel model;
    tree.setHeaderHidden(true);
    tree.setModel(&model);
    tree.setItemDelegate(new TFileTreeDelegate(&tree));
    ShowLongNames(&tree);
    model.Fill(0);
    model.FinishCounting();
    tree.expandAll();
    tree.resize(260, 240);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    const QModelIndex top = model.index(0, 0);
    EXPECT_EQ(model.rowCount(top), 2);  // read when expanded
    // The row is wide enough for the whole name and the progress.
    const QString name = top.data().toString();
    EXPECT_GE(tree.columnWidth(0), tree.fontMetrics().horizontalAdvance(name) +
                                       tree.fontMetrics().horizontalAdvance(TFileTreeDelegate::ProgressText(4, 9)));
    test::Shot(&tree, QStringLiteral("file_tree_progress"));
}

}  // namespace
