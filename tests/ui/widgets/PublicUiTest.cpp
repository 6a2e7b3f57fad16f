/*
 * Tests the shared UI helpers: question and error boxes answered by a test hook, and ShellOpen
 * through a handler the test swaps in. The form font is checked, and every icon resource is drawn
 * at two sizes and several pixel ratios. The fixed image lists' counts are checked too.
 */
#include "ui/widgets/PublicUi.h"

#include <QDirIterator>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

#include "UiTestSupport.h"

using namespace pinlore;

// ConfirmBox and WarningBox return true only for Yes; they differ in title and icon but offer the
// same Yes and No buttons.
TEST(PublicUi, QuestionBoxesShowTheirCaptionIconAndAnswer) {
    struct Case {
        bool (*box)(const QString&);
        QMessageBox::StandardButton press;
        bool result;
        const char* title;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {ConfirmBox, QMessageBox::Yes, true, "Confirm", QMessageBox::Question},
        {ConfirmBox, QMessageBox::No, false, "Confirm", QMessageBox::Question},
        {WarningBox, QMessageBox::Yes, true, "Information", QMessageBox::Warning},
        {WarningBox, QMessageBox::No, false, "Information", QMessageBox::Warning},
    };
    for (const Case& c : cases) {
        // The hook presses the given button on the next message box and records what the box
        // showed.
        auto seen = test::AnswerNextBox(c.press, QStringLiteral("box_%1").arg(QString::fromLatin1(c.title)));
        EXPECT_EQ(c.box(QStringLiteral("Remove the type?")), c.result);
        ASSERT_TRUE(seen->Shown);
        EXPECT_EQ(seen->Title, QString::fromLatin1(c.title));
        EXPECT_EQ(seen->Text, QStringLiteral("Remove the type?"));
        EXPECT_EQ(seen->Icon, c.icon);
        EXPECT_EQ(seen->Buttons, QMessageBox::Yes | QMessageBox::No);
    }
}

TEST(PublicUi, ShellOpenHandsTheDesktopAnAbsoluteFileUrl) {
    QList<QUrl> opened;
    // The handler stands in for the desktop, so nothing is launched; the previous one is put back
    // afterwards so later tests get it.
    TShellOpenHandler previous = SetShellOpenHandler([&](const QUrl& url) {
        opened << url;
        return true;
    });
    test::TempDir dir;
    test::WriteBytes(dir.File("run me.sh"), "#!/bin/sh\ntouch ran\n");
    ShellOpen(QString::fromStdString(dir.File("run me.sh")));
    // A directory is handed over as a local file URL too.
    ShellOpen(QString::fromStdString(dir.Path().string()));
    // A web URL is passed through unchanged.
    ShellOpen(QStringLiteral("https://example.org/home"));
    SetShellOpenHandler(previous);
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(dir.File("run me.sh"))));
    EXPECT_TRUE(opened[1].isLocalFile());
    EXPECT_EQ(opened[2], QUrl(QStringLiteral("https://example.org/home")));
    // A relative path is resolved against the current directory, and '#' stays part of the file
    // name rather than becoming a fragment.
    EXPECT_EQ(ShellUrlOf(QStringLiteral("rel/a#b.c")),
              QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("rel/a#b.c"))));
}

TEST(PublicUi, FormFontIsTahomaEightOnDirectChildren) {
    QWidget form;
    auto* label = new QLabel(QStringLiteral("Key:"), &form);
    // SetFormFont gives the direct children the same Tahoma 8 font that SetControlsFont can set.
    SetFormFont(&form);
    EXPECT_EQ(label->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(label->font().pointSize(), 8);
}

TEST(PublicUi, EveryIconDrawsAtBothSizesAndTheImageListsAreComplete) {
    InitUiResources();
    QStringList names;
    // Every file under the :/icons resource folder, by base name.
    QDirIterator it(QStringLiteral(":/icons"));
    while (it.hasNext()) names << QFileInfo(it.next()).baseName();
    names.sort();
    ASSERT_GE(names.size(), 30);

    // A sheet of every icon at 32 and 16 pixels, to look at.
    QImage sheet(names.size() * 40, 60, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (int i = 0; i < names.size(); ++i) {
        const QPixmap big = IconPixmap(names[i], 32), small = IconPixmap(names[i], 16);
        ASSERT_FALSE(big.isNull()) << names[i].toStdString();
        ASSERT_EQ(small.size(), QSize(16, 16));
        // At least one of two inner pixels is not fully transparent, so the icon drew something
        // there.
        EXPECT_NE(big.toImage().pixelColor(16, 16).alpha() + big.toImage().pixelColor(10, 10).alpha(), 0)
            << names[i].toStdString();
        p.drawPixmap(i * 40 + 4, 4, big);
        p.drawPixmap(i * 40 + 12, 40, small);
    }
    p.end();
    QDir().mkpath(QStringLiteral(PINLORE_SHOT_DIR));
    // The sheet is only saved for a person to look at; no check reads it.
    sheet.save(QStringLiteral(PINLORE_SHOT_DIR "/icons.png"));

    TPublicUiParts& parts = UiParts();
    EXPECT_EQ(parts.ImgListTree.Count(), 3);
    EXPECT_EQ(parts.ImgListFileTree.Count(), 5);
    // Slot 1 of the file tree list is empty, while every other slot holds a 16-pixel picture.
    EXPECT_TRUE(parts.ImgListFileTree.Icon(1).isNull());
    for (int i : {0, 2, 3, 4}) EXPECT_EQ(parts.ImgListFileTree.Pixmap(i).size(), QSize(16, 16));
    EXPECT_EQ(parts.ImageListTypeTreeMenu.Count(), 3);
}

TEST(PublicUi, IconsAreDrawnAtTheScreensPixelRatio) {
    for (qreal ratio : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        // For example, at 1.5 a 32-point icon takes qRound(48.0) = 48 device pixels.
        const int pixels = qRound(32 * ratio);
        // Drawn from the SVG at the device size, not a 32-pixel picture scaled up.
        const QImage direct = IconPixmap(QStringLiteral("exit"), pixels, 1.0).toImage();
        const QPixmap fixed = IconPixmap(QStringLiteral("exit"), 32, ratio);
        EXPECT_EQ(fixed.size(), QSize(pixels, pixels));
        EXPECT_EQ(fixed.devicePixelRatio(), ratio);
        // The ratio-aware pixmap matches a direct 48-pixel drawing pixel for pixel, so it is not a
        // 32-pixel picture scaled up.
        EXPECT_EQ(fixed.toImage().convertToFormat(direct.format()), direct);
        const QPixmap fromIcon = AppIcon(QStringLiteral("exit")).pixmap(QSize(32, 32), ratio);
        EXPECT_EQ(fromIcon.size(), QSize(pixels, pixels));
        EXPECT_EQ(fromIcon.toImage().convertToFormat(direct.format()), direct);
        const QPixmap tree = UiParts().ImgListTree.Icon(1).pixmap(QSize(16, 16), ratio);
        // Tree icons follow the same rule: 16 at 1.5 gives 24 pixels.
        EXPECT_EQ(tree.size(), QSize(qRound(16 * ratio), qRound(16 * ratio)));
    }
    // A disabled icon is greyed, and unknown names give nothing.
    const QIcon exit = AppIcon(QStringLiteral("exit"));
    // The disabled state must look different from the normal one.
    EXPECT_NE(exit.pixmap(32, QIcon::Disabled).toImage(), exit.pixmap(32, QIcon::Normal).toImage());
    EXPECT_TRUE(AppIcon(QStringLiteral("no_such_icon")).isNull());
    EXPECT_TRUE(IconPixmap(QStringLiteral("no_such_icon"), 16).isNull());
    EXPECT_FALSE(ProgramIcon().isNull());
}

TEST(PublicUi, CoreErrorsReachAMessageBox) {
    TMessageBoxReport report;
    // The message box report replaces the current one; the old one is restored before any ASSERT
    // can return early.
    TUserReport* previous = SetUserReport(&report);
    auto seen = test::AnswerNextBox(QMessageBox::Ok);
    UserReport().ShowError("SQL语句出现执行错误:select 1");
    SetUserReport(previous);
    ASSERT_TRUE(seen->Shown);
    EXPECT_EQ(seen->Text, QString::fromUtf8("SQL语句出现执行错误:select 1"));
    // An error shows its text unchanged in a box with the critical icon.
    EXPECT_EQ(seen->Icon, QMessageBox::Critical);
}
