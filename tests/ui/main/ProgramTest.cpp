/*
 * Starts the whole program three times and watches it from outside. An unopenable library file
 * must end the start with a critical box and exit code 1 and no window; a first start over the
 * copied example folder must show its types, read states and favourites, then save the search key
 * on exit; closing with a line break in the search key must end normally and read the key back
 * unchanged. StartPinlore runs until the program ends, so each check on the live window runs
 * inside a polling timer that waits until the window is visible.
 */
#include "ui/main/Program.h"

#include <QAction>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "library/CodeLibDataUnit.h"
#include "base/IniFile.h"
#include "service/LibraryQueries.h"
#include "ui/widgets/ListUtils.h"
#include "ui/widgets/TreeUtils.h"
#include "ui/main/FindPage.h"
#include "ui/main/ViewFrm.h"

using namespace pinlore;

namespace {
// Returns the first top-level TMain, or nullptr once it is gone; the tests use it both to reach
// the window and to show that it closed.
TMain* FindMain() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<TMain*>(w)) return m;
    return nullptr;
}
}  // namespace

TEST(Program, UnopenableLibraryIsNamedInABoxAndEndsTheProgram) {
    test::TProgramHome home;
    // 4096 bytes of 'x' cannot be opened as a database; the box must name the file and the reason
    // and leave the bytes as they were.
    test::WriteBytes(home.File("Pinlore.Abs"), std::string(4096, 'x'));
    auto seen = test::AnswerNextBox(QMessageBox::Ok, QStringLiteral("start_failure"));
    EXPECT_EQ(StartPinlore(), 1);
    ASSERT_TRUE(seen->Shown);
    EXPECT_EQ(seen->Icon, QMessageBox::Critical);
    EXPECT_EQ(FindMain(), nullptr);
    // The box names the file and why it cannot be opened; the file is left alone.
    EXPECT_TRUE(seen->Details.contains(QString::fromStdString(home.File("Pinlore.Abs"))))
        << seen->Details.toStdString();
    EXPECT_TRUE(seen->Details.contains(QStringLiteral("not a database"))) << seen->Details.toStdString();
    EXPECT_EQ(test::ReadBytes(home.File("Pinlore.Abs")), std::string(4096, 'x'));
}

TEST(Program, FirstStartShowsTheExampleFolderAndExitSavesTheState) {
    test::TProgramHome home;
    namespace fs = std::filesystem;
    const fs::path resources(PINLORE_RESOURCES_DIR);
    // The example folder and settings file are copied into the home, so the first start finds and
    // scans them.
    fs::copy(resources / "Example", home.Dir.Path() / "Example", fs::copy_options::recursive);
    fs::copy_file(resources / "pinlore.INI", home.Dir.Path() / "pinlore.INI");

    // Filled inside the timer while the window lives and checked after StartPinlore has returned.
    struct Seen {
        QString title;
        QStringList types;
        QString readFile, unreadFile;
        int favourites = 0;
        int wakeUp = 0;
        bool icon = false;
    } seen;
    // Waits for the window to be up: the start-up itself lets pending events
    // through while it scans the example folder.
    QTimer poll;
    // Fires every 10 ms; it returns early until the window exists and is visible, then stops
    // itself so it reads the window only once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TMain* main = FindMain();
        if (!main || !main->isVisible()) return;
        poll.stop();
        seen.title = main->windowTitle();
        // Either a listed size or a 48-pixel pixmap counts as an icon being set.
        seen.icon = !main->windowIcon().availableSizes().isEmpty() || !main->windowIcon().pixmap(48).isNull();
        seen.wakeUp = main->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay);
        for (const char* path : {"Algorithms\\Sorting", "Parsing\\Lexer", "Parsing\\Parser", "Caching", "Web\\Layout"})
            if (FindNodeByPath(main->tvType(), QString::fromLatin1(path))) seen.types << QString::fromLatin1(path);
        const QString example = QString::fromStdString(ExampleDir());
        const QModelIndex sorting = FindNodeByPath(main->tvDirTree(), example + "/Sorting.pas", kFilePathRules);
        const QModelIndex lexer = FindNodeByPath(main->tvDirTree(), example + "/lexer.cpp", kFilePathRules);
        // UserRole holds the node's kind, so the read and unread states are read straight from the
        // directory tree.
        seen.readFile = sorting.data(Qt::UserRole).toInt() == fndReadFile ? QStringLiteral("read") : QString();
        seen.unreadFile = lexer.data(Qt::UserRole).toInt() == fndUnreadFile ? QStringLiteral("unread") : QString();
        seen.favourites = LoadFavourites()->Count();
        FillMarkerList(LoadList(TCodeInfoObj::ClassRef), main->lvPasFiles());
        main->ShowMarkerCount();
        main->resize(1100, 700);
        QApplication::processEvents();
        test::Shot(main, QStringLiteral("first_start_example"));
        // Set just before exit so that the saved state can be checked in the settings file
        // afterwards.
        main->FindPage->edtSearchKey->setText(QStringLiteral("sort"));
        main->Action("actExit")->trigger();
    });
    poll.start(10);
    EXPECT_EQ(StartPinlore(), 0);
    EXPECT_EQ(seen.title, QStringLiteral("Pinlore"));
    EXPECT_TRUE(seen.icon);  // the task bar's
    EXPECT_EQ(seen.wakeUp, 5);
    EXPECT_EQ(seen.types,
              QStringList({"Algorithms\\Sorting", "Parsing\\Lexer", "Parsing\\Parser", "Caching", "Web\\Layout"}));
    EXPECT_EQ(seen.readFile, QStringLiteral("read"));
    EXPECT_EQ(seen.unreadFile, QStringLiteral("unread"));
    EXPECT_EQ(seen.favourites, 3);
    EXPECT_EQ(FindMain(), nullptr);

    // The state went to the settings file and the first run is over.
    TIniFile ini(home.File("pinlore.INI"));
    EXPECT_EQ(ini.ReadString("MainForm", "LastSearchKey", ""), "sort");
    // Opened again after the program ended, the home must no longer report a first run.
    home.Open();
    EXPECT_FALSE(IsFirstRun());
}

TEST(Program, ClosingTheWindowWithALineBreakInTheStateEndsNormally) {
    test::TProgramHome home;
    bool closed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TMain* main = FindMain();
        if (!main || !main->isVisible()) return;
        poll.stop();
        // The line break must survive the save on close and come back as one key.
        main->FindPage->edtSearchKey->setText(QStringLiteral("first\nsecond"));
        closed = main->close();
    });
    poll.start(10);
    EXPECT_EQ(StartPinlore(), 0);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    home.Open();
    EXPECT_EQ(TMain::ReadWindowState().LastSearchKey, "first\nsecond");
}
