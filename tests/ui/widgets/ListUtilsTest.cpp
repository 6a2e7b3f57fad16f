/*
 * Tests the list helpers on a QTreeWidget. They cover the column setups for file and marker lists,
 * and marker rows that own the records they were filled from. Caption lookup, key filtering, and
 * removing rows together with their records are checked too.
 */
#include "ui/widgets/ListUtils.h"

#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTreeWidget>

#include "UiLibraryFixture.h"
#include "library/CodeLibDataUnit.h"
#include "ui/widgets/PublicUi.h"

using namespace pinlore;

namespace {
// The first-column texts of the top-level rows, in order.
QStringList Captions(QTreeWidget* list) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(0);
    return out;
}
// The header texts, one for each column the list has.
QStringList Headers(QTreeWidget* list) {
    QStringList out;
    for (int i = 0; i < list->columnCount(); ++i) out << list->headerItem()->text(i);
    return out;
}
}  // namespace

TEST(ListColumns, FileAndMarkerListsGetTheirColumns) {
    QTreeWidget list;
    list.resize(403, 200);
    list.setHeaderLabels({QStringLiteral("Old"), QStringLiteral("Older"), QStringLiteral("Oldest"), QStringLiteral("x"),
                          QStringLiteral("y")});
    // The five old headers give way to exactly four columns.
    SetupFileListColumns(&list);
    EXPECT_EQ(Headers(&list), QStringList({"File Path", "Marker Count", "File Type", "Readed"}));
    // The columns end at the view's edge, however wide the list grows.
    list.show();
    // At both widths the columns' widths add up to the viewport's width, so the last column always
    // reaches the edge.
    for (int width : {403, 800}) {
        list.resize(width, 200);
        QApplication::processEvents();
        int sum = 0;
        for (int i = 0; i < list.columnCount(); ++i) sum += list.columnWidth(i);
        EXPECT_EQ(sum, list.viewport()->width()) << width;
        EXPECT_GT(list.columnWidth(0), list.columnWidth(1));
    }
    EXPECT_EQ(list.headerItem()->textAlignment(1), int(Qt::AlignCenter));
    EXPECT_FALSE(list.header()->sectionsClickable());
    EXPECT_EQ(list.selectionBehavior(), QAbstractItemView::SelectRows);

    QTreeWidget markers;
    markers.resize(300, 200);
    // The list starts with no columns, because the setup adds its columns after the ones already
    // there.
    markers.setColumnCount(0);
    SetupMarkerListColumns(&markers);
    EXPECT_EQ(Headers(&markers), QStringList({"Markers", "Path"}));
    // Both columns are 200 wide, even though the list is only 300 wide.
    EXPECT_EQ(markers.columnWidth(0), 200);
    EXPECT_EQ(markers.columnWidth(1), 200);
    SetupMarkerListColumns(&markers);  // adds after what is there
    EXPECT_EQ(Headers(&markers), QStringList({"Markers", "Path", "Markers", "Path"}));
}

using MarkerListTest = test::UiLibraryTest;

TEST_F(MarkerListTest, FillAppendsRowsThatOwnTheirRecordsAndFilterKeepsExactSubstrings) {
    test::SavedMarker("parser", "Parsing\\", "/src/a.c");
    test::SavedMarker("-Parse", "Parsing\\", "/src/b.c");
    test::SavedMarker("lexer parse", "Parsing\\", "/src/c.c");

    QTreeWidget list;
    list.setColumnCount(0);
    SetupMarkerListColumns(&list);
    // A row added before the fill stays first, since the fill appends after it.
    auto* kept = ListAddSilently(&list);
    kept->setText(0, QStringLiteral("already here parse"));
    FillMarkerList(LoadList(TCodeInfoObj::ClassRef), &list);
    // The marker saved as "-Parse" is listed as "Parse", and its record reports IsFavourite.
    EXPECT_EQ(Captions(&list), QStringList({"already here parse", "parser", "Parse", "lexer parse"}));
    EXPECT_EQ(list.topLevelItem(1)->text(1), QStringLiteral("/src/a.c"));
    ASSERT_NE(ItemRecordAs<TCodeInfoObj>(list.topLevelItem(2)), nullptr);
    EXPECT_TRUE(ItemRecordAs<TCodeInfoObj>(list.topLevelItem(2))->IsFavourite());

    // The favourite row shows the list's favourite picture, the others none.
    list.setProperty(kFavouriteImageProperty, AppIcon(QStringLiteral("favourites")));
    EXPECT_TRUE(list.topLevelItem(2)->data(0, Qt::DecorationRole).isValid());
    EXPECT_FALSE(list.topLevelItem(1)->data(0, Qt::DecorationRole).isValid());

    // Caption lookup matches case: "Parse" is found, "parse" is not.
    EXPECT_TRUE(ListHasCaption(QStringLiteral("Parse"), &list));
    EXPECT_FALSE(ListHasCaption(QStringLiteral("parse"), &list));

    // Only captions holding "parse" with that exact case stay, including the row that has no
    // record; "Parse" goes.
    FilterListByKey(QStringLiteral("parse"), &list);
    EXPECT_EQ(Captions(&list), QStringList({"already here parse", "parser", "lexer parse"}));

    DeleteItemAndRecord(list.topLevelItem(0));
    EXPECT_EQ(list.topLevelItemCount(), 2);
    ClearListAndRecords(&list);
    EXPECT_EQ(list.topLevelItemCount(), 0);
    // Clearing leaves updates enabled on the list.
    EXPECT_TRUE(list.updatesEnabled());

    // A condition that matches no record loads an empty list, and the fill then adds no rows.
    FillMarkerList(LoadList(TCodeInfoObj::ClassRef, "1=0"), &list);
    EXPECT_EQ(list.topLevelItemCount(), 0);
}

// The new row has no record, and adding it raises no itemChanged signal.
TEST(ListHelpers, AddingSilentlyRaisesNoChangeSignal) {
    QTreeWidget list;
    QSignalSpy changed(&list, &QTreeWidget::itemChanged);
    TRecordItem* item = ListAddSilently(&list);
    EXPECT_EQ(list.topLevelItemCount(), 1);
    EXPECT_EQ(item->Record, nullptr);
    EXPECT_EQ(changed.count(), 0);
}
