/*
 * Tests the marker removal confirmation in two ways. One test calls AskRemoveMarkers once for each
 * way a user can answer, with a fresh TModalQueue answering the modal dialog it opens, and checks
 * both the returned answer and the flag written back through the reference. The other test shows a
 * TFrmDeleteDialog directly and checks its texts and the measures of its layout.
 */
#include "ui/dialogs/DeleteDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "ModalQueue.h"
#include "UiTestSupport.h"

using namespace pinlore;

TEST(DeleteDialogTest, AnswersAndTheCheckBox) {
    struct Row {
        const char* name;
        std::function<void(QWidget*)> act;
        bool yes, fromFile;
    };
    // Both helpers find their control by object name and expect it to exist in the dialog.
    auto check = [](QWidget* w) { w->findChild<QCheckBox*>(QStringLiteral("chkDeleteFromFile"))->setChecked(true); };
    auto click = [](const char* b) {
        return [b](QWidget* w) { w->findChild<QPushButton*>(QString::fromLatin1(b))->click(); };
    };
    // Each row gives the user's action, then the expected answer and flag. The flag comes back
    // true only for Yes with the box ticked; No with the box ticked still gives false.
    const Row rows[] = {
        {"Yes with the box",
         [&](QWidget* w) {
             check(w);
             click("btnYes")(w);
         },
         true, true},
        {"Yes without the box", click("btnYes"), true, false},
        {"No with the box",
         [&](QWidget* w) {
             check(w);
             click("btnNo")(w);
         },
         false, false},
        {"close box", [](QWidget* w) { w->close(); }, false, false},
        {"Enter at once",
         [](QWidget* w) {
             QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Return);
         },
         true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new queue for each row, so its list of actions starts empty and nothing left from one
        // row can answer the next row's dialog.
        test::TModalQueue q;
        bool boxSeenOff = false;
        q.Then([&](QWidget* w) {
            // The box's state is read before the row's action runs, so it shows how the dialog
            // opened.
            boxSeenOff = !w->findChild<QCheckBox*>(QStringLiteral("chkDeleteFromFile"))->isChecked();
            r.act(w);
        });
        // Starts true, so the rows that expect false show that the call writes the flag rather
        // than leaving it as it was.
        bool fromFile = true;
        EXPECT_EQ(AskRemoveMarkers(fromFile), r.yes);
        EXPECT_EQ(fromFile, r.fromFile);
        EXPECT_TRUE(boxSeenOff);  // off every time, also after an earlier "on"
    }
}

TEST(DeleteDialogTest, LooksRight) {
    TFrmDeleteDialog frm;
    frm.show();
    QApplication::processEvents();
    EXPECT_EQ(frm.windowTitle(), QStringLiteral("Confirm"));
    EXPECT_EQ(frm.lblDelete->text(), QStringLiteral("Make sure remove the marker from Pinlore. Continue?"));
    EXPECT_EQ(frm.chkDeleteFromFile->text(), QStringLiteral("Remove from Source file"));
    EXPECT_EQ(frm.width(), 330);
    // The pair of buttons centred, 10 apart; the box centred under the label.
    EXPECT_EQ(frm.btnYes->x(), (330 - 2 * frm.btnYes->width() - 10) / 2);
    EXPECT_EQ(frm.btnNo->x(), frm.btnYes->x() + frm.btnYes->width() + 10);
    EXPECT_NEAR(frm.chkDeleteFromFile->geometry().center().x(), frm.lblDelete->geometry().center().x(), 1);
    // bottom() is the last pixel row, so + 1 gives the lower edge of the buttons, and the form
    // ends 10 below it.
    EXPECT_EQ(frm.height(), frm.btnYes->geometry().bottom() + 1 + 10);
    test::Shot(&frm, QStringLiteral("removal_dialog"));
}
