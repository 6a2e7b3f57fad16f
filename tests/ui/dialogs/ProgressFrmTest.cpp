/*
 * Checks the free progress functions against a window set up by TProgressWindowInstaller, whose
 * Sink exposes the form while one is up. Begin creates the form and disables the other windows,
 * Step and Text update it, and End destroys it and re-enables what Begin turned off. Without a
 * Begin, every call is expected to do nothing. TProgressScope is expected to end the window when
 * an exception leaves its block.
 */
#include "ui/dialogs/ProgressFrm.h"

#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>
#include <stdexcept>

#include "UiTestSupport.h"

using namespace pinlore;

TEST(ProgressWindow, OperationsWithoutAWindowDoNothing) {
    TProgressWindowInstaller installed;
    ProgressStep(40);
    ProgressText("x");
    ProgressEnd();
    EXPECT_EQ(ProgressPosition(), 0);
    EXPECT_EQ(installed.Sink.Form(), nullptr);
}

TEST(ProgressWindow, StepsAboveTheRangeWrapOnceThenFill) {
    TProgressWindowInstaller installed;
    ProgressBegin("Reloading:");
    // The bar's range is 0 to 100: a step over 100 wraps once, so 150 shows 50 and 200 shows 100,
    // anything past that stays at 100, and -5 shows 0.
    const std::pair<int, int> cases[] = {{30, 30}, {100, 100}, {150, 50}, {200, 100}, {250, 100}, {-5, 0}};
    for (auto [step, shown] : cases) {
        ProgressStep(step);
        EXPECT_EQ(ProgressPosition(), shown) << step;
    }
    ProgressText("Reloading: /src/main.c");
    ProgressStep(60);
    TProgressForm* form = installed.Sink.Form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->lblTitle->text(), QStringLiteral("Reloading: /src/main.c"));
    // A fixed pixel size, so any change to the form's layout breaks this check.
    EXPECT_EQ(form->size(), QSize(600, 53));
    test::Shot(form, QStringLiteral("progress_window"));
    ProgressEnd();
    EXPECT_EQ(installed.Sink.Form(), nullptr);
    // End also resets the position, so the next Begin starts from 0.
    EXPECT_EQ(ProgressPosition(), 0);
}

TEST(ProgressWindow, EndEnablesExactlyTheWindowsBeginDisabled) {
    // hiddenBefore is never shown yet is still expected to be disabled, and disabledBefore must
    // stay disabled after End because Begin did not turn it off.
    QWidget shown, hiddenBefore, disabledBefore;
    shown.show();
    disabledBefore.setEnabled(false);
    TProgressWindowInstaller installed(&shown);

    ProgressBegin("Working");
    EXPECT_FALSE(shown.isEnabled());
    EXPECT_FALSE(hiddenBefore.isEnabled());
    EXPECT_TRUE(installed.Sink.Form()->isEnabled());

    // A second Begin while the window is up, with a window that appeared
    // meanwhile and one that is destroyed before the end.
    QWidget appeared;
    auto* vanishing = new QWidget;
    ProgressBegin("Working again");
    EXPECT_FALSE(appeared.isEnabled());
    // End then runs with one of the windows it disabled already destroyed.
    delete vanishing;

    ProgressEnd();
    EXPECT_TRUE(shown.isEnabled());
    EXPECT_TRUE(hiddenBefore.isEnabled());
    EXPECT_TRUE(appeared.isEnabled());
    EXPECT_FALSE(disabledBefore.isEnabled());
}

TEST(ProgressWindow, ScopeEndsTheWindowWhenTheWorkFails) {
    QWidget main;
    main.show();
    TProgressWindowInstaller installed(&main);
    try {
        TProgressScope scope("Rebuilding");
        ProgressStep(20);
        // Leaving the block by unwinding runs the scope's destructor, which must end the window
        // and re-enable main.
        throw std::runtime_error("disk full");
    } catch (const std::runtime_error&) {}
    EXPECT_TRUE(main.isEnabled());
    EXPECT_EQ(installed.Sink.Form(), nullptr);
}
