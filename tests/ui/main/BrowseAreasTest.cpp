// The marker list with the Find page, the file tree and the type tree of the
// main window.
#include <QAction>
#include <QHeaderView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <gmock/gmock.h>
#include <functional>

#include "FileTreeSupport.h"
#include "UiLibraryFixture.h"
#include "service/MarkerCommands.h"
#include "ui/widgets/MarkerListModel.h"
#include "ui/widgets/TreeComboBox.h"
#include "ui/widgets/TreeUtils.h"
#include "ui/main/FileTreeArea.h"
#include "ui/main/MarkerListArea.h"
#include "ui/main/TypeTreeArea.h"
#include "ui/main/FindPage.h"
#include "ui/main/ViewFrm.h"

using namespace pinlore;

namespace {

// Reads the titles of the list's rows in display order, through the model's marker for each row;
// the tests compare whole lists of titles, so row order counts.
QStringList Titles(TMarkerListView* list) {
    QStringList out;
    for (int i = 0; i < list->RowCount(); ++i) out << QString::fromStdString(list->Model()->Marker(i)->Title);
    return out;
}

// Counts the markers stored in the library by loading its whole list, apart from what the view
// shows; tests use it to tell whether a command removed records or only rows.
int LibraryCount() { return LoadList(TCodeInfoObj::ClassRef)->Count(); }

// Answers the next input box with a text (or Cancel for a null text).
void AnswerNextInput(const QString& text, const QString& shot = {}) {
    // The handler ignores any modal that is not an input dialog. A null text (QString()) means
    // Cancel, while an empty but non-null text would be filled in and accepted. The picture, when
    // named, is taken before the answer is filled in.
    test::OnNextModal([text, shot](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        if (!dialog) return;
        if (!shot.isEmpty()) test::Shot(dialog, shot);
        if (text.isNull()) {
            dialog->reject();
            return;
        }
        dialog->setTextValue(text);
        dialog->accept();
    });
}

// Answers the next message box whose text holds the fragment, leaving other
// dialogs alone (several answers may be armed at once).
std::shared_ptr<test::TSeenBox> AnswerBox(QMessageBox::StandardButton button, const QString& fragment,
                                          const QString& shot = {}) {
    // Shared between the test and the timer's handler: the test reads Shown, Title, Text, Icon and
    // Default after the command that should raise the box.
    auto seen = std::make_shared<test::TSeenBox>();
    // Owned by the application: an answer armed for a box that never came
    // goes with it, not lost when the test ends first.
    auto* timer = new QTimer(qApp);
    // Counts polls that found no matching box; at one poll every 20 ms, up to 250 misses give a
    // box about five seconds to appear, after which the timer stops and deletes itself with Shown
    // left false.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=]() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box is this answer's only if it is the active modal, not yet answered, and its text
        // holds the fragment; the property keeps two armed answers from both clicking the same
        // box, and the fragment lets answers for different boxes wait side by side.
        const bool mine = box && !box->property("answered").toBool() && box->text().contains(fragment);
        if (!mine && ++*tries <= 250) return;
        timer->stop();
        timer->deleteLater();
        // Out of tries without a match: the timer is already stopped and nothing is recorded.
        if (!mine) return;
        box->setProperty("answered", true);
        seen->Shown = true;
        seen->Title = box->windowTitle();
        seen->Text = box->text();
        seen->Icon = box->icon();
        // The details are copied before the click, since the click closes the box.
        seen->Default = box->standardButton(box->defaultButton());
        if (!shot.isEmpty()) test::Shot(box, shot);
        box->button(button)->click();
    });
    timer->start(20);
    return seen;
}

// Sends a right press and release at a viewport point; in the tests below this makes the node
// under it current and opens the tree's context menu, or on empty space clears the current node.
void RightClick(QTreeView* tree, const QPoint& at) {
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, at);
}

// A point 5 pixels in and 3 pixels above the viewport's bottom edge, below the last row for the
// few nodes these trees hold, so a click there hits no node.
QPoint EmptySpace(QTreeView* tree) { return QPoint(5, tree->viewport()->height() - 3); }

class BrowseTest : public test::UiLibraryTest {
protected:
    void SetUp() override {
        UiLibraryTest::SetUp();
        // The leading '-' does not reach the title: lists show 'Lex words', and its row carries
        // the favourite picture.
        test::SavedMarker("Lex numbers", "Parsing\\Lexer\\", "/src/lex.c");
        test::SavedMarker("-Lex words", "Parsing\\Lexer\\Words\\", "/src/lex.c");
        test::SavedMarker("Parse tree", "Parsing\\", "/src/parse.c");
        test::SavedMarker("Untyped", "UnDefine\\", "/src/parse.c");
        test::SavedMarker("parse again", "Other\\Misc\\", "/lib/more.c");
        // The second argument is the read flag: lex.c is read and the other two are not, which
        // decides what the read and unread file filters show.
        AddFileRecord("/src/lex.c", true);
        AddFileRecord("/src/parse.c", false);
        AddFileRecord("/lib/more.c", false);
    }
    // Closes popups one by one until none is active, so later key presses and action triggers
    // reach the window rather than an open menu.
    void CloseMenus() {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }
};

}  // namespace

TEST_F(BrowseTest, TypeLeavesListTheirMarkersAndGroupsListNothing) {
    TMain main;
    // A group, a top-level type without subtypes, a leaf.
    SelectNodeByPath(main.tvType(), QStringLiteral("Parsing"), true);
    // Parsing has subtypes and UnDefine has none, yet both top-level types list nothing, while the
    // deeper nodes below list their own markers.
    EXPECT_EQ(main.lvPasFiles()->RowCount(), 0);
    SelectNodeByPath(main.tvType(), QStringLiteral("UnDefine"), true);
    EXPECT_EQ(main.lvPasFiles()->RowCount(), 0);
    SelectNodeByPath(main.tvType(), QStringLiteral("Parsing\\Lexer\\Words"), true);
    EXPECT_EQ(Titles(main.lvPasFiles()), QStringList({"Lex words"}));
    SelectNodeByPath(main.tvType(), QStringLiteral("Other\\Misc"), true);
    EXPECT_EQ(Titles(main.lvPasFiles()), QStringList({"parse again"}));
    // The last list is remembered as a page index and a title: 0 with the type path, trailing
    // backslash kept, for the type page; 1 with the file path for the file page; 2 for a Find
    // search.
    EXPECT_EQ(main.MarkerList->LastListPageIndex(), 0);
    EXPECT_EQ(main.MarkerList->LastListStrTitle(), "Other\\Misc\\");
    EXPECT_EQ(main.StatusPanelText(0), QStringLiteral("[Count]1"));

    // The file tree: a file lists its markers, a folder nothing.
    SelectNodeByPath(main.tvDirTree(), QStringLiteral("/src/parse.c"), true, kFilePathRules);
    EXPECT_EQ(Titles(main.lvPasFiles()), QStringList({"Parse tree", "Untyped"}));
    EXPECT_EQ(main.MarkerList->LastListPageIndex(), 1);
    EXPECT_EQ(main.MarkerList->LastListStrTitle(), "/src/parse.c");
    // Selecting the folder leaves the list of parse.c in place, so two rows and [Count]2 remain.
    SelectNodeByPath(main.tvDirTree(), QStringLiteral("/src"), true, kFilePathRules);
    EXPECT_EQ(main.lvPasFiles()->RowCount(), 2);
    EXPECT_EQ(main.StatusPanelText(0), QStringLiteral("[Count]2"));
}

TEST_F(BrowseTest, RestartRestoresTheListOfTheSavedNodeButNotOfASearch) {
    struct Case {
        int kind;
        const char* path;
        QStringList titles;
    };
    // Each case saves a kind and path, then reopens the window: a type path lists its markers
    // including those of its Words subtype, a file path lists that file's markers, and kind 2 (a
    // search) or an unknown type restores an empty list.
    const Case cases[] = {
        {0, "Parsing\\Lexer\\", {"Lex numbers", "Lex words"}},
        {1, "/lib/more.c", {"parse again"}},
        {2, "Parsing\\Lexer\\", {}},
        {0, "No\\Such\\", {}},
    };
    for (const Case& c : cases) {
        {
            TMain main;
            main.MarkerList->SetLastList(c.kind, c.path);
        }  // the exit saves both
        TMain main;
        EXPECT_EQ(Titles(main.lvPasFiles()), c.titles) << c.kind << c.path;
        // [Count] follows the restored rows, down to [Count]0 for the empty cases.
        EXPECT_EQ(main.StatusPanelText(0), QStringLiteral("[Count]%1").arg(c.titles.size()));
    }
}

TEST_F(BrowseTest, SearchTheLibraryOrTheListAndTheFindPageKeys) {
    TMain main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // Ctrl+J: the Find page with the focus in the key box.
    QTest::keyClick(&main, Qt::Key_J, Qt::ControlModifier);
    // Index 2 of the page tabs named pgc is the Find page.
    EXPECT_EQ(test::Named<QTabWidget>(main, "pgc")->currentIndex(), 2);
    EXPECT_EQ(QApplication::focusWidget(), main.FindPage->edtSearchKey);

    // "<All>" from the drop-down, an empty key: the whole library.
    main.FindPage->CbbCodeTypePath->ChooseNode(
        FindComboChildNode(main.FindPage->CbbCodeTypePath->Model(), nullptr, QStringLiteral("<All>")));
    EXPECT_EQ(main.FindPage->CbbCodeTypePath->Text(), QStringLiteral("<All>"));
    QTest::keyClick(main.FindPage->edtSearchKey, Qt::Key_Return);
    // All five library markers are listed, and the last list is recorded as a search (page 2).
    EXPECT_EQ(main.lvPasFiles()->RowCount(), 5);
    EXPECT_EQ(main.MarkerList->LastListPageIndex(), 2);

    // Key and type, lower-cased for the library (which ignores ASCII case).
    main.FindPage->edtSearchKey->setText(QStringLiteral("PARSE"));
    // The type filter takes only Parsing markers, so 'parse again' under Other\Misc is left out
    // although it matches the key.
    main.FindPage->CbbCodeTypePath->SetText(QStringLiteral("Parsing"));
    main.FindPage->btnSearch->click();
    EXPECT_EQ(Titles(main.lvPasFiles()), QStringList({"Parse tree"}));
    main.FindPage->edtSearchKey->setText(QStringLiteral("nothing like it"));
    main.FindPage->btnSearch->click();
    EXPECT_EQ(main.StatusPanelText(0), QStringLiteral("[Count]0  [Type]Parsing"));  // the count is of that type

    // In the list: letter case counts; an empty key changes nothing.
    main.FindPage->edtSearchKey->setText(QString());
    // With <All> and an empty key the library search first fills the list with all five; the
    // in-list search that follows then keeps them all.
    main.FindPage->CbbCodeTypePath->SetText(QStringLiteral("<All>"));
    main.FindPage->btnSearch->click();
    main.FindPage->chkSearchInList->setChecked(true);
    main.FindPage->btnSearch->click();
    EXPECT_EQ(main.lvPasFiles()->RowCount(), 5);
    main.FindPage->edtSearchKey->setText(QStringLiteral("parse"));
    main.FindPage->btnSearch->click();
    // In-list matching is case-sensitive: 'parse' finds 'parse again' but not 'Parse tree'.
    EXPECT_EQ(Titles(main.lvPasFiles()), QStringList({"parse again"}));
    EXPECT_EQ(main.StatusPanelText(0), QStringLiteral("[Count]1"));

    // "Find Markers In List": an input box; Cancel changes nothing.
    main.FindPage->chkSearchInList->setChecked(false);
    main.FindPage->btnSearch->click();
    EXPECT_EQ(main.lvPasFiles()->RowCount(), 2);  // 'Parse tree', 'parse again'
    // A null text cancels the box, so the two rows stay.
    AnswerNextInput(QString());
    main.Action("actSearchCodeInfoInList")->trigger();
    EXPECT_EQ(main.lvPasFiles()->RowCount(), 2);
    AnswerNextInput(QStringLiteral("Parse"), QStringLiteral("browse_find_in_list_input"));
    main.Action("actSearchCodeInfoInList")->trigger();
    // The command searches only the rows already listed, keeping 'Parse tree' of the two.
    EXPECT_EQ(Titles(main.lvPasFiles()), QStringList({"Parse tree"}));
    EXPECT_EQ(main.StatusPanelText(0), QStringLiteral("[Count]1"));
}

// The row commands follow the selection: a list emptied or filled anew has
// no selected row, and its commands are off until the user picks one.
TEST_F(BrowseTest, RowCommandsAreOffOnceTheListIsEmptiedOrFilledAnew) {
    // name labels the trace; run performs the command that empties or refills the list and checks
    // its immediate result.
    struct Way {
        const char* name;
        std::function<void(TMain&)> run;
    };
    const Way ways[] = {
        {"a new Find",
         [](TMain& main) {
             main.FindPage->edtSearchKey->setText(QStringLiteral("Lex"));
             main.FindPage->btnSearch->click();
             EXPECT_EQ(main.lvPasFiles()->RowCount(), 2);
         }},
        {"Empty Marker Library",
         [](TMain& main) {
             AnswerBox(QMessageBox::Yes, QStringLiteral("empty your markers library"));
             main.Action("actClearAll")->trigger();
             EXPECT_EQ(main.lvPasFiles()->RowCount(), 0);
         }},
        {"Reload All",
         [](TMain& main) {
             // Two answers are armed together; their fragments differ, so the confirmation gets
             // Yes and the completion notice Ok.
             AnswerBox(QMessageBox::Yes, QStringLiteral("will be reload"));
             AnswerBox(QMessageBox::Ok, QStringLiteral("Reload Complete"));
             main.Action("actReLoadAllDir")->trigger();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        if (LibraryCount() == 0) {  // emptied by the way before
            // Two markers are the fewest that let row 1 be selected below.
            test::SavedMarker("Lex numbers", "Parsing\\Lexer\\", "/src/lex.c");
            test::SavedMarker("Parse tree", "Parsing\\", "/src/parse.c");
        }
        TMain main;
        main.show();
        // An empty key searches the whole library, filling the list afresh each round.
        main.FindPage->edtSearchKey->clear();
        main.FindPage->btnSearch->click();
        ASSERT_GT(main.lvPasFiles()->RowCount(), 1);
        main.lvPasFiles()->SelectRow(1);
        const QList<QAction*> commands = {main.Action("actLvCodeInfoRename"), main.Action("actAddToBookMarkList"),
                                          main.Action("actLvCodeInfoDelete"), main.Action("actLvCodeInfoProperties")};
        for (QAction* a : commands) ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        way.run(main);
        // Lets queued updates from the command settle before the selection and action states are
        // checked.
        QApplication::processEvents();
        EXPECT_EQ(main.lvPasFiles()->SelectedRow(), -1);
        for (QAction* a : commands) EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        // Nothing happens without a row: the library keeps its markers.
        const int before = LibraryCount();
        // '.' is the list's remove key (see the key test below); with no row it must not remove
        // anything.
        QTest::keyClick(main.lvPasFiles(), Qt::Key_Period);
        EXPECT_EQ(LibraryCount(), before);
    }
}

// Rows are all as tall as the favourite picture needs, whether the first row
// is a favourite or not.
TEST_F(BrowseTest, EveryRowFitsTheFavouritePicture) {
    struct Order {
        const char* name;
        bool firstIsFavourite;
    };
    // firstIsFavourite picks which rows get the '-' prefix: (i % 2 == 0) == true marks rows 0 and
    // 2, false marks rows 1 and 3, so row 0 is plain in one round and a favourite in the other.
    for (const Order order : {Order{"plain row first", false}, Order{"favourite first", true}}) {
        SCOPED_TRACE(order.name);
        TMain main;
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        TMarkerListModel* model = main.lvPasFiles()->Model();
        model->Clear();
        for (int i = 0; i < 4; ++i) {
            // Markers with an empty id are only added to the model, not saved, so the library's
            // contents play no part here.
            auto m = std::make_unique<TCodeInfoObj>("", &LibraryFactory());
            m->Title = "Row " + std::to_string(i);
            m->OwnerFile = "/src/a.c";
            if ((i % 2 == 0) == order.firstIsFavourite) m->TitlePrefix = "-";
            model->AddMarker(std::move(m));
        }
        QApplication::processEvents();
        const int picture = main.lvPasFiles()->iconSize().height();
        const int height = main.lvPasFiles()->visualRect(model->index(0, 0)).height();
        // Row 0 must be at least the picture height plus 2 pixels, and every other row exactly as
        // tall as row 0.
        EXPECT_GE(height, picture + 2);
        for (int row = 1; row < model->Count(); ++row)
            EXPECT_EQ(main.lvPasFiles()->visualRect(model->index(row, 0)).height(), height) << row;
        test::Shot(&main,
                   QStringLiteral("main_list_rows_%1").arg(order.firstIsFavourite ? "favourite_first" : "plain_first"));
    }
}

// Ctrl+J with an earlier key in the box: the next key typed replaces it.
TEST_F(BrowseTest, FindKeySelectsTheOldKeyWhole) {
    TMain main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    main.FindPage->edtSearchKey->setText(QStringLiteral("Parse"));
    // The cursor sits inside the old key; if Ctrl+J only moved the focus, typing would insert at
    // position 2 instead of replacing the whole key.
    main.FindPage->edtSearchKey->setCursorPosition(2);
    // The focus starts in the list, so the shortcut itself must move it to the key box.
    main.lvPasFiles()->setFocus();
    QTest::keyClick(&main, Qt::Key_J, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), main.FindPage->edtSearchKey);
    test::TypeToFocus(QStringLiteral("Lex"));
    EXPECT_EQ(main.FindPage->edtSearchKey->text(), QStringLiteral("Lex"));
    test::PressToFocus(Qt::Key_Return);
    EXPECT_EQ(Titles(main.lvPasFiles()), QStringList({"Lex numbers", "Lex words"}));
}

TEST_F(BrowseTest, AMarkerThatCannotBeOpenedIsRemovedOnYes) {
    // The editor pages cannot open it (the file is not there): the question.
    TMain main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    SelectNodeByPath(main.tvDirTree(), QStringLiteral("/src/parse.c"), true, kFilePathRules);
    TMarkerListView* list = main.lvPasFiles();
    ASSERT_EQ(list->RowCount(), 2);
    // Before the click no row is selected, so the row commands are off.
    EXPECT_FALSE(main.Action("actLvCodeInfoDelete")->isEnabled());
    const QPoint row0 = list->visualRect(list->Model()->index(0, 0)).center();

    // The click tries to open the marker's file, which is not on disk, and raises the question
    // answered here with No.
    auto no = test::AnswerNextBox(QMessageBox::No);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row0);
    ASSERT_TRUE(no->Shown);
    EXPECT_EQ(no->Title, QStringLiteral("Information"));
    // It names what Yes removes, and Enter does not remove it.
    const TCodeInfoObj* first = list->Model()->Marker(0);
    EXPECT_EQ(no->Text, QStringLiteral("The marker \"%1\" cannot be found in %2.\nRemove it from the markers library?")
                            .arg(QString::fromStdString(first->Title), QString::fromStdString(first->OwnerFile)));
    EXPECT_EQ(no->Default, QMessageBox::No);
    EXPECT_EQ(no->Icon, QMessageBox::Warning);
    // No keeps the row and the library record, and the click has still selected the row, turning
    // the commands on.
    EXPECT_EQ(list->RowCount(), 2);
    EXPECT_EQ(LibraryCount(), 5);
    for (QAction* a : {main.Action("actLvCodeInfoDelete"), main.Action("actLvCodeInfoRename"),
                       main.Action("actLvCodeInfoProperties"), main.Action("actAddToBookMarkList")})
        EXPECT_TRUE(a->isEnabled());

    auto yes = test::AnswerNextBox(QMessageBox::Yes, QStringLiteral("browse_marker_not_found"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row0);
    ASSERT_TRUE(yes->Shown);
    // Yes removes 'Parse tree', the marker of row 0, from the library and the list.
    EXPECT_EQ(Titles(list), QStringList({"Untyped"}));
    EXPECT_EQ(LibraryCount(), 4);
    EXPECT_EQ(main.StatusPanelText(0), QStringLiteral("[Count]1"));
}

TEST_F(BrowseTest, ListKeysRunTheRowCommandsAndRowsFollowTheLibrary) {
    TMain main;
    main.show();
    // A lowercase key still finds both 'Lex' markers.
    main.MarkerList->SearchMarkers(QStringLiteral("lex"), QString(), false);
    TMarkerListView* list = main.lvPasFiles();
    ASSERT_EQ(Titles(list), QStringList({"Lex numbers", "Lex words"}));
    QSignalSpy removes(main.Action("actLvCodeInfoDelete"), &QAction::triggered);
    QSignalSpy renames(main.Action("actLvCodeInfoRename"), &QAction::triggered);
    QTest::keyClick(list, Qt::Key_Period);
    EXPECT_EQ(removes.count(), 0);  // no row selected
    list->SelectRow(1);
    // Delete is not the remove key: only '.' triggers the remove action.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(removes.count(), 0);
    test::OnNextModal([](QWidget* w) {  // the removal question: Cancel
        if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
    });
    // '.' triggers remove once; the question is cancelled, so nothing leaves the library.
    QTest::keyClick(list, Qt::Key_Period);
    EXPECT_EQ(removes.count(), 1);
    // Likewise F2 does not rename, while Q does.
    QTest::keyClick(list, Qt::Key_F2);
    EXPECT_EQ(renames.count(), 0);
    QTest::keyClick(list, Qt::Key_Q);
    EXPECT_EQ(renames.count(), 1);

    // The favourite shows its picture.
    EXPECT_FALSE(list->Model()->data(list->Model()->index(0, 0), Qt::DecorationRole).isValid());
    EXPECT_TRUE(list->Model()->data(list->Model()->index(1, 0), Qt::DecorationRole).isValid());

    // Rows follow the library; a marker gone from it leaves the list.
    TCodeInfoObj* words = list->Model()->Marker(1);
    // A second object loaded by the same Id changes and saves the title in the library, and marker
    // 0 is deleted there, neither through the list.
    TCodeInfoObj changed(words->Id, &LibraryFactory());
    changed.Title = "Lex all words";
    changed.MarkModified();
    changed.Save();
    TCodeInfoObj(list->Model()->Marker(0)->Id, &LibraryFactory()).Delete();
    // The refresh re-reads each row: the renamed row shows its new title, the deleted one goes,
    // and the selection made on row 1 stays with that marker, now row 0.
    main.RefreshMarkerListItems();
    EXPECT_EQ(Titles(list), QStringList({"Lex all words"}));
    EXPECT_EQ(list->SelectedMarker(), list->Model()->Marker(0));

    // Rows of one file go, letter case counting; a new marker adds one row.
    auto fresh = std::make_unique<TCodeInfoObj>();
    fresh->Title = "New one";
    fresh->OwnerFile = "/src/LEX.c";
    // The new marker is only added as a row, not saved; its owner path differs from /src/lex.c in
    // letter case.
    main.MarkerList->AddMarkerRow(std::move(fresh));
    EXPECT_EQ(main.StatusPanelText(0), QStringLiteral("[Count]2"));
    // Removal compares paths case-sensitively, so 'Lex all words' goes and 'New one' under
    // /src/LEX.c stays.
    main.RemoveListRowsOfFile("/src/lex.c");
    EXPECT_EQ(Titles(list), QStringList({"New one"}));
    EXPECT_EQ(main.StatusPanelText(0), QStringLiteral("[Count]1"));

    // The popup, in its order.
    list->SelectRow(0);
    main.MarkerList->pmCodeInfo->popup(list->mapToGlobal(QPoint(40, 40)));
    QStringList items;
    // Separators are written as '|' so the whole order, including them, is compared.
    for (QAction* a : main.MarkerList->pmCodeInfo->actions()) items << (a->isSeparator() ? "|" : a->text());
    EXPECT_EQ(items, QStringList({"&Rename", "Add to Favorites", "&Remove", "|", "&Properties...", "|",
                                  "Open in External Editor"}));
    test::Shot(main.MarkerList->pmCodeInfo, QStringLiteral("browse_popup_marker_list"));
    CloseMenus();
}

TEST_F(BrowseTest, FileTreeFiltersShowTheLibrarysChoiceKeepExpansionAndFollowReadStates) {
    TMain main;
    QTreeView* tree = main.tvDirTree();
    // The checks below look at whether expanded folders stay expanded, so every node is expanded
    // first.
    tree->expandAll();
    EXPECT_EQ(test::FileTreeNodes(tree), QStringList({"/lib", "/lib/more.c", "/src", "/src/lex.c", "/src/parse.c"}));
    auto expanded = [&](const char* path) {
        return tree->isExpanded(FindNodeByPath(tree, QString::fromLatin1(path), kFilePathRules));
    };
    EXPECT_TRUE(expanded("/src"));

    // The unread filter hides lex.c, the only read file.
    main.Action("ActOnlyShowNotReadedFiles")->trigger();
    EXPECT_EQ(test::FileTreeNodes(tree), QStringList({"/lib", "/lib/more.c", "/src", "/src/parse.c"}));
    EXPECT_TRUE(expanded("/src"));
    EXPECT_TRUE(main.Action("ActOnlyShowNotReadedFiles")->isChecked());

    // A read marker set meanwhile: the file stays, with its new state.
    SetFileReadFlag("/src/parse.c", true);
    // Both the library record and the tree node are told; the node's UserRole then holds
    // fndReadFile.
    main.SetFileNodeReadState("/src/parse.c", true);
    const QModelIndex parse = FindNodeByPath(tree, QStringLiteral("/src/parse.c"), kFilePathRules);
    ASSERT_TRUE(parse.isValid());
    EXPECT_EQ(parse.data(Qt::UserRole).toInt(), fndReadFile);

    // Unread -> read: the folders stay expanded.
    main.Action("ActOnlyShowReadedFiles")->trigger();
    EXPECT_EQ(test::FileTreeNodes(tree), QStringList({"/src", "/src/lex.c", "/src/parse.c"}));
    EXPECT_TRUE(expanded("/src"));
    main.Action("ActShowAllFiles")->trigger();
    EXPECT_EQ(test::FileTreeNodes(tree).size(), 5);
    EXPECT_TRUE(expanded("/src"));
    EXPECT_TRUE(expanded("/lib"));
    // Once more.c is read as well, the read filter shows all five nodes.
    SetFileReadFlag("/lib/more.c", true);
    main.SetFileNodeReadState("/lib/more.c", true);
    main.Action("ActOnlyShowReadedFiles")->trigger();
    EXPECT_EQ(test::FileTreeNodes(tree), QStringList({"/lib", "/lib/more.c", "/src", "/src/lex.c", "/src/parse.c"}));
    main.SetFileNodeReadState("/no/such.c", true);  // nothing to change
}

// The folders' and the library's reading progress follow the read marker
// command at once: in the tree and in the status bar.
TEST_F(BrowseTest, ReadingProgressFollowsTheReadMarkerInTheTreeAndTheStatusBar) {
    // a.c is written to disk so it can be opened in a page; b.c exists only as a read file record.
    // With the fixture's three files that makes five files, two of them read: 2 of 5 is 40%.
    const std::string file = Home.File("a.c");
    test::WriteBytes(file, "int a;\n");
    AddFileRecord(file, false);
    AddFileRecord(Home.File("b.c"), true);
    TMain main;
    // Folder counting is finished explicitly before any count is read.
    main.FileTree->Model()->FinishCounting();
    auto* status = main.findChild<QLabel*>(QStringLiteral("statProgress"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("Read 2 of 5 files (40%)"));
    const QString folder = QString::fromStdString(Home.Dir.Path().string());
    // Reads the home folder node's read and total file counts as 'read/total'; a.c unread and b.c
    // read give 1/2.
    auto progress = [&] {
        const QModelIndex node = FindNodeByPath(main.tvDirTree(), folder, kFilePathRules);
        return node.data(TFileTreeModel::ReadFilesRole).toString() + "/" +
               node.data(TFileTreeModel::FilesRole).toString();
    };
    main.FileTree->Model()->FinishCounting();
    EXPECT_EQ(progress(), QStringLiteral("1/2"));
    ASSERT_TRUE(main.OpenFileInPage(file));
    // The command marks the open file read: the folder goes to 2/2 and the status to 3 of 5 (60%);
    // a second trigger clears it, back to 1/2 and 40%.
    main.Action("actInsertReadHead")->trigger();
    EXPECT_EQ(progress(), QStringLiteral("2/2"));
    EXPECT_EQ(status->text(), QStringLiteral("Read 3 of 5 files (60%)"));
    main.Action("actInsertReadHead")->trigger();
    EXPECT_EQ(progress(), QStringLiteral("1/2"));
    EXPECT_EQ(status->text(), QStringLiteral("Read 2 of 5 files (40%)"));
}

TEST_F(BrowseTest, FileTreeNodeCommandsActOnTheRightClickedNode) {
    std::vector<QUrl> opened;
    // The shell-open handler is replaced to record URLs instead of opening them; the previous one
    // is put back after the window is gone.
    const TShellOpenHandler previous = SetShellOpenHandler([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    {
        TMain main;
        main.resize(900, 600);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        test::Named<QTabWidget>(main, "pgc")->setCurrentIndex(1);
        QTreeView* tree = main.tvDirTree();
        tree->expandAll();
        QApplication::processEvents();

        const QModelIndex lex = FindNodeByPath(tree, QStringLiteral("/src/lex.c"), kFilePathRules);
        RightClick(tree, tree->visualRect(lex).center());
        // The right-click makes the node current and lists its markers before the menu shows.
        EXPECT_EQ(tree->currentIndex(), lex);
        EXPECT_EQ(Titles(main.lvPasFiles()), QStringList({"Lex numbers", "Lex words"}));
        EXPECT_TRUE(main.FileTree->PMFileTree->isVisible());
        test::Shot(main.FileTree->PMFileTree, QStringLiteral("browse_popup_file_tree"));
        CloseMenus();
        main.Action("ActCopyPathToClip")->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("/src/lex.c"));
        // On a file, Browse opens its folder with a trailing slash and Execute opens the file
        // itself.
        main.Action("ActBrowseDir")->trigger();
        main.Action("ActExcuteFile")->trigger();

        const QModelIndex lib = FindNodeByPath(tree, QStringLiteral("/lib"), kFilePathRules);
        RightClick(tree, tree->visualRect(lib).center());
        CloseMenus();
        // On the folder /lib, Browse opens the path as it stands, without a trailing slash: three
        // URLs in all.
        main.Action("ActBrowseDir")->trigger();
        ASSERT_EQ(opened.size(), 3u);
        EXPECT_EQ(opened[0], QUrl::fromLocalFile(QStringLiteral("/src/")));
        EXPECT_EQ(opened[1], QUrl::fromLocalFile(QStringLiteral("/src/lex.c")));
        EXPECT_EQ(opened[2], QUrl::fromLocalFile(QStringLiteral("/lib")));

        // Empty space: no node, the three commands off.
        RightClick(tree, EmptySpace(tree));
        CloseMenus();
        EXPECT_FALSE(tree->currentIndex().isValid());
        EXPECT_TRUE(tree->selectionModel()->selectedIndexes().isEmpty());
        for (QAction* a : {main.Action("ActCopyPathToClip"), main.Action("ActBrowseDir"), main.Action("ActExcuteFile")})
            EXPECT_FALSE(a->isEnabled());
        // The menu's full order, separators written as '|'.
        QStringList items;
        for (QAction* a : main.FileTree->PMFileTree->actions()) items << (a->isSeparator() ? "|" : a->text());
        EXPECT_EQ(items, QStringList({"Expand All", "Collapse All", "|", "Add &Files...", "Add &Directory...", "|",
                                      "Show &All Files", "Only Files &Readed", "Only Files &Not Readed", "|",
                                      "&Copy path to clipboard", "&Browse the Directory", "&Execute File",
                                      "Open in External Editor"}));
        test::Shot(&main, QStringLiteral("browse_dir_page"));
    }
    SetShellOpenHandler(previous);
}

TEST_F(BrowseTest, NewTypeAndRemoveTypeWithTheirQuestions) {
    // A custom type saved before the window opens; the removal below shows that it outlives its
    // node.
    AddCustomType("Parsing\\Lexer\\");
    TMain main;
    main.resize(900, 600);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QTreeWidget* tree = main.tvType();
    tree->expandAll();
    QApplication::processEvents();

    // New Type on empty space: a new top-level path, kept in the custom list.
    RightClick(tree, EmptySpace(tree));
    EXPECT_TRUE(main.TypeTree->pmTypeTree->isVisible());
    // With no node under the click, Rename is off.
    EXPECT_FALSE(main.Action("actRename")->isEnabled());
    CloseMenus();
    AnswerNextInput(QStringLiteral("A\\B"), QStringLiteral("browse_new_type_input"));
    main.Action("actAddType")->trigger();
    // The answer A\B becomes a top-level path, and the custom list stores it with a trailing
    // backslash.
    EXPECT_NE(FindNodeByPath(tree, QStringLiteral("A\\B")), nullptr);
    EXPECT_THAT(LoadCustomTypes(), ::testing::Contains("A\\B\\"));

    // Under Parsing, 'lexer' exists already (letter case aside).
    QTreeWidgetItem* parsing = FindNodeByPath(tree, QStringLiteral("Parsing"));
    RightClick(tree, tree->visualItemRect(parsing).center());
    test::Shot(main.TypeTree->pmTypeTree, QStringLiteral("browse_popup_type_tree"));
    CloseMenus();
    // 'lexer' differs from the existing Lexer child only in letter case and is still refused as
    // the same node.
    AnswerNextInput(QStringLiteral("lexer"));
    auto same = AnswerBox(QMessageBox::Ok, QStringLiteral("same node"));
    main.Action("actAddType")->trigger();
    QTest::qWait(200);
    ASSERT_TRUE(same->Shown);
    EXPECT_EQ(same->Text, QStringLiteral("The same node allready exist!"));

    // "." after a press on empty space: Remove is off, nothing happens.
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, EmptySpace(tree));
    QTest::keyClick(tree, Qt::Key_Period);
    EXPECT_EQ(LibraryCount(), 5);

    // Remove Parsing: No keeps all; Yes drops the markers below it from the
    // library, the custom entry of a subtype stays.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(parsing).center());
    auto no = AnswerBox(QMessageBox::No, QStringLiteral("Remove the type"));
    QTest::keyClick(tree, Qt::Key_Period);
    ASSERT_TRUE(no->Shown);
    EXPECT_EQ(no->Title, QStringLiteral("Confirm"));
    EXPECT_TRUE(no->Text.startsWith(QStringLiteral("Remove the type Parsing\\ and its markers")))
        << no->Text.toStdString();
    EXPECT_EQ(no->Default, QMessageBox::No);
    EXPECT_EQ(LibraryCount(), 5);
    auto yes =
        AnswerBox(QMessageBox::Yes, QStringLiteral("Remove the type"), QStringLiteral("browse_remove_type_question"));
    // Asked again through the action and answered Yes, the three markers under Parsing (Lex
    // numbers, Lex words, Parse tree) leave the library: 5 - 3 = 2.
    main.Action("actDeleteType")->trigger();
    ASSERT_TRUE(yes->Shown);
    EXPECT_EQ(LibraryCount(), 2);
    EXPECT_EQ(FindNodeByPath(tree, QStringLiteral("Parsing")), nullptr);
    EXPECT_THAT(LoadCustomTypes(), ::testing::Contains("Parsing\\Lexer\\"));
}

// The list shows each marker's line; a click on a column's caption sorts
// the list by that column.
TEST_F(BrowseTest, TheListShowsLinesAndSortsByACaptionClick) {
    TMain main;
    main.resize(1000, 700);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    TMarkerListView* list = main.lvPasFiles();
    TMarkerListModel* model = list->Model();
    // The list is cleared and filled with three unsaved markers whose titles and lines are out of
    // order.
    model->Clear();
    for (auto [title, line] : {std::pair{"Zeta", 4}, std::pair{"alpha", 12}, std::pair{"Mid", 30}}) {
        auto m = std::make_unique<TCodeInfoObj>("", &LibraryFactory());
        m->Title = title;
        m->OwnerFile = "/src/order.c";
        m->LineHint = line;
        model->AddMarker(std::move(m));
    }
    EXPECT_EQ(model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Line"));
    EXPECT_EQ(model->data(model->index(1, 2), Qt::DisplayRole).toString(), QStringLiteral("12"));
    QApplication::processEvents();
    test::Shot(&main, QStringLiteral("main_marker_list_lines"));

    QHeaderView* header = list->header();
    // Clicks 5 pixels into a column's caption, halfway down the header.
    auto clickCaption = [header](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    // The first click on the title column sorts ascending, ignoring letter case ('alpha' before
    // 'Mid'); the second click reverses it.
    clickCaption(0);
    EXPECT_EQ(Titles(list), QStringList({"alpha", "Mid", "Zeta"}));
    clickCaption(0);
    EXPECT_EQ(Titles(list), QStringList({"Zeta", "Mid", "alpha"}));
    // The Line column sorts by number: 4, 12, 30.
    clickCaption(2);
    EXPECT_EQ(Titles(list), QStringList({"Zeta", "alpha", "Mid"}));
}

// A file's list shows where each marker stands in the file on disk and
// comes in the order of the lines, whatever order the library stored them in.
TEST_F(BrowseTest, AFilesListShowsItsLinesInTheirOrder) {
    test::SetFileTypes(Settings(), {{"C", "*.c|/*|*/|True"}});
    const std::string file = Home.File("order.c");
    test::WriteBytes(file,
                     "int a;\n"
                     "/*<-M-><-C->First</-C-><-T->T\\</-T-><-H-></-H-></-M->*/\n"
                     "int b;\n"
                     "int c;\n"
                     "/*<-M-><-C->Second</-C-><-T->T\\</-T-><-H-></-H-></-M->*/\n");
    // The library stores Second before First; the list still follows the line order.
    test::SavedMarker("Second", "T\\", file);
    test::SavedMarker("First", "T\\", file);
    AddFileRecord(file, false);
    TMain main;
    SelectNodeByPath(main.tvDirTree(), QString::fromStdString(file), true, kFilePathRules);
    TMarkerListView* list = main.lvPasFiles();
    ASSERT_EQ(Titles(list), QStringList({"First", "Second"}));
    // The Line column shows each marker's line in the file: 2 and 5.
    EXPECT_EQ(list->Model()->data(list->Model()->index(0, 2), Qt::DisplayRole).toString(), QStringLiteral("2"));
    EXPECT_EQ(list->Model()->data(list->Model()->index(1, 2), Qt::DisplayRole).toString(), QStringLiteral("5"));
}

// A renamed type leaves no stale name behind: the Find page offers the new
// one, its filter and a list found by the type follow it, the count says
// which type it counts, and a new marker is offered the new path.
TEST_F(BrowseTest, ARenamedTypeLeavesNoStaleNameInTheFindPageOrTheNewMarkerOffer) {
    test::SetFileTypes(Settings(), {{"C", "*.c|/*|*/|True"}});
    const std::string file = Home.File("lex.c");
    test::WriteBytes(file, "/*<-M-><-C->Scan</-C-><-T->Tools\\Lexer\\</-T-><-H-></-H-></-M->*/\nint x;\n");
    test::SavedMarker("Scan", "Tools\\Lexer\\", file);
    // The remembered type path for C files, which the new-marker offer reads back at the end; the
    // rename must update it.
    Settings().WriteString("LastTypePath", "C", "Tools\\Lexer\\");
    TMain main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // Settling always succeeds, so open pages never hold the rename back.
    main.TypeTree->SettlePages = [](const std::vector<std::string>&) { return true; };
    TTreeComboBox* types = main.FindPage->CbbCodeTypePath;
    // Lists every path the Find page's type box offers, joined by backslashes without a trailing
    // one, by walking its model from the root.
    auto offered = [types] {
        QStringList paths;
        std::function<void(const QStandardItem*, const QString&)> walk = [&](const QStandardItem* item,
                                                                             const QString& above) {
            for (int i = 0; i < item->rowCount(); ++i) {
                const QString path = above + item->child(i)->text();
                paths << path;
                walk(item->child(i), path + QLatin1Char('\\'));
            }
        };
        walk(types->Model()->invisibleRootItem(), QString());
        return paths;
    };
    ASSERT_TRUE(offered().contains(QStringLiteral("Tools\\Lexer")));
    types->SetText(QStringLiteral("Tools\\Lexer"));
    main.FindPage->edtSearchKey->setText(QStringLiteral("Scan"));
    main.FindPage->btnSearch->click();
    ASSERT_EQ(Titles(main.lvPasFiles()), QStringList({"Scan"}));
    EXPECT_EQ(main.StatusPanelText(0), QStringLiteral("[Count]1  [Type]Tools\\Lexer"));

    auto yes = AnswerBox(QMessageBox::Yes, QStringLiteral("The type has changed"));
    // Calls the in-place edit handler directly, renaming Lexer to Scanner; the question is
    // answered Yes.
    main.TypeTree->tvTypeEdited(FindNodeByPath(main.tvType(), QStringLiteral("Tools\\Lexer")),
                                QStringLiteral("Scanner"));
    ASSERT_TRUE(yes->Shown);
    EXPECT_TRUE(offered().contains(QStringLiteral("Tools\\Scanner")));
    EXPECT_FALSE(offered().contains(QStringLiteral("Tools\\Lexer"))) << offered().join(u' ').toStdString();
    EXPECT_EQ(types->Text(), QStringLiteral("Tools\\Scanner"));
    EXPECT_EQ(main.StatusPanelText(0), QStringLiteral("[Count]1  [Type]Tools\\Scanner"));
    main.FindPage->btnSearch->click();
    EXPECT_EQ(Titles(main.lvPasFiles()), QStringList({"Scan"}));
    EXPECT_EQ(main.StatusPanelText(0), QStringLiteral("[Count]1  [Type]Tools\\Scanner"));
    // The offer for a new marker in the C file follows the rename.
    EXPECT_EQ(OfferedTypePath(file), "Tools\\Scanner\\");
    QApplication::processEvents();  // the status bar laid out for the longer text
    auto* count = main.findChild<QLabel*>(QStringLiteral("statPanel0"));
    ASSERT_NE(count, nullptr);
    // The count panel is at least as wide as its longer text asks.
    EXPECT_GE(count->width(), count->sizeHint().width());
    test::Shot(&main, QStringLiteral("main_count_with_type_filter"));
}

TEST_F(BrowseTest, RenameAsksThenRewritesLibraryAndFilesOrNothingOnCancel) {
    test::SetFileTypes(Settings(), {{"C", "*.c|/*|*/|True"}});
    const std::string file = Home.File("net.c");
    test::WriteBytes(file, "/*<-M-><-C->Open</-C-><-T->Net\\Io\\</-T-><-H-></-H-></-M->*/\nint x;\n");
    test::SavedMarker("Open", "Net\\Io\\", file);
    // Reads back from the library the type path of the marker titled Open, through a filter on the
    // stored records.
    auto OpenType = [] {
        return LoadList(TCodeInfoObj::ClassRef, "代码名称='Open'")->ItemAs<TCodeInfoObj>(0)->TypePath;
    };
    TMain main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QTreeWidget* tree = main.tvType();
    QTreeWidgetItem* io = FindNodeByPath(tree, QStringLiteral("Net\\Io"));
    ASSERT_NE(io, nullptr);
    tree->setCurrentItem(io);
    ASSERT_EQ(Titles(main.lvPasFiles()), QStringList({"Open"}));

    // The pages of the file cannot be settled: nothing changes.
    std::vector<std::string> asked;
    // Settling fails: the handler records the files it was asked about and refuses.
    main.TypeTree->SettlePages = [&](const std::vector<std::string>& files) {
        asked = files;
        return false;
    };
    auto yes = AnswerBox(QMessageBox::Yes, QStringLiteral("The type has changed"),
                         QStringLiteral("browse_type_rename_question"));
    main.TypeTree->tvTypeEdited(io, QStringLiteral("Wire"));
    ASSERT_TRUE(yes->Shown);
    EXPECT_EQ(yes->Text, QStringLiteral("The type has changed,update with the markers library and files?"));
    // Only the one file holding a marker of the type is asked about; the node, the library record
    // and the file all keep Net\Io\.
    EXPECT_EQ(asked, std::vector<std::string>({file}));
    EXPECT_EQ(io->text(0), QStringLiteral("Io"));
    EXPECT_EQ(OpenType(), "Net\\Io\\");
    EXPECT_NE(test::ReadBytes(file).find("Net\\Io\\"), std::string::npos);

    // Settled: the in-place edit renames library, file and list rows.
    main.TypeTree->SettlePages = [](const std::vector<std::string>&) { return true; };
    EXPECT_TRUE(main.Action("actRename")->isEnabled());
    EXPECT_EQ(main.TypeTree->TargetNode(), io);
    // The action opens the tree's in-place editor on the target node, found below as a QLineEdit
    // child.
    main.Action("actRename")->trigger();
    QApplication::processEvents();
    auto* editor = tree->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Wire"));
    test::Shot(tree, QStringLiteral("browse_type_rename_edit"));
    auto yes2 = AnswerBox(QMessageBox::Yes, QStringLiteral("The type has changed"));
    auto notFound = AnswerBox(QMessageBox::No, QStringLiteral("cannot be found"));  // the pages stand-in opens nothing
    QTest::keyClick(editor, Qt::Key_Return);
    // Waits long enough for the 20 ms answer timers to find boxes raised after the key press.
    QTest::qWait(300);
    ASSERT_TRUE(yes2->Shown);
    EXPECT_EQ(io->text(0), QStringLiteral("Wire"));
    EXPECT_EQ(OpenType(), "Net\\Wire\\");
    // The file is rewritten with only the type path in the marker comment changed.
    EXPECT_EQ(test::ReadBytes(file), "/*<-M-><-C->Open</-C-><-T->Net\\Wire\\</-T-><-H-></-H-></-M->*/\nint x;\n");
    ASSERT_EQ(main.lvPasFiles()->RowCount(), 1);
    EXPECT_EQ(main.lvPasFiles()->Model()->Marker(0)->TypePath, "Net\\Wire\\");

    // Texts that are no single segment change nothing.
    for (const QString& text : {QStringLiteral("a\\b"), QStringLiteral("two\nlines"), QString()}) {
        // A backslash, a line break or an empty text leaves the node as it is.
        main.TypeTree->tvTypeEdited(io, text);
        EXPECT_EQ(io->text(0), QStringLiteral("Wire"));
    }
    // The same rule holds for a new type: no custom type is saved.
    AnswerNextInput(QStringLiteral("two\nlines"));
    main.Action("actAddType")->trigger();
    EXPECT_TRUE(LoadCustomTypes().empty());

    // A name that exists beside it: the message, and the node keeps its name.
    AddNodePath(tree, QStringLiteral("Net\\Other\\"));
    auto same = AnswerBox(QMessageBox::Ok, QStringLiteral("same node"));
    main.TypeTree->tvTypeEdited(io, QStringLiteral("other"));
    ASSERT_TRUE(same->Shown);
    EXPECT_EQ(io->text(0), QStringLiteral("Wire"));
}

TEST_F(BrowseTest, RenameAnsweredNoComesBackAfterARestart) {
    {
        TMain main;
        QTreeWidgetItem* lexer = FindNodeByPath(main.tvType(), QStringLiteral("Parsing\\Lexer"));
        auto no = AnswerBox(QMessageBox::No, QStringLiteral("The type has changed"));
        // No keeps the new name in this window only; the library is not updated.
        main.TypeTree->tvTypeEdited(lexer, QStringLiteral("Scanner"));
        ASSERT_TRUE(no->Shown);
        EXPECT_EQ(lexer->text(0), QStringLiteral("Scanner"));
    }
    TMain main;
    // The restarted tree is built again from the library, so Lexer is back and Scanner is gone.
    EXPECT_NE(FindNodeByPath(main.tvType(), QStringLiteral("Parsing\\Lexer")), nullptr);
    EXPECT_EQ(FindNodeByPath(main.tvType(), QStringLiteral("Parsing\\Scanner")), nullptr);
}

TEST_F(BrowseTest, RebuildTreesAddsNewTypesKeepsOldNodesAndHonoursTheFilter) {
    TMain main;
    // The unread filter is on before the library changes, so the rebuild must honour it.
    main.Action("ActOnlyShowNotReadedFiles")->trigger();
    test::SavedMarker("Later", "Late\\Type\\", "/late/x.c");
    AddFileRecord("/late/x.c", false);
    AddFileRecord("/late/read.c", true);
    // 'parse again' is deleted from the library, leaving Other\Misc without markers.
    TCodeInfoObj(LoadList(TCodeInfoObj::ClassRef, "代码名称='parse again'")->Item(0)->Id, &LibraryFactory()).Delete();
    main.RebuildTrees();
    EXPECT_NE(FindNodeByPath(main.tvType(), QStringLiteral("Late\\Type")), nullptr);
    EXPECT_NE(FindNodeByPath(main.tvType(), QStringLiteral("Other\\Misc")), nullptr);  // stays until a restart
    // The Find page's type box, unlike the tree, gains Late and drops Other.
    EXPECT_NE(FindComboChildNode(main.FindPage->CbbCodeTypePath->Model(), nullptr, QStringLiteral("Late")), nullptr);
    EXPECT_EQ(FindComboChildNode(main.FindPage->CbbCodeTypePath->Model(), nullptr, QStringLiteral("Other")), nullptr);
    EXPECT_TRUE(FindNodeByPath(main.tvDirTree(), QStringLiteral("/late/x.c"), kFilePathRules).isValid());
    // read.c is read and hidden by the active unread filter, while x.c shows.
    EXPECT_FALSE(FindNodeByPath(main.tvDirTree(), QStringLiteral("/late/read.c"), kFilePathRules).isValid());
}

TEST_F(BrowseTest, ValuesWithLineBreaksReadBackAndTheExitGoesOn) {
    {
        TMain main;
        main.FindPage->edtSearchKey->setText(QStringLiteral("two\nlines"));
        main.FindPage->CbbCodeTypePath->SetText(QStringLiteral("A\r\nB"));
        // Closing the window saves the key, the type box text and the current page.
        test::Named<QTabWidget>(main, "pgc")->setCurrentIndex(2);
    }
    EXPECT_EQ(Settings().ReadString("MainForm", "LastPageIndex", "<none>"), "2");
    TMain again;
    EXPECT_EQ(again.FindPage->edtSearchKey->text(), QStringLiteral("two\nlines"));
}

TEST_F(BrowseTest, LongNamesShowWholeAndEveryPageLooksRight) {
    const std::string longFile =
        "/home/user/projects/a-rather-long-folder-name/with/several/levels/and_a_very_long_file_name_indeed.c";
    test::SavedMarker("A marker title long enough to need far more room than the list's first column gives it",
                      "Parsing\\Lexer\\Words\\", longFile);
    test::SavedMarker("Deep", "Parsing\\Lexer\\A type name that is much wider than the left panel\\", longFile);
    AddFileRecord(longFile, false);
    TMain main;
    main.resize(1000, 640);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    main.tvType()->expandAll();
    main.tvDirTree()->expandAll();
    SelectNodeByPath(main.tvType(), QStringLiteral("Parsing\\Lexer\\Words\\"), true);
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(main.lvPasFiles()->RowCount(), 2);

    // The list's columns and the trees take their longest texts; nothing is
    // cut, the views scroll sideways.
    TMarkerListView* list = main.lvPasFiles();
    // Each column must be at least as wide as the widest text it holds, measured with the list's
    // font.
    const QFontMetrics fm(list->font());
    for (int row = 0; row < list->RowCount(); ++row) {
        const TCodeInfoObj* m = list->Model()->Marker(row);
        EXPECT_GE(list->columnWidth(0), fm.horizontalAdvance(QString::fromStdString(m->Title)));
        EXPECT_GE(list->columnWidth(1), fm.horizontalAdvance(QString::fromStdString(m->OwnerFile)));
    }
    QTreeWidgetItem* deep = FindNodeByPath(
        main.tvType(), QStringLiteral("Parsing\\Lexer\\A type name that is much wider than the left panel"));
    ASSERT_NE(deep, nullptr);
    // The type column reaches the right edge of the deep node, within 2 pixels, and the tree
    // scrolls sideways to show it.
    EXPECT_GE(main.tvType()->columnWidth(0), main.tvType()->visualItemRect(deep).right() - 2);
    EXPECT_TRUE(main.tvType()->horizontalScrollBar()->maximum() > 0);
    test::Shot(&main, QStringLiteral("browse_type_page"));

    test::Named<QTabWidget>(main, "pgc")->setCurrentIndex(1);
    SelectNodeByPath(main.tvDirTree(), QString::fromStdString(longFile), true, kFilePathRules);
    main.FileTree->Model()->FinishCounting();
    QApplication::processEvents();
    test::Shot(&main, QStringLiteral("browse_dir_page_long"));

    test::Named<QTabWidget>(main, "pgc")->setCurrentIndex(2);
    main.FindPage->edtSearchKey->setText(QStringLiteral("a"));
    main.FindPage->btnSearch->click();
    QApplication::processEvents();
    test::Shot(&main, QStringLiteral("browse_find_page"));
    main.FindPage->CbbCodeTypePath->showPopup();
    QApplication::processEvents();
    QWidget* popup = main.FindPage->CbbCodeTypePath->TreeView()->window();
    // The drop-down is at least as wide as the type column inside it, so long type names are not
    // cut.
    EXPECT_GE(popup->width(), main.FindPage->CbbCodeTypePath->TreeView()->columnWidth(0));
    test::Shot(popup, QStringLiteral("browse_popup_type_combo"));
    main.FindPage->CbbCodeTypePath->hidePopup();
}

TEST_F(BrowseTest, RebuildsAndFiltersKeepTheListAndTheChosenNodes) {
    TMain main;
    SelectNodeByPath(main.tvType(), QStringLiteral("Other\\Misc"), true);
    SelectNodeByPath(main.tvDirTree(), QStringLiteral("/src/lex.c"), true, kFilePathRules);
    SelectNodeByPath(main.tvType(), QStringLiteral("Parsing\\Lexer\\Words"), true);
    ASSERT_EQ(Titles(main.lvPasFiles()), QStringList({"Lex words"}));
    // A new marker and a rebuild, then a filter that hides the selected file and one that shows it
    // again.
    test::SavedMarker("Zeta", "Alpha\\Zeta\\", "/src/zeta.c");
    main.RebuildTrees();
    main.Action("ActOnlyShowNotReadedFiles")->trigger();  // the selected file goes
    main.Action("ActShowAllFiles")->trigger();
    // None of these steps replaces the list of the Words type or moves the current type node.
    EXPECT_EQ(Titles(main.lvPasFiles()), QStringList({"Lex words"}));
    EXPECT_EQ(main.MarkerList->LastListStrTitle(), "Parsing\\Lexer\\Words\\");
    EXPECT_EQ(NodePath(main.tvType()->currentItem()), QStringLiteral("Parsing\\Lexer\\Words\\"));
}

// A file's markers leave the list when a filter hides the file; a list of a
// file still shown, or of a type, stays.
TEST_F(BrowseTest, AFilterThatHidesTheListedFileEmptiesTheList) {
    TMain main;
    SelectNodeByPath(main.tvDirTree(), QStringLiteral("/src/parse.c"), true, kFilePathRules);
    ASSERT_EQ(Titles(main.lvPasFiles()), QStringList({"Parse tree", "Untyped"}));
    main.Action("ActOnlyShowNotReadedFiles")->trigger();  // parse.c is unread: it stays
    EXPECT_EQ(Titles(main.lvPasFiles()), QStringList({"Parse tree", "Untyped"}));
    // The read filter hides parse.c, so its list empties and the row commands turn off.
    main.Action("ActOnlyShowReadedFiles")->trigger();
    EXPECT_EQ(Titles(main.lvPasFiles()), QStringList());
    EXPECT_FALSE(main.Action("actLvCodeInfoRename")->isEnabled());
    // Showing the file again does not bring the list back.
    main.Action("ActShowAllFiles")->trigger();
    EXPECT_EQ(Titles(main.lvPasFiles()), QStringList());

    SelectNodeByPath(main.tvType(), QStringLiteral("Parsing\\Lexer\\Words"), true);
    main.Action("ActOnlyShowNotReadedFiles")->trigger();  // hides lex.c, not the type
    EXPECT_EQ(Titles(main.lvPasFiles()), QStringList({"Lex words"}));
}
