/*
 * Tests the tree helpers. They build nodes from backslash paths, or from slash paths with
 * kFilePathRules, in a QTreeWidget and in the combo's QStandardItemModel. They read paths back,
 * find and select nodes by path, and sort. They also fill the type, favourites and combo trees
 * from the library fixture. The two Dump functions render a whole tree as indented text, so each
 * expected shape is compared as one string.
 */
#include "ui/widgets/TreeUtils.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTreeWidget>
#include <functional>

#include "UiLibraryFixture.h"
#include "ui/widgets/FileTreeDelegate.h"
#include "ui/widgets/FileTreeModel.h"
#include "ui/widgets/RecordItem.h"
#include "ui/widgets/TreeComboBox.h"

using namespace pinlore;

namespace {

// The tree as text: one line per node, indented two blanks per level, with
// the data value after a colon when it is not 0.
QString Dump(QTreeWidget* tree) {
    QString out;
    // The walk is held in a std::function so that the lambda can call itself; it appends to out by
    // reference.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* n, int depth) {
        out += QString(depth * 2, u' ') + n->text(0);
        // A node "A" at depth 1 with data 5 is written as "  A:5".
        if (NodeData(n) != 0) out += QStringLiteral(":%1").arg(NodeData(n));
        out += u'\n';
        for (int i = 0; i < n->childCount(); ++i) walk(n->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), 0);
    return out;
}

QString Dump(QStandardItemModel* tree) {
    QString out;
    // Uses the same walk for the model's items, which carry no data value here.
    std::function<void(QStandardItem*, int)> walk = [&](QStandardItem* n, int depth) {
        out += QString(depth * 2, u' ') + n->text() + u'\n';
        for (int i = 0; i < n->rowCount(); ++i) walk(n->child(i), depth + 1);
    };
    for (int i = 0; i < tree->rowCount(); ++i) walk(tree->item(i), 0);
    return out;
}

}  // namespace

TEST(TreePaths, NodePathsInBothForms) {
    QTreeWidget tree;
    QTreeWidgetItem* a = AddNodePath(&tree, QStringLiteral("A"));
    QTreeWidgetItem* b = AddNodePath(&tree, QStringLiteral("A\\B"));
    // A widget-tree node's path ends with a backslash, while a combo node's path has none.
    EXPECT_EQ(NodePath(a), QStringLiteral("A\\"));
    EXPECT_EQ(NodePath(b), QStringLiteral("A\\B\\"));
    EXPECT_EQ(NodePath(nullptr), QString());

    QStandardItemModel combo;
    QStandardItem* cb = AddComboNodePath(&combo, QStringLiteral("A\\B\\"));
    EXPECT_EQ(ComboNodePath(cb), QStringLiteral("A\\B"));
    EXPECT_EQ(ComboNodePath(cb->parent()), QStringLiteral("A"));
    EXPECT_EQ(ComboNodePath(nullptr), QString());

    QTreeWidget files;
    QTreeWidgetItem* f = AddNodePath(&files, QStringLiteral("/home/u/a.c"), kFilePathRules);
    EXPECT_EQ(FileNodePath(f), QStringLiteral("/home/u/a.c"));
    // Under kFilePathRules the leading slash creates no empty node; the first level is "home".
    EXPECT_EQ(files.topLevelItem(0)->text(0), QStringLiteral("home"));
}

TEST(TreePaths, FindingByPathAcceptsBothFormsAndIgnoresCase) {
    QTreeWidget tree;
    QTreeWidgetItem* b = AddNodePath(&tree, QStringLiteral("A\\B\\"));
    // Lookup accepts a missing trailing or an extra leading backslash and any letter case, but not
    // an empty segment, a leading blank, an empty path or a sibling's name.
    const std::pair<const char*, bool> cases[] = {
        {"A\\B\\", true},  {"A\\B", true},   {"\\A\\B", true}, {"a\\b", true},
        {"A\\\\B", false}, {" A\\B", false}, {"", false},      {"A\\C", false},
    };
    for (auto [path, found] : cases)
        EXPECT_EQ(FindNodeByPath(&tree, QString::fromLatin1(path)), found ? b : nullptr) << path;
}

TEST(TreePaths, TypeTextsCompareIgnoringLetterCaseOnly) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Only letter case folds; compatibility forms, the two kana scripts, ligatures and accented
    // letters stay distinct.
    const Case cases[] = {
        {"Parser", "PARSER", true},
        {"\u00c4rger", "\u00e4RGER", true},  // letters beyond ASCII fold too
        {"\u03a3\u039f\u03a6\u0399\u0391", "\u03c3\u03bf\u03c6\u03b9\u03b1", true},
        {"\uff21pi", "Api", false},               // full-width and half-width letters
        {"\uff76\uff85", "\u30ab\u30ca", false},  // half-width and full-width kana
        {"\u304b\u306a", "\u30ab\u30ca", false},  // hiragana and katakana
        {"\ufb01le", "file", false},              // a ligature and its letters
        {"cafe", "caf\u00e9", false},
    };
    for (const Case& c : cases) {
        QTreeWidget tree;
        QTreeWidgetItem* first = AddNodePath(&tree, QString::fromUtf8(c.a));
        QTreeWidgetItem* second = AddNodePath(&tree, QString::fromUtf8(c.b));
        // Paths that fold together must yield the very same node, so the second add merges into
        // the first.
        EXPECT_EQ(first == second, c.same) << c.a << " / " << c.b;
        EXPECT_EQ(FindNodeByPath(&tree, QString::fromUtf8(c.b)), second) << c.b;
        // Merged texts leave one top-level node; distinct ones leave two.
        EXPECT_EQ(tree.topLevelItemCount(), c.same ? 1 : 2) << c.a;
    }
}

TEST(TreePaths, AddingMergesIntoExistingNodes) {
    QTreeWidget tree;
    QTreeWidgetItem* b = AddNodePath(&tree, QStringLiteral(" A\\B\\ "));
    EXPECT_EQ(Dump(&tree), QStringLiteral("A\n  B\n"));
    // A path that differs only in case returns the node already there.
    EXPECT_EQ(AddNodePath(&tree, QStringLiteral("a\\b")), b);
    AddNodePath(&tree, QStringLiteral("A\\C"));
    EXPECT_EQ(Dump(&tree), QStringLiteral("A\n  B\n  C\n"));
    // A path of blanks and tabs adds nothing and returns null.
    EXPECT_EQ(AddNodePath(&tree, QStringLiteral(" \t ")), nullptr);

    // The plain tree keeps X under X; the drop-down tree finds the parent
    // itself and tells letter case apart.
    QTreeWidget plain;
    AddNodePath(&plain, QStringLiteral("X\\X"));
    EXPECT_EQ(Dump(&plain), QStringLiteral("X\n  X\n"));
    QStandardItemModel combo;
    AddComboNodePath(&combo, QStringLiteral("X\\X"));
    AddComboNodePath(&combo, QStringLiteral("X\\X\\Y"));
    AddComboNodePath(&combo, QStringLiteral("Net\\"));
    AddComboNodePath(&combo, QStringLiteral("net\\"));
    // "X\\X" leaves one X, so "X\\X\\Y" places Y directly under it, while "Net" and "net" remain
    // two nodes.
    EXPECT_EQ(Dump(&combo), QStringLiteral("X\n  Y\nNet\nnet\n"));

    // File paths compare as the file system does.
    QTreeWidget files;
    AddNodePath(&files, QStringLiteral("/src/A.c"), kFilePathRules);
    AddNodePath(&files, QStringLiteral("/src/a.c"), kFilePathRules);
    EXPECT_EQ(Dump(&files), QStringLiteral("src\n  A.c\n  a.c\n"));
    // A search in a different case finds nothing under the file rules.
    EXPECT_EQ(FindNodeByPath(&files, QStringLiteral("/SRC/a.c"), kFilePathRules), nullptr);
}

TEST(TreePaths, SelectingWithOrWithoutTheChangeSignal) {
    QTreeWidget tree;
    AddNodePath(&tree, QStringLiteral("A\\B"));
    AddNodePath(&tree, QStringLiteral("C"));
    // The spy counts currentItemChanged to show whether a selection let the signal through.
    QSignalSpy changes(&tree, &QTreeWidget::currentItemChanged);

    // With the last argument false, the current item moves while the signal stays silent.
    EXPECT_TRUE(SelectNodeByPath(&tree, QStringLiteral("A\\B\\"), false));
    EXPECT_EQ(NodePath(tree.currentItem()), QStringLiteral("A\\B\\"));
    EXPECT_EQ(changes.count(), 0);

    EXPECT_TRUE(SelectNodeByPath(&tree, QStringLiteral("C"), true));
    EXPECT_EQ(changes.count(), 1);

    // An unknown path returns false and leaves C current.
    EXPECT_FALSE(SelectNodeByPath(&tree, QStringLiteral("Nope"), true));
    EXPECT_EQ(NodePath(tree.currentItem()), QStringLiteral("C\\"));
    EXPECT_EQ(changes.count(), 1);

    // The tree is sized and shown so that item rectangles are valid for NodeAtPoint.
    tree.resize(200, 200);
    tree.show();
    QTreeWidgetItem* at = nullptr;
    EXPECT_TRUE(NodeAtPoint(&tree, tree.visualItemRect(tree.topLevelItem(0)).center(), at));
    EXPECT_EQ(at, tree.topLevelItem(0));
    // The point lies below the two top-level rows, so the result is false and at is reset to null.
    EXPECT_FALSE(NodeAtPoint(&tree, QPoint(100, 190), at));
    EXPECT_EQ(at, nullptr);
}

TEST(TreePaths, SortingFollowsTheCollationOnEveryLevel) {
    QTreeWidget tree;
    for (const char* p : {"b\\z", "B\\y", "a", "<All>", "10", "2", "b\\A"}) AddNodePath(&tree, QString::fromLatin1(p));
    SortTree(&tree);
    // The expected text shows that "10" sorts before "2", that "b\\z" and "B\\y" share one node,
    // and that the children "A", "y" and "z" are ordered without regard to case.
    EXPECT_EQ(Dump(&tree), QStringLiteral("<All>\n10\n2\na\nb\n  A\n  y\n  z\n"));
    // Nodes added later go to the end of their level until the next sort.
    AddNodePath(&tree, QStringLiteral("0"));
    // "0" would sort first, but it stays last until SortTree is called again.
    EXPECT_EQ(tree.topLevelItem(tree.topLevelItemCount() - 1)->text(0), QStringLiteral("0"));
}

using TreeFillTest = test::UiLibraryTest;

TEST_F(TreeFillTest, TypeTreeMergesCustomTypesAndLibraryTypes) {
    AddCustomType("Custom\\Only\\");
    test::SavedMarker("Lex", "Parsing\\Lexer\\", "/src/lex.c");
    test::SavedMarker("Lex2", "parsing\\lexer\\", "/src/lex.cpp");
    test::SavedMarker("Sort", "Algorithms\\", "/src/sort.c");
    test::SavedMarker("Kept", "OLD\\Sub\\", "/src/old.c");  // joins the node the tree had

    QTreeWidget tree;
    PrepareTypeTree(&tree);
    // The node already in the tree keeps its spelling "Old" when the marker's "OLD" joins it.
    AddNodePath(&tree, QStringLiteral("Old"));
    FillTypeTree(&tree);
    // The type tree merges "Parsing" and "parsing" and comes out sorted.
    EXPECT_EQ(Dump(&tree), QStringLiteral("Algorithms\nCustom\n  Only\nOld\n  Sub\nParsing\n  Lexer\n"));
    // Filling must leave updates enabled again.
    EXPECT_TRUE(tree.updatesEnabled());

    TTreeComboBox combo;
    FillTypeCombo(&combo);
    // The combo keeps "parsing" and "Parsing" apart and puts "<All>" first.
    EXPECT_EQ(Dump(combo.Model()),
              QStringLiteral("<All>\nAlgorithms\nCustom\n  Only\nOLD\n  Sub\nparsing\n  lexer\nParsing\n  Lexer\n"));
}

TEST_F(TreeFillTest, FavouritesTreeOwnsItsMarkersUnderTheirTypes) {
    test::SavedMarker("-Parse header", "Parsing\\", "/src/p.c");
    test::SavedMarker("Plain", "Parsing\\", "/src/p.c");
    test::SavedMarker("-Swap", "Algorithms\\Sorting\\", "/src/s.c");
    QTreeWidget tree;
    FillFavouritesTree(&tree);
    // Only titles starting with "-" appear, shown without the dash; "Plain" is left out and the
    // types keep the markers' order.
    EXPECT_EQ(Dump(&tree), QStringLiteral("Parsing\n  Parse header\nAlgorithms\n  Sorting\n    Swap\n"));
    // The leaf carries the marker record with its stripped prefix and its owner file.
    auto* marker = ItemRecordAs<TCodeInfoObj>(tree.topLevelItem(0)->child(0));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->TitlePrefix, "-");
    EXPECT_EQ(marker->OwnerFile, "/src/p.c");
}

TEST_F(TreeFillTest, TreesShowTheirImagesByNodeKind) {
    test::SavedMarker("Lex", "Parsing\\Lexer\\", "/src/lex.c");
    AddFileRecord("/src/lex.c", true);
    AddFileRecord("/src/new.c", false);
    QWidget window;
    auto* types = new QTreeWidget(&window);
    auto* files = new QTreeView(&window);
    TFileTreeModel model;
    types->setGeometry(0, 0, 180, 120);
    files->setGeometry(180, 0, 180, 120);
    types->setHeaderHidden(true);
    files->setHeaderHidden(true);
    PrepareTypeTree(types);
    FillTypeTree(types);
    files->setModel(&model);
    files->setItemDelegate(new TFileTreeDelegate(files));
    model.Fill(0);
    types->expandAll();
    files->expandAll();
    // The QTreeView form of SelectNodeByPath selects a file node in the model by its slash path.
    EXPECT_TRUE(SelectNodeByPath(files, QStringLiteral("/src/new.c"), false, kFilePathRules));
    window.resize(360, 120);
    window.show();
    EXPECT_EQ(types->iconSize(), QSize(16, 16));
    test::Shot(&window, QStringLiteral("trees_with_images"));
}

TEST_F(TreeFillTest, TypeComboShowsTheChosenNodesPath) {
    test::SavedMarker("Lex", "Parsing\\Lexer\\", "/src/lex.c");
    LibraryFactory().RebuildTypeTable();  // the combo takes the type table as it is
    TTreeComboBox combo;
    combo.resize(180, combo.sizeHint().height());
    FillTypeCombo(&combo);
    QSignalSpy chosen(&combo, &TTreeComboBox::NodeChosen);
    combo.show();
    combo.showPopup();
    // The two rows are "<All>" and "Parsing".
    ASSERT_EQ(combo.Model()->rowCount(), 2);
    QStandardItem* lexer = combo.Model()->item(1)->child(0);
    ASSERT_NE(lexer, nullptr);
    ASSERT_EQ(lexer->text(), QStringLiteral("Lexer"));
    combo.TreeView()->setCurrentIndex(lexer->index());
    test::Shot(combo.view()->window(), QStringLiteral("type_combo_popup"));
    // The row argument 0 is not the Lexer row; the expected text shows that the combo takes the
    // tree view's current node.
    emit combo.activated(0);  // what a click on the node raises
    // Text joins the chosen node's path without a trailing backslash, and NodeChosen carries the
    // same text.
    EXPECT_EQ(combo.Text(), QStringLiteral("Parsing\\Lexer"));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toString(), QStringLiteral("Parsing\\Lexer"));
    combo.hidePopup();
    combo.SetText(QStringLiteral("<All>"));
    EXPECT_EQ(combo.Text(), QStringLiteral("<All>"));
    test::Shot(&combo, QStringLiteral("type_combo"));
}
