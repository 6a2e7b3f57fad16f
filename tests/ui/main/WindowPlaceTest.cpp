// The main window comes back as the user left it: its size, its place,
// maximised or not, and where its two splitters stood.
#include <QApplication>
#include <QScreen>
#include <QSplitter>
#include <QTest>

#include "UiLibraryFixture.h"
#include "ui/main/ViewFrm.h"
#include "ui/main/WindowState.h"

using namespace pinlore;
using namespace pinlore::test;

namespace {

class WindowPlaceTest : public UiLibraryTest {};

QList<int> Sizes(const QSplitter* splitter) { return splitter->sizes(); }

TEST_F(WindowPlaceTest, SizePlaceAndSplittersComeBackAtTheNextStart) {
    QRect placed;
    QList<int> v, h;
    {
        TMain main;
        main.ShowAsLeft();  // nothing saved yet: maximised
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        EXPECT_TRUE(main.isMaximized());
        main.showNormal();
        main.setGeometry(120, 90, 900, 640);
        QApplication::processEvents();
        test::Named<QSplitter>(main, "splV")->setSizes({300, 590});
        test::Named<QSplitter>(main, "splH")->setSizes({220, 310});
        QApplication::processEvents();
        placed = main.geometry();
        v = Sizes(test::Named<QSplitter>(main, "splV"));
        h = Sizes(test::Named<QSplitter>(main, "splH"));
        ASSERT_EQ(v.first(), 300);
        ASSERT_NEAR(h.first(), 220, 15);  // the panes share what the splitter has
    }
    Restart();
    {
        TMain main;
        main.ShowAsLeft();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        QApplication::processEvents();
        EXPECT_FALSE(main.isMaximized());
        EXPECT_EQ(main.geometry(), placed);
        EXPECT_EQ(Sizes(test::Named<QSplitter>(main, "splV")), v);
        EXPECT_EQ(Sizes(test::Named<QSplitter>(main, "splH")), h);
        Shot(&main, QStringLiteral("main_window_restored"));
        // Left in full screen: the panes' sizes from before it stay saved.
        main.actFullScreenExecute();
        QApplication::processEvents();
    }
    Restart();
    {
        TMain main;
        main.ShowAsLeft();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        main.actFullScreenExecute();
        QApplication::processEvents();
        EXPECT_EQ(Sizes(test::Named<QSplitter>(main, "splV")), v);
        EXPECT_EQ(Sizes(test::Named<QSplitter>(main, "splH")), h);
        main.showMaximized();
        QApplication::processEvents();
    }
    Restart();
    TMain main;
    main.ShowAsLeft();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_TRUE(main.isMaximized());
}

// Before any place was saved the window stands inside the screen's room,
// centred, however small the room (a large scale): its title bar and menu
// are never above the screen's top.
TEST_F(WindowPlaceTest, AWindowWithoutASavedPlaceStandsInsideTheScreen) {
    TMain main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QRect room = QApplication::primaryScreen()->availableGeometry();
    const QRect frame = main.frameGeometry();
    EXPECT_GE(frame.top(), room.top()) << frame.height() << " in " << room.height();
    EXPECT_GE(frame.left(), room.left()) << frame.width() << " in " << room.width();
}

TEST(WindowStateSizes, OnlyWholeListsOfSizesReadBack) {
    EXPECT_EQ(DecodeSizes(EncodeSizes({211, 789}), 2), (std::vector<int>{211, 789}));
    for (const char* stored : {"", "211", "211,789,5", "a,b", "-4,10", "0,0", "1.5,2"})
        EXPECT_TRUE(DecodeSizes(stored, 2).empty()) << stored;
}

}  // namespace
