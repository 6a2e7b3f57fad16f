/*
 * Checks that a TTreeComboBox with 60 two-level paths and a limit of eight visible items opens a
 * drop-down whose tree viewport is seven to eight rows tall and that scrolls. The test makes this
 * check twice: once under the plain style found beneath any proxies, and once under a QProxyStyle
 * wrapping a fresh instance of that style.
 */
#include "ui/widgets/TreeComboBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <QWidget>

#include "UiTestSupport.h"
#include "ui/widgets/TreeUtils.h"

using namespace pinlore;

namespace {

void ExpectDropDownOfEightRows(const char* shot) {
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
    // The row height is taken from the first top-level row; with 20-pixel rows the viewport must
    // be 140 to 160 pixels tall.
    const int row = combo->TreeView()->visualRect(combo->Model()->index(0, 0)).height();
    ASSERT_GT(row, 0);
    EXPECT_LE(combo->TreeView()->viewport()->height(), 8 * row);
    EXPECT_GE(combo->TreeView()->viewport()->height(), 7 * row);
    EXPECT_LE(popup->height(), 8 * row + 16);
    // A positive maximum shows that the 60 rows did not all fit and the view scrolls.
    EXPECT_GT(combo->TreeView()->verticalScrollBar()->maximum(), 0);
    // An empty name skips the screenshot, so the proxy pass takes none.
    if (*shot) test::Shot(popup, QString::fromLatin1(shot));
    combo->hidePopup();
}

}  // namespace

// The drop-down keeps to its rows under the platform's style and under the
// program's, a proxy over it.
TEST(TreeComboBox, TheDropDownKeepsToItsRowsAndScrolls) {
    QStyle* named = QApplication::style();
    while (auto* proxy = qobject_cast<QProxyStyle*>(named)) named = proxy->baseStyle();
    const QString styleName = named->name();
    for (bool proxy : {false, true}) {
        SCOPED_TRACE(proxy ? "proxy style" : "plain style");
        // QApplication takes ownership of the proxy, and the proxy takes ownership of the freshly
        // created base style.
        if (proxy) QApplication::setStyle(new QProxyStyle(QStyleFactory::create(styleName)));
        ExpectDropDownOfEightRows(proxy ? "" : "type_combo_many_types");
    }
    // A plain instance of the same style is put back so that later tests do not run under the
    // proxy.
    QApplication::setStyle(QStyleFactory::create(styleName));
}
