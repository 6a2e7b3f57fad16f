/*
 * Tests AskReplaceTexts, which shows TFrmReplaceText modally with the two strings and writes them
 * back only when OK closes it. TModalQueue runs the queued actions on each modal window as it
 * appears, in queue order, so the tests type and click without a user. An empty text to find
 * brings up a message box and leaves the form open for another try, while an empty replacement is
 * accepted. The last test fixes the layout, the absence of a close button and the tab order.
 */
#include "ui/dialogs/ReplaceTextFrm.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "ModalQueue.h"
#include "UiTestSupport.h"

using namespace pinlore;

TEST(ReplaceTextFrmTest, OkGivesTheTextsCancelKeepsThem) {
    QString from = QStringLiteral("old"), to = QStringLiteral("new");
    {
        test::TModalQueue q;
        q.Then([](QWidget* w) {
            EXPECT_EQ(w->windowTitle(), QStringLiteral("replace"));
            EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("edtATExt"))->text(), QStringLiteral("old"));
            w->findChild<QLineEdit*>(QStringLiteral("edtATExt"))->setText(QStringLiteral("foo"));
            w->findChild<QLineEdit*>(QStringLiteral("edtReplace"))->setText(QStringLiteral("bar"));
            w->findChild<QPushButton*>(QStringLiteral("BtnCancel"))->click();
        });
        // Cancel returns false and leaves both strings as they were, even though new texts were
        // typed first.
        EXPECT_FALSE(AskReplaceTexts(QStringLiteral("replace"), from, to));
        EXPECT_EQ(from, QStringLiteral("old"));
        EXPECT_EQ(to, QStringLiteral("new"));
    }
    test::TModalQueue q;
    q.Then([](QWidget* w) {
        w->findChild<QLineEdit*>(QStringLiteral("edtATExt"))->setText(QStringLiteral("foo"));
        w->findChild<QLineEdit*>(QStringLiteral("edtReplace"))->clear();  // an empty replacement is allowed
        w->findChild<QPushButton*>(QStringLiteral("BtnOk"))->click();
    });
    EXPECT_TRUE(AskReplaceTexts(QStringLiteral("replace"), from, to));
    EXPECT_EQ(from, QStringLiteral("foo"));
    EXPECT_EQ(to, QString());
}

TEST(ReplaceTextFrmTest, EmptyTextToReplaceIsRefusedAndTheWindowStays) {
    QString from, to;
    test::TModalQueue q;
    // Three steps in order: OK on the empty form, OK on the message box it raises, then a valid
    // text and OK on the same replace window.
    q.Click("BtnOk").Press(QMessageBox::Ok).Then([](QWidget* w) {
        // The replace window again, still open.
        w->findChild<QLineEdit*>(QStringLiteral("edtATExt"))->setText(QStringLiteral("x"));
        w->findChild<QPushButton*>(QStringLiteral("BtnOk"))->click();
    });
    EXPECT_TRUE(AskReplaceTexts(QStringLiteral("replace"), from, to));
    // The test reads Texts as one entry per window handled, so index 1 is the message box, the
    // second window.
    ASSERT_GE(q.Texts.size(), 2);
    EXPECT_EQ(q.Texts[1], QStringLiteral("The text to replace can not be empty."));
    EXPECT_EQ(from, QStringLiteral("x"));
}

TEST(ReplaceTextFrmTest, LooksRight) {
    TFrmReplaceText frm;
    frm.setWindowTitle(QStringLiteral("replace"));
    frm.edtATExt->setText(QStringLiteral("fOO"));
    frm.edtReplace->setText(QStringLiteral("bar"));
    frm.show();
    QApplication::processEvents();
    // Fixed pixel geometry, so any change to the form's layout breaks these checks.
    EXPECT_EQ(frm.size(), QSize(272, 88));
    EXPECT_EQ(frm.BtnOk->geometry(), QRect(118, 63, 62, 20));
    EXPECT_FALSE(frm.windowFlags() & Qt::WindowCloseButtonHint);
    // It opens on the text to find, and Tab runs From, To, Ok, Cancel.
    QWidget* expected[] = {frm.edtATExt, frm.edtReplace, frm.BtnOk, frm.BtnCancel, frm.edtATExt};
    for (QWidget* w : expected) {
        EXPECT_EQ(QApplication::focusWidget(), w) << w->objectName().toStdString();
        test::PressToFocus(Qt::Key_Tab);
    }
    test::Shot(&frm, QStringLiteral("replace_dialog"));
}
