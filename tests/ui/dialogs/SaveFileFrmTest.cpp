/*
 * Tests AskSaveModified, which shows TFrmSaveFile with a question, a title and five button
 * captions, and returns a code for the button pressed. The codes follow button order from Yes at 0
 * to Cancel at 4, and closing the window counts as Cancel. Return answers Yes, while Escape leaves
 * the window open. The last test checks that a long path wraps inside the label and leaves the
 * button column where it was.
 */
#include "ui/dialogs/SaveFileFrm.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "ModalQueue.h"
#include "UiTestSupport.h"

using namespace pinlore;

namespace {
// The captions are passed in and not fixed by the form, and the & in each marks its Alt shortcut
// letter.
unsigned char Ask(const QString& question = QStringLiteral("/a/b.c is Modified.Save it?")) {
    return AskSaveModified(question, QStringLiteral("Exit"), QStringLiteral("&Yes"), QStringLiteral("&No"),
                           QStringLiteral("&All"), QStringLiteral("AllNo&t"), QStringLiteral("&Cancel"));
}
}  // namespace

TEST(SaveFileFrmTest, EachButtonGivesItsCodeAndClosingGivesCancel) {
    const std::pair<const char*, unsigned char> rows[] = {
        {"BtnYes", 0}, {"BtnNo", 1}, {"BtnAll", 2}, {"BtnAllNot", 3}, {"BtnCancel", 4}};
    for (const auto& [button, code] : rows) {
        SCOPED_TRACE(button);
        test::TModalQueue q;
        q.Click(button);
        EXPECT_EQ(Ask(), code);
    }
    test::TModalQueue closed;
    closed.Then([](QWidget* w) { w->close(); });
    // Closing by the window frame must give the same code as the Cancel button.
    EXPECT_EQ(Ask(), kSaveCancel);
}

TEST(SaveFileFrmTest, EnterAnswersYesAndEscapeDoesNothing) {
    test::TModalQueue q;
    q.Then([](QWidget* w) {
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_TRUE(w->isVisible());
        // The key goes to the focused widget when there is one, so Return reaches the default Yes
        // button rather than just the dialog.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Return);
    });
    EXPECT_EQ(Ask(), kSaveYes);
}

TEST(SaveFileFrmTest, LongNameWrapsInsideTheLabelAndTheButtonsStay) {
    const QString longName = QStringLiteral("/home/user/projects/") + QString(40, QLatin1Char('x')) +
                             QStringLiteral("/src/deeply/nested/folder/with/a/very/long/file_name_indeed.cpp");
    TFrmSaveFile frm;
    frm.setWindowTitle(QStringLiteral("Exit"));
    frm.lblhint->setText(longName + QStringLiteral(" is Modified.Save it?"));
    for (auto [b, t] : {std::pair{frm.BtnYes, "&Yes"},
                        {frm.BtnNo, "&No"},
                        {frm.BtnAll, "&All"},
                        {frm.BtnAllNot, "AllNo&t"},
                        {frm.BtnCancel, "&Cancel"}})
        b->setText(QString::fromLatin1(t));
    frm.show();
    QApplication::processEvents();
    EXPECT_EQ(frm.lblhint->geometry(), QRect(7, 6, 298, 129));
    EXPECT_EQ(frm.BtnYes->geometry(), QRect(318, 8, 61, 20));
    EXPECT_EQ(frm.BtnCancel->geometry(), QRect(318, 115, 61, 20));
    // A height for width 298 greater than one line's height proves the text wraps rather than
    // being clipped.
    EXPECT_GT(frm.lblhint->heightForWidth(298), frm.lblhint->fontMetrics().height());
    // Focus starts on Yes, which is why Return answers Yes.
    EXPECT_EQ(QApplication::focusWidget(), frm.BtnYes);
    test::Shot(&frm, QStringLiteral("save_question"));
}
