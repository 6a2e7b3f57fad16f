/*
 * Tests the main window TMain: its actions, menus and tool bars, the window state kept under the
 * "MainForm" section of the settings file, full-screen mode, focus order, the Find page layout,
 * the first-run import and the reopening of editor pages. MainWindowTest builds on
 * test::UiLibraryTest, which supplies Settings(), Home, Report and the marker helpers. Ini and
 * SetIni read and write MainForm keys directly, so a test can check what one TMain wrote or seed
 * what the next one reads. Many tests create a TMain inside a block and a second one after it, so
 * leaving the block is what writes the state.
 */
#include "ui/main/MarkerListArea.h"
#include "ui/main/FindPage.h"
#include "ui/main/FileTreeArea.h"
#include "ui/main/ViewFrm.h"

#include <QDir>
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>

#include "ModalQueue.h"
#include "UiLibraryFixture.h"
#include "ui/widgets/ListUtils.h"
#include "ui/widgets/TreeComboBox.h"
#include "ui/widgets/TreeUtils.h"
#include "ui/widgets/MarkerListModel.h"
#include "ui/main/EditorPages.h"
#include "ui/main/SynEditor.h"
#include "ui/main/SynHighlighters.h"

using namespace pinlore;
namespace fs = std::filesystem;

namespace {

// Flattens a menu into comparable names: "|" for a separator, the submenu's objectName for a
// submenu entry, and the action's objectName otherwise.
QStringList MenuItems(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            out << QStringLiteral("|");
        else if (a->menu())
            out << a->menu()->objectName();
        else
            out << a->objectName();
    }
    return out;
}

// Lists a tool bar's widgets in order. Separators give "|", and a QToolButton with a default
// action gives "button=action". Actions that have no widget are left out.
QStringList BarButtons(QToolBar* bar) {
    QStringList out;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator()) {
            out << QStringLiteral("|");
        } else if (QWidget* w = bar->widgetForAction(a)) {
            auto* b = qobject_cast<QToolButton*>(w);
            QString name = w->objectName();
            if (b && b->defaultAction()) name += QLatin1Char('=') + b->defaultAction()->objectName();
            out << name;
        }
    }
    return out;
}

class MainWindowTest : public test::UiLibraryTest {
protected:
    std::string Ini(const char* key) { return Settings().ReadString("MainForm", key, "<none>"); }
    void SetIni(const char* key, const char* value) { Settings().WriteString("MainForm", key, value); }
};

}  // namespace

TEST_F(MainWindowTest, ActionsCarryTheirCaptionsHintsAndShortcuts) {
    TMain main;
    struct Row {
        QAction* action;
        const char* caption;
        const char* hint;
        QList<QKeySequence> keys;
    };
    const Row rows[] = {
        {main.Action("actOpenSourceFile"),
         "Add &Files...",
         "Select Some files For Import Markers",
         {QKeySequence(Qt::CTRL | Qt::Key_O)}},
        {main.Action("actExit"), "&Exit", "Exit", {}},
        {main.Action("SynCopy"), "&Copy", "", {QKeySequence(Qt::CTRL | Qt::Key_C)}},
        {main.Action("actAddCodeInfoToFile"),
         "&New Marker...",
         "Create a marker on current line",
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}},
        {main.Action("ActClearAllCodeInfo"), "Remove All Markers(&A)", "Remove all markers of the file", {}},
        {main.Action("actSearchCodeInfoInList"),
         "Find Markers In List",
         "List markers by the key in Markers List",
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J)}},
        {main.Action("actShowBookMarkList"),
         "Favorites...",
         "Open Favorites",
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)}},
        {main.Action("actFindNext"), "Find Ne&xt", "Find Next", {QKeySequence(Qt::Key_F3)}},
        {main.Action("ActOnlyShowReadedFiles"), "Only Files &Readed", "Only show the files readed", {}},
        {main.Action("actFullScreen"), "Full Screen", "Full Screen", {QKeySequence(Qt::CTRL | Qt::Key_M)}},
        {main.Action("actNoneHighter"), "Null", "", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.action->objectName().toStdString());
        EXPECT_EQ(r.action->text(), QString::fromUtf8(r.caption));
        EXPECT_EQ(r.action->statusTip(), QString::fromUtf8(r.hint));
        // The tool tip is checked only for a non-empty hint, because an action with no tool tip
        // set reports its text as its tool tip.
        if (*r.hint) {
            EXPECT_EQ(r.action->toolTip(), QString::fromUtf8(r.hint));
        }
        EXPECT_EQ(r.action->shortcuts(), r.keys);
    }
    // The first and the tenth bookmark actions carry their digit in the caption.
    EXPECT_EQ(main.SynSBM[0]->text(), QStringLiteral("0:BookMark"));
    EXPECT_EQ(main.SynGBM[9]->text(), QStringLiteral("9:BookMark"));
    EXPECT_EQ(main.Action("actVBScript")->text(), QStringLiteral("VBScript"));
    // Save and Save All: the File menu and the usual keys.
    EXPECT_EQ(main.Action("ActSaveFile")->text(), QStringLiteral("&Save"));
    EXPECT_EQ(main.Action("ActSaveFile")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(main.Action("ActSaveAllFiles")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));

    // No two actions answer the same key.
    QSet<QString> seen;
    // Every QAction of the window is scanned. A key string that has already been seen fails the
    // test, so two actions never share a shortcut.
    for (QAction* a : main.findChildren<QAction*>())
        for (const QKeySequence& k : a->shortcuts()) {
            EXPECT_FALSE(seen.contains(k.toString())) << k.toString().toStdString();
            seen.insert(k.toString());
        }
}

TEST_F(MainWindowTest, ControlTextsMenusAndToolBarsInTheirOrder) {
    TMain main;
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Pinlore"));
    // The icon is compared with ProgramIcon at 64 x 64, and the next line checks that it is not
    // null, so two empty images cannot pass as equal.
    EXPECT_EQ(main.windowIcon().pixmap(64, 64).toImage(), ProgramIcon().pixmap(64, 64).toImage());
    EXPECT_FALSE(main.windowIcon().pixmap(64, 64).isNull());
    QStringList titles;
    for (QAction* a : test::Named<QMenuBar>(main, "Mnu")->actions()) titles << a->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&Marker", "&View", "&List", "&Tool", "&Help"}));
    // The three tab texts are joined, so one comparison covers their order as well as their
    // wording.
    EXPECT_EQ(test::Named<QTabWidget>(main, "pgc")->tabText(0) + test::Named<QTabWidget>(main, "pgc")->tabText(1) +
                  test::Named<QTabWidget>(main, "pgc")->tabText(2),
              QStringLiteral("TypeDirFind"));
    EXPECT_EQ(main.FindPage->lblKey->text() + main.FindPage->btnSearch->text() + main.FindPage->lblCodeType->text(),
              QStringLiteral("Key:FindType:"));
    EXPECT_EQ(main.FindPage->chkSearchInList->text(), QStringLiteral("Find in List"));
    EXPECT_EQ(main.Menu("MMGoToBookMark")->title(), QStringLiteral("Goto Bookmarks"));
    EXPECT_EQ(main.Menu("MMSetBookMark")->title(), QStringLiteral("Toggle Bookmarks"));
    EXPECT_EQ(main.Menu("MMHight")->title(), QStringLiteral("Highlighter"));

    EXPECT_EQ(MenuItems(main.Menu("MMFile")), QStringList({"actOpenSourceFile", "actLoadDirectory", "|", "ActSaveFile",
                                                           "ActSaveAllFiles", "|", "actExit"}));
    EXPECT_EQ(MenuItems(main.Menu("MMEdit")), QStringList({"aSynUndo1",
                                                           "aSynRedo1",
                                                           "|",
                                                           "aSynCut1",
                                                           "SynCopy",
                                                           "aSynPaste1",
                                                           "aSynDeleteNextchar1",
                                                           "aSynSelectAll1",
                                                           "|",
                                                           "actFindText",
                                                           "actFindNext",
                                                           "actReplaceText",
                                                           "actReplaceNext",
                                                           "|",
                                                           "MMGoToBookMark",
                                                           "MMSetBookMark",
                                                           "actInsertReadHead",
                                                           "actCopyFilePathToClipBoard",
                                                           "actBrowseFilePath",
                                                           "actExcuteCurrentFile"}));
    EXPECT_EQ(MenuItems(main.Menu("MMMarkers")),
              QStringList({"actAddCodeInfoToFile", "actAddToBookMarkList", "actLvCodeInfoDelete", "actLvCodeInfoRename",
                           "|", "actLvCodeInfoProperties", "|", "actSearchCodeInfo", "actSearchCodeInfoInList"}));
    EXPECT_EQ(MenuItems(main.Menu("MMSetup")),
              QStringList({"MMHight", "actSearchSetup", "|", "actClearAll", "actReLoadAllDir", "|", "actSystemSetup"}));
    // The highlighter submenu holds exactly one entry per highlighter choice.
    EXPECT_EQ(MenuItems(main.Menu("MMHight")).size(), kHighlighterChoices);
    EXPECT_EQ(MenuItems(main.Menu("MMHelp")), QStringList({"actHelp", "actHomePage"}));

    // "RTBtnFindText" has no "=", so that button carries no default action.
    EXPECT_EQ(BarButtons(test::Named<QToolBar>(main, "Mainbar")),
              QStringList({"RTBtnLoadFile=actOpenSourceFile", "RTBtnLoadDir=actLoadDirectory",
                           "RzToolButton11=actReLoadAllDir", "|", "RTBtnShowBookMark=actShowBookMarkList",
                           "RTBtnShowCodeList=actBrowseCodeOfFile", "|", "RTBtnFindText", "|", "RzToolButton2=actHelp",
                           "RzToolButton1=actExit"}));
    EXPECT_EQ(BarButtons(test::Named<QToolBar>(main, "RzBarRightTop")),
              QStringList({"RTBtnRename=actLvCodeInfoRename", "RzToolButton3=actAddToBookMarkList",
                           "RzToolButton4=actLvCodeInfoDelete", "RzToolButton5=actLvCodeInfoProperties", "|",
                           "RzToolButton6=actSearchCodeInfo", "RzToolButton7=actSearchCodeInfoInList", "|"}));
    EXPECT_EQ(BarButtons(test::Named<QToolBar>(main, "RightBottomBar")).last(),
              QStringLiteral("RTBtnShowMode=actFullScreen"));
    // The count includes separators.
    EXPECT_EQ(BarButtons(test::Named<QToolBar>(main, "RightBottomBar")).size(), 13);

    // Every tool button: 40 x 40 with a 32 x 32 picture and the hint as tool tip.
    for (QToolBar* bar : {test::Named<QToolBar>(main, "Mainbar"), test::Named<QToolBar>(main, "RzBarRightTop"),
                          test::Named<QToolBar>(main, "RightBottomBar")})
        for (QAction* a : bar->actions()) {
            auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a));
            // Only QToolButtons are checked; any other widget on a bar is skipped.
            if (!b) continue;
            SCOPED_TRACE(b->objectName().toStdString());
            EXPECT_EQ(b->size(), QSize(40, 40));
            EXPECT_FALSE(b->icon().pixmap(32, 32).isNull());
            EXPECT_FALSE(b->toolTip().isEmpty());
        }
    EXPECT_EQ(main.ToolButton("RTBtnFindText")->toolTip(), QStringLiteral("Full Screen"));
}

TEST_F(MainWindowTest, FreshSettingsGiveTheDefaults) {
    TMain main;
    const TLastSetup s = main.CurrentWindowState();
    EXPECT_FALSE(s.FullScreen);
    // With no stored value, the open-file folder is the user's home folder.
    EXPECT_EQ(s.OpenFilePath, QDir::homePath().toStdString());
    EXPECT_EQ(test::Named<QTabWidget>(main, "pgc")->currentIndex(), 0);
    // The first settings file chooses Automatic.
    EXPECT_TRUE(main.Action("actAutoHighter")->isChecked());
    EXPECT_EQ(main.CheckedHighlighterIndex(), kAutomaticHighlighter);
    // With no markers loaded, the first status panel shows a count of 0.
    EXPECT_EQ(main.StatusPanelText(0), QStringLiteral("[Count]0"));
    EXPECT_TRUE(test::Named<QToolBar>(main, "Mainbar")->isVisibleTo(&main));
}

TEST_F(MainWindowTest, StateRoundTripsThroughTheTenKeys) {
    // The saved marker and the file record give the type tree and the folder tree nodes that can
    // be selected and then restored.
    test::SavedMarker("Lex", "Parsing\\Lexer\\", "/src/lex.c");
    AddFileRecord("/src/lex.c", false);
    {
        TMain main;
        SelectNodeByPath(main.tvType(), QStringLiteral("Parsing\\Lexer\\"), false);
        main.FindPage->CbbCodeTypePath->SetText(QStringLiteral("Parsing\\Lexer"));
        main.FindPage->edtSearchKey->setText(QStringLiteral("lex"));
        test::Named<QTabWidget>(main, "pgc")->setCurrentIndex(2);
        // Index 5 is stored as LastHighterIndex "5", and on the next start it checks
        // actDelphiHighter.
        main.CheckHighlighter(5);
        main.OpenFilePath = "/src";
        PublicModule()->LastFileName = "/src/lex.c";
        // SetLastList feeds two keys: LastListPageIndex from the page number and LastListStrTitle
        // from the title.
        main.MarkerList->SetLastList(1, "src\\lex.c\\");
    }
    // A window that is not full screen stores "0".
    EXPECT_EQ(Ini("FullScreen"), "0");
    EXPECT_EQ(Ini("LastPageIndex"), "2");
    EXPECT_EQ(Ini("LastFileName"), "/src/lex.c");
    EXPECT_EQ(Ini("LastCppCodeTypeText"), "Parsing\\Lexer");
    EXPECT_EQ(Ini("LastTypePath"), "Parsing\\Lexer\\");
    EXPECT_EQ(Ini("LastSearchKey"), "lex");
    EXPECT_EQ(Ini("OpenFilePath"), "/src");
    EXPECT_EQ(Ini("LastHighterIndex"), "5");
    EXPECT_EQ(Ini("LastListPageIndex"), "1");
    EXPECT_EQ(Ini("LastListStrTitle"), "src\\lex.c\\");

    TMain again;
    QSignalSpy typeChanges(again.tvType(), &QTreeWidget::currentItemChanged);
    EXPECT_EQ(test::Named<QTabWidget>(again, "pgc")->currentIndex(), 2);
    EXPECT_EQ(NodePath(again.tvType()->currentItem()), QStringLiteral("Parsing\\Lexer\\"));
    // The folder tree's current item is restored from LastFileName.
    EXPECT_EQ(again.FileTree->PathOf(again.tvDirTree()->currentIndex()), QStringLiteral("/src/lex.c"));
    EXPECT_EQ(again.FindPage->CbbCodeTypePath->Text(), QStringLiteral("Parsing\\Lexer"));
    EXPECT_EQ(again.FindPage->edtSearchKey->text(), QStringLiteral("lex"));
    EXPECT_TRUE(again.Action("actDelphiHighter")->isChecked());
    EXPECT_EQ(again.OpenFilePath, "/src");
}

TEST_F(MainWindowTest, ClosingSavesTextsWithLineBreaksInAFormThatReadsBack) {
    // A type path may hold a line break (an escaped one in a marker line).
    test::SavedMarker("Odd", "Two\nLines\\Inner\\", "/src/odd.c");
    {
        TMain main;
        main.show();
        // A type path holding a raw line break must still be selectable as a tree node path.
        ASSERT_TRUE(SelectNodeByPath(main.tvType(), QStringLiteral("Two\nLines\\Inner\\"), false));
        main.FindPage->edtSearchKey->setText(QStringLiteral("pasted\nkey"));
        main.FindPage->CbbCodeTypePath->SetText(QStringLiteral(" \"quoted\" "));
        main.OpenFilePath = "/src/new\nfolder";
        main.CheckHighlighter(3);
        // close() writes the state; the edit made after it must not reach the settings file.
        EXPECT_TRUE(main.close());
        // What changes after closing is not written again.
        main.FindPage->edtSearchKey->setText(QStringLiteral("later"));
    }
    EXPECT_TRUE(Report.Errors.empty());
    // None of the stored values holds a raw line break, yet ReadWindowState returns the originals
    // below. The values are therefore stored in an encoded form that is decoded on read, and this
    // covers the quotes and the outer spaces too.
    for (const char* key : {"LastTypePath", "LastSearchKey", "LastCppCodeTypeText", "OpenFilePath"})
        EXPECT_EQ(Ini(key).find('\n'), std::string::npos) << key;
    EXPECT_EQ(Ini("LastHighterIndex"), "3");  // keys after the odd ones are written too
    // No marker list was set, so the title is stored empty, not missing.
    EXPECT_EQ(Ini("LastListStrTitle"), "");

    const TLastSetup s = TMain::ReadWindowState();
    EXPECT_EQ(s.LastTypePath, "Two\nLines\\Inner\\");
    EXPECT_EQ(s.LastSearchKey, "pasted\nkey");
    EXPECT_EQ(s.LastCppCodeTypeText, " \"quoted\" ");
    EXPECT_EQ(s.OpenFilePath, "/src/new\nfolder");
    TMain again;
    // The decoded type path is used to select the same node again.
    EXPECT_EQ(NodePath(again.tvType()->currentItem()), QStringLiteral("Two\nLines\\Inner\\"));
    EXPECT_EQ(again.FindPage->edtSearchKey->text(), QStringLiteral("pasted\nkey"));
}

TEST_F(MainWindowTest, ASettingsFileThatCannotBeWrittenIsReportedNotThrown) {
    auto main = std::make_unique<TMain>();
    // The settings file turns into a folder: every write fails.
    std::filesystem::remove(IniFileName());
    std::filesystem::create_directory(IniFileName());
    // The failed save is turned into exactly one entry in Report.Errors instead of an exception.
    EXPECT_NO_THROW(main->actExitExecute());
    ASSERT_EQ(Report.Errors.size(), 1u);
    EXPECT_NE(Report.Errors[0].find("The window state could not be saved"), std::string::npos);
    // Destroying the window after the failed Exit adds no second error.
    EXPECT_NO_THROW(main.reset());
    EXPECT_EQ(Report.Errors.size(), 1u);
}

TEST_F(MainWindowTest, TheTypePathSavedIsTheSelectedNodesNotTheCurrentOne) {
    test::SavedMarker("Lex", "Parsing\\Lexer\\", "/src/lex.c");
    test::SavedMarker("Sort", "Algorithms\\", "/src/sort.c");
    TMain main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // Tab into the tree: the first node becomes current, nothing is selected.
    main.tvType()->setFocus(Qt::TabFocusReason);
    // Tab focus makes the first node current without selecting it, and the saved type path then
    // stays empty.
    ASSERT_EQ(main.tvType()->currentItem(), main.tvType()->topLevelItem(0));
    ASSERT_TRUE(main.tvType()->selectedItems().isEmpty());
    EXPECT_EQ(main.CurrentWindowState().LastTypePath, "");

    // A path given without the trailing backslash still selects the node, and the node's path is
    // saved with the backslash.
    SelectNodeByPath(main.tvType(), QStringLiteral("Parsing\\Lexer"), false);
    EXPECT_EQ(main.CurrentWindowState().LastTypePath, "Parsing\\Lexer\\");
}

TEST_F(MainWindowTest, StoredIndexesOutOfRangeFallBackToTheDefaults) {
    struct Case {
        const char* page;
        const char* highlighter;
        int pageShown;
        int highlighterShown;
    };
    // Page index 7, -1 and "x" fall back to page 0, and highlighter index 22, -3 and 16 fall back
    // to 0, while 14 and 15 are kept. So 15 is the highest valid highlighter index here.
    const Case cases[] = {
        {"7", "22", 0, 0}, {"-1", "-3", 0, 0}, {"x", "16", 0, 0}, {"1", "14", 1, 14}, {"1", "15", 1, 15}};
    for (const Case& c : cases) {
        // The values are written at the start of each pass, after the previous pass's TMain has
        // written its own state on destruction.
        SetIni("LastPageIndex", c.page);
        SetIni("LastHighterIndex", c.highlighter);
        TMain main;
        EXPECT_EQ(test::Named<QTabWidget>(main, "pgc")->currentIndex(), c.pageShown) << c.page;
        EXPECT_EQ(main.CheckedHighlighterIndex(), c.highlighterShown) << c.highlighter;
    }
}

TEST_F(MainWindowTest, FullScreenHidesTheSideParts) {
    // "-1" is read as full screen.
    SetIni("FullScreen", "-1");
    {
        TMain main;
        main.resize(900, 600);
        main.show();
        EXPECT_FALSE(test::Named<QToolBar>(main, "Mainbar")->isVisible());
        EXPECT_FALSE(test::Named<QWidget>(main, "pnlLeft")->isVisible());
        EXPECT_FALSE(test::Named<QWidget>(main, "pnlRightTop")->isVisible());
        EXPECT_FALSE(main.splV()->isVisible());
        EXPECT_FALSE(main.splH()->isVisible());
        EXPECT_TRUE(test::Named<QToolBar>(main, "RightBottomBar")->isVisible());
        EXPECT_TRUE(test::Named<QStatusBar>(main, "statBar")->isVisible());
        EXPECT_TRUE(main.Action("actFullScreen")->isChecked());
        EXPECT_TRUE(main.ToolButton("RTBtnShowMode")->isChecked());
        EXPECT_FALSE(main.ToolButton("RTBtnFindText")->isChecked());
        test::Shot(&main, QStringLiteral("main_full_screen"));
    }
    // The full-screen flag is written back as "-1".
    EXPECT_EQ(Ini("FullScreen"), "-1");

    // "False" is read as not full screen.
    SetIni("FullScreen", "False");
    TMain main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_FALSE(main.FullScreen);
    // Ctrl+M turns full screen on, and a click on RTBtnShowMode turns it off again. The action's
    // check mark follows each change.
    QTest::keyClick(&main, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(main.FullScreen);
    QTest::mouseClick(main.ToolButton("RTBtnShowMode"), Qt::LeftButton);
    EXPECT_FALSE(main.FullScreen);
    EXPECT_TRUE(test::Named<QWidget>(main, "pnlLeft")->isVisible());
    EXPECT_FALSE(main.Action("actFullScreen")->isChecked());
}

TEST_F(MainWindowTest, TheFullScreenMenuItemShowsItsCheckMark) {
    TMain main;
    main.Action("actFullScreen")->trigger();
    ASSERT_TRUE(main.Action("actFullScreen")->isChecked());
    // The menu is popped up and events are processed so that it is laid out and painted before it
    // is grabbed.
    auto picture = [](QMenu* menu) {
        menu->popup(QPoint(0, 0));
        QApplication::processEvents();
        const QImage image = menu->grab().toImage();
        menu->hide();
        return image;
    };
    // The item's check column looks like that of a plain checked item: a
    // check mark, no picture in its place.
    QMenu plain;
    // The reference menu copies the font, caption and shortcut and is checked the same way, so
    // that both items have the same size and column layout.
    plain.setFont(main.Menu("MmShow")->font());
    QAction twin(main.Action("actFullScreen")->text());
    twin.setShortcut(main.Action("actFullScreen")->shortcut());
    twin.setCheckable(true);
    twin.setChecked(true);
    plain.addAction(&twin);
    const QImage shown = picture(main.Menu("MmShow"));
    // The grab is also saved as a screenshot.
    shown.save(QStringLiteral(PINLORE_SHOT_DIR "/main_menu_full_screen.png"));
    const QImage ref = picture(&plain);
    // The check column: the first 24 pixels of the item.
    ASSERT_EQ(shown.height(), ref.height());
    const QRect column(0, 0, 24, ref.height());
    EXPECT_EQ(shown.copy(column), ref.copy(column));
}

TEST_F(MainWindowTest, HintsShowBesideTheCountNotInItsPlace) {
    TMain main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    auto* hint = test::Named<QStatusBar>(main, "statBar")->findChild<QLabel*>(QStringLiteral("statHint"));
    ASSERT_NE(hint, nullptr);
    // What hovering a tool button or a menu item does.
    main.Action("actOpenSourceFile")->showStatusText(main.ToolButton("RTBtnLoadFile"));
    main.Action("actFullScreen")->showStatusText(test::Named<QMenuBar>(main, "Mnu"));
    QApplication::processEvents();
    EXPECT_EQ(hint->text(), QStringLiteral("Full Screen"));
    EXPECT_TRUE(test::Named<QLabel>(main, "statPanel0")->isVisible());
    EXPECT_TRUE(test::Named<QLabel>(main, "statPanel1")->isVisible());
    EXPECT_EQ(main.StatusPanelText(0), QStringLiteral("[Count]0"));
    // The hint label starts at or after the right edge of the second panel, so it never covers the
    // count.
    EXPECT_GE(hint->x(),
              test::Named<QLabel>(main, "statPanel1")->x() + test::Named<QLabel>(main, "statPanel1")->width());
    test::Shot(test::Named<QStatusBar>(main, "statBar"), QStringLiteral("main_status_bar_hint"));
    // Clearing the status bar message empties the hint label as well.
    test::Named<QStatusBar>(main, "statBar")->clearMessage();
    EXPECT_EQ(hint->text(), QString());
}

TEST_F(MainWindowTest, TabStepsThroughTheTreesListAndFindControlsNotTheToolButtons) {
    TMain main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // No visible tool button takes Tab focus.
    for (QToolButton* b : main.findChildren<QToolButton*>())
        if (b->isVisible()) {
            EXPECT_FALSE(b->focusPolicy() & Qt::TabFocus) << b->objectName().toStdString();
        }

    // The widgets Tab reaches from the type tree, on the Type page and on the
    // Find page.
    auto cycle = [&main](QWidget* start) {
        // Tab is pressed from the start widget, and each focused widget is recorded. The walk
        // stops when a widget repeats, when focus is lost, or after 30 presses, so a focus chain
        // that never closes still ends.
        start->setFocus(Qt::TabFocusReason);
        QList<QWidget*> seen;
        for (int i = 0; i < 30; ++i) {
            QWidget* w = QApplication::focusWidget();
            if (!w || seen.contains(w)) break;
            seen << w;
            QTest::keyClick(w, Qt::Key_Tab);
        }
        return seen;
    };
    const QList<QWidget*> typePage = cycle(main.tvType());
    for (QWidget* w : typePage) EXPECT_EQ(qobject_cast<QToolButton*>(w), nullptr) << w->objectName().toStdString();
    EXPECT_TRUE(typePage.contains(main.lvPasFiles()));
    // The tab bar of the page control is part of the Type page's Tab chain.
    EXPECT_TRUE(typePage.contains(test::Named<QTabWidget>(main, "pgc")->tabBar()));
    test::Named<QTabWidget>(main, "pgc")->setCurrentIndex(2);
    const QList<QWidget*> findPage = cycle(main.FindPage->edtSearchKey);
    for (QWidget* w :
         {static_cast<QWidget*>(main.FindPage->btnSearch), static_cast<QWidget*>(main.FindPage->chkSearchInList),
          static_cast<QWidget*>(main.FindPage->CbbCodeTypePath), static_cast<QWidget*>(main.lvPasFiles())})
        EXPECT_TRUE(findPage.contains(w)) << w->objectName().toStdString();
    // The Find page's chain has at most ten stops.
    EXPECT_LE(findPage.size(), 10);
}

// With a page open, Tab goes from the type tree to the marker list and from
// there to the page; the edit keys act on the page only while it has the
// focus (Ctrl+A in the tree leaves the page's text unselected).
TEST_F(MainWindowTest, TabReachesTheListBeforeThePageAndEditKeysStayWithThePage) {
    const std::string file = Home.File("a.c");
    test::WriteBytes(file, "int a;\nint b;\n");
    TMain main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    ASSERT_TRUE(main.OpenFileInPage(file));
    TSynEditor* editor = main.EditorPages->ActiveEditor();

    main.tvType()->setFocus(Qt::TabFocusReason);
    // Ctrl+A while the type tree has the focus must not select the editor's text.
    test::PressToFocus(Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(editor->hasSelectedText());
    // Two Tab presses go from the tree to the marker list and then into the editor.
    test::PressToFocus(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), main.lvPasFiles());
    test::PressToFocus(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), editor);
    test::PressToFocus(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(editor->selectedText(), QStringLiteral("int a;\nint b;\n"));
    // Select All changes only the selection, never the text.
    EXPECT_EQ(editor->Bytes(), "int a;\nint b;\n");
}

TEST_F(MainWindowTest, MarkerListColumnsAreSizedWhenTheListFirstShows) {
    for (const char* fullScreen : {"0", "-1"}) {
        SCOPED_TRACE(fullScreen);
        SetIni("FullScreen", fullScreen);
        TMain main;
        main.resize(1000, 700);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        // In full screen the list is hidden, so full screen is left first and the list shows for
        // the first time after that.
        if (main.FullScreen) main.Action("actFullScreen")->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(main.lvPasFiles()->isVisible());
        ASSERT_GT(main.lvPasFiles()->Model()->columnCount(), 0);
        EXPECT_GT(main.lvPasFiles()->width(), 600);
        // Titles and paths both in sight, with no scroll bar across.
        const int width = main.lvPasFiles()->viewport()->width();
        // The first column takes about two fifths of the viewport, within 2 pixels. A 900-pixel
        // viewport, for example, gives about 360.
        EXPECT_NEAR(main.lvPasFiles()->columnWidth(0), width * 2 / 5, 2);
        // The three columns together fit inside the viewport, so no horizontal scroll bar is
        // needed.
        EXPECT_LE(
            main.lvPasFiles()->columnWidth(0) + main.lvPasFiles()->columnWidth(1) + main.lvPasFiles()->columnWidth(2),
            width);
        EXPECT_GE(main.lvPasFiles()->columnWidth(1), width * 2 / 5);
    }
}

TEST_F(MainWindowTest, FindPageHasThreeAlignedRowsAndPagesMoveTheFocus) {
    TMain main;
    main.resize(1000, 700);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    test::Named<QTabWidget>(main, "pgc")->setCurrentIndex(2);
    QApplication::processEvents();
    // Switching to the Find page moves the focus to the search key box.
    EXPECT_EQ(QApplication::focusWidget(), main.FindPage->edtSearchKey);
    // Row 1: label, key box, button from x = 10 with 10-pixel gaps.
    EXPECT_EQ(main.FindPage->lblKey->x(), 10);
    EXPECT_EQ(main.FindPage->edtSearchKey->x(), main.FindPage->lblKey->x() + main.FindPage->lblKey->width() + 10);
    EXPECT_EQ(main.FindPage->btnSearch->x(),
              main.FindPage->edtSearchKey->x() + main.FindPage->edtSearchKey->width() + 10);
    // The 40 pixels are four 10-pixel spaces: the left margin, the gap after the label, the gap
    // before the button and the right margin.
    EXPECT_EQ(main.FindPage->edtSearchKey->width(),
              main.FindPage->width() - main.FindPage->lblKey->width() - main.FindPage->btnSearch->width() - 40);
    // Row 2 and 3: the check box over the combo, the combo beside "Type:".
    EXPECT_EQ(main.FindPage->chkSearchInList->y(), main.FindPage->edtSearchKey->geometry().bottom() + 1 + 10);
    EXPECT_EQ(main.FindPage->CbbCodeTypePath->y(), main.FindPage->chkSearchInList->geometry().bottom() + 1 + 10);
    EXPECT_EQ(main.FindPage->chkSearchInList->x(), main.FindPage->CbbCodeTypePath->x());
    EXPECT_EQ(main.FindPage->CbbCodeTypePath->x(),
              main.FindPage->lblCodeType->x() + main.FindPage->lblCodeType->width() + 10);
    EXPECT_EQ(main.FindPage->lblCodeType->x(), main.FindPage->lblKey->x());
    test::Shot(&main, QStringLiteral("main_find_page"));

    test::Named<QTabWidget>(main, "pgc")->setCurrentIndex(1);
    QApplication::processEvents();
    // Switching to the Dir page moves the focus to the marker list.
    EXPECT_EQ(QApplication::focusWidget(), main.lvPasFiles());
}

TEST_F(MainWindowTest, FirstRunImportsTheExampleFolderOnce) {
    // A Pascal file type entry is stored, so that the .pas example below can be read for markers.
    Settings().WriteString("FileType", "Pascal", "*.pas|{|}|True");
    // A program folder without its Example keeps the first run for a start
    // that finds one.
    { TMain early; }
    // With no Example folder present, the first run is not used up.
    EXPECT_TRUE(IsFirstRun());
    std::filesystem::create_directories(ExampleDir());
    // The example file holds one marker whose type path is Samples\Pascal\.
    test::WriteBytes(ExampleDir() + "/a.pas",
                     "{<-M-><-C->Entry</-C-><-T->Samples\\Pascal\\</-T-><-H-></-H-></-M->}\nbegin end.\n");
    {
        TMain main;
        QTreeWidgetItem* samples = FindNodeByPath(main.tvType(), QStringLiteral("Samples"));
        ASSERT_NE(samples, nullptr);
        // On the first run the imported top-level type node is expanded.
        EXPECT_TRUE(samples->isExpanded());
        EXPECT_NE(FindNodeByPath(main.tvType(), QStringLiteral("Samples\\Pascal")), nullptr);
        EXPECT_TRUE(FindNodeByPath(main.tvDirTree(), QString::fromStdString(ExampleDir() + "/a.pas"), kFilePathRules)
                        .isValid());
        // The Example folder is imported but is not kept as a search path.
        EXPECT_FALSE(SearchPathExists(ExampleDir()));
    }
    EXPECT_FALSE(IsFirstRun());

    // The second start scans nothing and expands nothing.
    test::WriteBytes(ExampleDir() + "/b.pas", "{<-M-><-C->Later</-C-><-T->Later\\</-T-><-H-></-H-></-M->}\n");
    TMain main;
    EXPECT_EQ(FindNodeByPath(main.tvType(), QStringLiteral("Later")), nullptr);
    EXPECT_FALSE(FindNodeByPath(main.tvType(), QStringLiteral("Samples"))->isExpanded());
}

// Exit closes the window as its close button does: the save question for a
// modified page first. Cancel keeps the program running with the edits; an
// answer that lets the page go ends it, with the window state saved.
TEST_F(MainWindowTest, ExitAsksAboutModifiedPagesAsClosingDoes) {
    const std::string file = Home.File("a.c");
    test::WriteBytes(file, "int a;\n");
    auto main = std::make_unique<TMain>();
    main->resize(900, 600);
    main->show();
    ASSERT_TRUE(main->OpenFileInPage(file));
    TSynEditor* editor = main->EditorPages->ActiveEditor();
    QTest::keyClick(editor, Qt::Key_X);
    main->FindPage->edtSearchKey->setText(QStringLiteral("bye"));

    test::TModalQueue q;
    // The first question is captured as a screenshot and cancelled; the second one is answered by
    // clicking BtnNo.
    q.Then([&main](QWidget* question) {
         test::ShotWithDialog(main.get(), question, QStringLiteral("main_exit_question"));
         if (auto* b = question->findChild<QAbstractButton*>(QStringLiteral("BtnCancel"))) b->click();
     }).Click("BtnNo");
    struct {
        bool ran = false, visible = false, modified = false;
        std::string page, disk;
    } afterCancel;
    // Exit is triggered from inside QApplication::exec by a zero-delay timer, so closing the
    // window is what ends the event loop.
    QTimer::singleShot(0, main.get(), [&] {
        main->Action("actExit")->trigger();
        // Still running: a later timer fires, and Exit is asked again.
        QTimer::singleShot(50, main.get(), [&] {
            afterCancel = {true, main->isVisible(), editor->Modified(), editor->Bytes(), test::ReadBytes(file)};
            main->Action("actExit")->trigger();
        });
    });
    // exec returns 0 once the window closes and ends the loop.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(q.Seen, 2);
    EXPECT_EQ(q.Texts.value(0), QStringLiteral("Exit"));  // the close question's caption
    ASSERT_TRUE(afterCancel.ran);
    EXPECT_TRUE(afterCancel.visible);
    EXPECT_TRUE(afterCancel.modified);
    // The X typed at the start of the page stays in the editor but never reaches the file on disk.
    EXPECT_EQ(afterCancel.page, "xint a;\n");
    EXPECT_EQ(afterCancel.disk, "int a;\n");

    // No: the edit was dropped, the window closed and its state saved.
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(test::ReadBytes(file), "int a;\n");
    // The window state, including the search key set before Exit, was saved when the window
    // closed.
    EXPECT_EQ(Ini("LastSearchKey"), "bye");
    main.reset();
}

// A restart opens the pages that were open, in their order, each at its
// caret line, with the one that was active active again; a file gone since
// is passed over.
TEST_F(MainWindowTest, RestartReopensThePagesThatWereOpenAtTheirLines) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\n";
    const std::vector<std::string> files = {Home.File("Sorting.pas"), Home.File("gone.c"), Home.File("LruCache.java"),
                                            Home.File("Tree.c")};
    for (const std::string& f : files) test::WriteBytes(f, text);
    {
        TMain main;
        main.show();
        const int lines[] = {10, 20, 250, 5};
        for (std::size_t i = 0; i < files.size(); ++i) {
            ASSERT_TRUE(main.OpenFileInPage(files[i]));
            main.EditorPages->ActiveEditor()->GoToLine(lines[i]);
        }
        // Page 2 is LruCache.java.
        main.EditorPages->ActivatePage(2);
        EXPECT_TRUE(main.close());
    }
    // gone.c is removed only after its page was saved as open, so the restart must skip it.
    fs::remove(files[1]);
    TMain again;
    TEditorPages& pages = *again.EditorPages;
    ASSERT_EQ(pages.PageCount(), 3);
    const std::pair<std::string, int> expected[] = {{files[0], 10}, {files[2], 250}, {files[3], 5}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages.EditorOfPage(i)->DocumentName, expected[i].first);
        EXPECT_EQ(pages.EditorOfPage(i)->CaretLine(), expected[i].second);
    }
    // With gone.c skipped, LruCache.java moves from page 2 to page 1 and is still the active page.
    EXPECT_EQ(pages.ActivePageIndex(), 1);
    EXPECT_EQ(pages.ActiveFileName(), files[2]);
}

TEST_F(MainWindowTest, MainWindowLooksRight) {
    test::SavedMarker("Parse header", "Parsing\\", "/home/u/src/parse.pas");
    test::SavedMarker("-Swap", "Algorithms\\Sorting\\", "/home/u/src/sort.c");
    AddFileRecord("/home/u/src/parse.pas", true);
    AddFileRecord("/home/u/src/sort.c", false);
    TMain main;
    main.resize(1000, 640);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    main.tvType()->expandAll();
    main.tvDirTree()->expandAll();
    // The list is filled with every loaded marker, so the count panel shows the two saved markers.
    FillMarkerList(LoadList(TCodeInfoObj::ClassRef), main.lvPasFiles());
    main.ShowMarkerCount();
    EXPECT_EQ(main.StatusPanelText(0), QStringLiteral("[Count]2"));
    // The left panel is 211 pixels wide and the horizontal splitter is 5 pixels high at this
    // window size.
    EXPECT_EQ(test::Named<QWidget>(main, "pnlLeft")->width(), 211);
    EXPECT_EQ(main.splH()->height(), 5);
    test::Shot(&main, QStringLiteral("main_window"));
    test::Named<QTabWidget>(main, "pgc")->setCurrentIndex(1);
    test::Shot(&main, QStringLiteral("main_dir_page"));
}
