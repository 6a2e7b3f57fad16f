/*
 * Fills a tree combo box with 60 two-level paths and caps its drop-down at 8 visible items. It
 * then checks that the open popup's tree view shows between seven and eight rows, that the popup
 * stays within eight rows plus 16 pixels, and that the remaining rows are reached by scrolling.
 */
#include "ui/dialogs/TreeComboBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <QWidget>

#include "UiTestSupport.h"
#include "ui/dialogs/TreeUtils.h"

using namespace pinlore;

TEST(TreeComboBox, TheDropDownKeepsToItsRowsAndScrolls) {
    QWidget form;
    form.resize(300, 200);
    auto* combo = new TTreeComboBox(&form);
    combo->setGeometry(10, 10, 200, combo->sizeHint().height());
    combo->setMaxVisibleItems(8);
    for (int i = 0; i < 60; ++i)
        AddComboNodePath(combo->Model(), QStringLiteral("Area%1\\Topic").arg(i, 2, 10, QLatin1Char('0')));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    combo->showPopup();
    QApplication::processEvents();
    QWidget* popup = combo->view()->window();
    ASSERT_TRUE(popup->isVisible());
    const int row = combo->TreeView()->visualRect(combo->Model()->index(0, 0)).height();
    ASSERT_GT(row, 0);
    EXPECT_LE(combo->TreeView()->viewport()->height(), 8 * row);
    EXPECT_GE(combo->TreeView()->viewport()->height(), 7 * row);
    EXPECT_LE(popup->height(), 8 * row + 16);
    EXPECT_GT(combo->TreeView()->verticalScrollBar()->maximum(), 0);
    test::Shot(popup, QStringLiteral("type_combo_many_types"));
    combo->hidePopup();
}
