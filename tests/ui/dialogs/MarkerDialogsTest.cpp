// The marker editor, the type picker, the favourites window and the file
// marker list, driven as a user would, with their screenshots.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include "UiLibraryFixture.h"
#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"
#include "service/MarkerCommands.h"
#include "ui/dialogs/CodeInfoBookMarkListFrm.h"
#include "ui/dialogs/EditCodeInfoFrm.h"
#include "ui/dialogs/LiuLanFrm.h"
#include "ui/widgets/RecordItem.h"
#include "ui/dialogs/SelectTypeFrm.h"
#include "ui/widgets/TreeUtils.h"

using namespace pinlore;
using namespace pinlore::test;

namespace {

// The tree as text, one line a node, two blanks a level.
QString Dump(QTreeWidget* tree) {
    // Depth first, with children in order, so the text follows the tree as it is drawn.
    QString out;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* n, int depth) {
        out += QString(depth * 2, u' ') + n->text(0) + u'\n';
        for (int i = 0; i < n->childCount(); ++i) walk(n->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), 0);
    return out;
}

// A double click as a mouse gives it: a click, then the double click.
void DoubleClick(QTreeWidget* tree, QTreeWidgetItem* item) {
    // The centre of the item's rectangle in viewport coordinates, which is where a tree view takes
    // its mouse events.
    const QPoint at = tree->visualItemRect(item).center();
    // The single click comes first so the item is current before the double click, as it is with a
    // real mouse.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
}

void PressEnter(QWidget* w, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(w, Qt::Key_Return, modifiers);
}

class MarkerDialogsTest : public UiLibraryTest {
protected:
    void SetUp() override {
        UiLibraryTest::SetUp();
        // Registers test::kBracesType as the file type in the settings, before any test of the
        // fixture runs.
        test::SetFileTypes(Settings(), {test::kBracesType});
    }

    TCodeInfoObj Marker(const std::string& title = "Parse", const std::string& type = "Net\\Socket\\") {
        TCodeInfoObj m;
        m.Title = title;
        m.TypePath = type;
        // A CRLF in the hint, which the editor shows as a plain line break and must store again as
        // CRLF.
        m.Hint = "line one\r\nline two";
        m.OwnerFile = "/src/a.pas";
        return m;
    }
};

TEST_F(MarkerDialogsTest, EditorCopiesTheTextsBackOnOkAndNothingOnCancel) {
    struct Case {
        QString Typed;
        std::string Stored;
    } cases[] = {{"Net\\Socket", "Net\\Socket\\"}, {"Net\\Socket\\", "Net\\Socket\\"}, {" ", " \\"}};
    for (const auto& c : cases) {
        TCodeInfoObj m = Marker();
        // Armed before EditMarker, which blocks in the editor's modal loop until this action
        // clicks OK.
        OnNextModal([&](QWidget* w) {
            auto* editor = qobject_cast<TfrmEditCodeInfo*>(w);
            ASSERT_TRUE(editor);
            EXPECT_EQ(editor->edtCaption->text(), QStringLiteral("Parse"));
            EXPECT_EQ(editor->mmoHint->toPlainText(), QStringLiteral("line one\nline two"));
            editor->edtTypePath->setText(c.Typed);
            editor->mmoHint->setPlainText(QStringLiteral("a\nb"));
            // Only one case takes the screenshot, so the picture is not written over.
            if (c.Stored == "Net\\Socket\\") Shot(editor, QStringLiteral("marker_editor"));
            editor->btnOK->click();
        });
        // true means OK was pressed and the texts were copied into m.
        ASSERT_TRUE(EditMarker(m));
        EXPECT_EQ(m.TypePath, c.Stored);
        EXPECT_EQ(m.Hint, "a\r\nb");  // as the marker line carries it
    }

    TCodeInfoObj m = Marker();
    // Every field changed, then Escape: the marker keeps all three of its old values.
    OnNextModal([](QWidget* w) {
        auto* editor = static_cast<TfrmEditCodeInfo*>(w);
        editor->edtCaption->setText(QStringLiteral("Changed"));
        editor->edtTypePath->setText(QString());
        QTest::keyClick(editor->edtCaption, Qt::Key_Escape);
    });
    EXPECT_FALSE(EditMarker(m));
    EXPECT_EQ(m.Title, "Parse");
    EXPECT_EQ(m.TypePath, "Net\\Socket\\");
    EXPECT_EQ(m.Hint, "line one\r\nline two");
}

TEST_F(MarkerDialogsTest, EditorLayoutFollowsItsMeasures) {
    TfrmEditCodeInfo editor;
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Marker Editor"));
    EXPECT_EQ(editor.width(), 340);
    // The measures: 10 pixel margins and gaps, and fields and buttons ending at x 330 in a form
    // 340 wide, so the right margin is 10 as well.
    EXPECT_EQ(editor.LblTitle->geometry().topLeft(), QPoint(10, 10));
    EXPECT_EQ(editor.LblType->y(), editor.LblTitle->y() + editor.LblTitle->height() + 10);
    // The hint's box starts level with its label.
    EXPECT_EQ(editor.mmoHint->y(), editor.LblHint->y());
    EXPECT_EQ(editor.edtCaption->x(), editor.LblTitle->x() + editor.LblTitle->width() + 10);
    EXPECT_EQ(editor.edtCaption->x() + editor.edtCaption->width(), 330);
    EXPECT_EQ(editor.btnCancel->x() + editor.btnCancel->width(), 330);
    // The note on the hint's keys right under it, then the buttons.
    EXPECT_FALSE(editor.LblHintKeys->text().isEmpty());
    EXPECT_EQ(editor.LblHintKeys->x(), editor.mmoHint->x());
    EXPECT_GE(editor.LblHintKeys->y(), editor.mmoHint->y() + editor.mmoHint->height());
    EXPECT_LE(editor.LblHintKeys->x() + editor.LblHintKeys->sizeHint().width(), 330);  // one line, not cut
    // The buttons come 10 below the note, and the form ends 10 below them.
    EXPECT_EQ(editor.btnOK->y(), editor.LblHintKeys->y() + editor.LblHintKeys->height() + 10);
    EXPECT_EQ(editor.height(), editor.btnCancel->y() + editor.btnCancel->height() + 10);
}

// Ctrl+Enter is OK from any field; a refused text keeps the window open with
// the focus on the field to correct.
TEST_F(MarkerDialogsTest, EditorRefusesEmptyAndCommentEndingTextsAndStaysOpen) {
    // Each case gives the texts to enter, the start of the expected message, and the object name
    // of the field that should have the focus after the refusal.
    struct Case {
        QString Title, Type, Hint, Message;
        const char* Focus;
    } cases[] = {
        {"", "T", "", "The Title of Marker not be empty!", "edtCaption"},
        {"A", "", "", "The Type of Marker not be empty!", "edtTypePath"},
        {"a}b", "T", "", "The Title of Marker must not contain \"}\"", "edtCaption"},
        {"A", "T", "x</-H->", "The Hint of Marker must not contain \"</-H->\"", "mmoHint"},
        {"A", "\\A", "", "The Type of Marker \"\\A\" names a type without a name", "edtTypePath"},
    };
    for (const auto& c : cases) {
        TCodeInfoObj m = Marker();
        bool stayedOpen = false;
        QString focused;
        std::shared_ptr<TSeenBox> seen;
        // The box is armed from inside the editor's modal loop, so it is waiting when Ctrl+Enter
        // runs the checks and opens it.
        OnNextModal([&](QWidget* w) {
            auto* editor = static_cast<TfrmEditCodeInfo*>(w);
            editor->edtCaption->setText(c.Title);
            editor->edtTypePath->setText(c.Type);
            editor->mmoHint->setPlainText(c.Hint);
            // Only the empty title case takes a screenshot.
            seen = AnswerNextBox(QMessageBox::Ok,
                                 c.Title.isEmpty() ? QStringLiteral("marker_editor_empty_title") : QString());
            // Ctrl+Enter is sent from the hint, the one field where plain Enter starts a line.
            PressEnter(editor->mmoHint, Qt::ControlModifier);
            // Read after the box was answered inside the key press: the editor must still be
            // shown.
            stayedOpen = editor->isVisible();
            focused = editor->focusWidget() ? editor->focusWidget()->objectName() : QString();
            // Cancel ends the modal loop, so EditMarker returns false in every case.
            editor->btnCancel->click();
        });
        EXPECT_FALSE(EditMarker(m));
        ASSERT_TRUE(seen && seen->Shown) << c.Message.toStdString();
        EXPECT_EQ(seen->Title, QStringLiteral("Information"));
        EXPECT_TRUE(seen->Text.startsWith(c.Message)) << seen->Text.toStdString();
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(focused, QString::fromLatin1(c.Focus));
    }
}

TEST_F(MarkerDialogsTest, EnterMovesOnAndInAnEmptyTypeOpensThePicker) {
    SavedMarker("m", "Net\\Socket\\", "/src/a.pas");
    TfrmEditCodeInfo editor;
    editor.show();
    // Makes the editor the active window, so that the focus moves Enter causes take effect.
    QApplication::setActiveWindow(&editor);
    editor.edtCaption->setFocus();
    PressEnter(editor.edtCaption);
    EXPECT_EQ(editor.focusWidget(), editor.edtTypePath);

    // Empty type field: the picker opens; its choice fills the field.
    OnNextModal([](QWidget* w) {
        auto* picker = qobject_cast<TFrmSelectType*>(w);
        ASSERT_TRUE(picker);
        QTreeWidgetItem* leaf = FindNodeByPath(picker->tvType, QStringLiteral("Net\\Socket\\"));
        ASSERT_TRUE(leaf);
        picker->tvType->setCurrentItem(leaf);
        picker->btnOk->click();
    });
    // The type field is empty, so this Enter opens the picker, which the action above answers.
    PressEnter(editor.edtTypePath);
    EXPECT_EQ(editor.edtTypePath->text(), QStringLiteral("Net\\Socket\\"));

    // Now that the type field holds a text, Enter moves the focus on to the hint.
    PressEnter(editor.edtTypePath);
    EXPECT_EQ(editor.focusWidget(), editor.mmoHint);
}

// The hint is text of several lines: Enter there starts a new line and keeps
// the focus; Ctrl+Enter, from the hint too, is OK. Typed as a user types:
// each key goes to the control that has the focus at that moment.
TEST_F(MarkerDialogsTest, EnterInTheHintStartsALineAndCtrlEnterSaves) {
    // Each case gives the key and modifiers that start a new line in the hint, and the same key
    // with Ctrl added, which saves.
    struct Case {
        const char* Name;
        Qt::Key NewLine;
        Qt::KeyboardModifiers NewLineMods;
        Qt::Key Save;
        Qt::KeyboardModifiers SaveMods;
    } cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, Qt::Key_Return, Qt::ControlModifier},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TCodeInfoObj m = Marker();
        // Emptied, so afterwards the hint holds just the two typed lines.
        m.Hint.clear();
        bool stayedOpen = false;
        OnNextModal([&](QWidget* w) {
            auto* editor = qobject_cast<TfrmEditCodeInfo*>(w);
            ASSERT_TRUE(editor);
            // The keys go to whatever has the focus, so the editor is made active and the hint
            // focused before typing.
            QApplication::setActiveWindow(editor);
            editor->mmoHint->setFocus();
            TypeToFocus(QStringLiteral("line one"));
            PressToFocus(c.NewLine, c.NewLineMods);
            TypeToFocus(QStringLiteral("line two"));
            // Checked before the save key: the new line key must leave the editor open, with the
            // focus still in the hint.
            stayedOpen = editor->isVisible() && editor->focusWidget() == editor->mmoHint;
            if (c.NewLine == Qt::Key_Return && c.NewLineMods == Qt::NoModifier)
                Shot(editor, QStringLiteral("marker_editor_hint_lines"));
            PressToFocus(c.Save, c.SaveMods);
            // If the save key did not close the editor, reject makes EditMarker return false, and
            // the ASSERT_TRUE below fails.
            if (editor->isVisible()) editor->reject();  // Ctrl+Enter did not close it
        });
        ASSERT_TRUE(EditMarker(m));
        EXPECT_TRUE(stayedOpen);
        // The two typed lines are stored with a CRLF between them, and the title is left as it
        // was.
        EXPECT_EQ(m.Hint, "line one\r\nline two");
        EXPECT_EQ(m.Title, "Parse");
    }
}

TEST_F(MarkerDialogsTest, PickerChoosesLeafTypesOnly) {
    SavedMarker("m1", "Net\\Socket\\", "/src/a.pas");
    SavedMarker("m2", "Net\\Http\\", "/src/a.pas");
    // A type added without any marker still appears in the tree as a leaf.
    AddCustomType("Custom\\Only\\");
    TFrmSelectType picker;
    FillTypeTree(picker.tvType);
    // Groups with their children indented, Custom before Net and Http before Socket.
    EXPECT_EQ(Dump(picker.tvType), QStringLiteral("Custom\n  Only\nNet\n  Http\n  Socket\n"));
    // Set before exec, so the picker opens with Socket current.
    picker.SelectedPath = QStringLiteral("Net\\Socket\\");

    QString afterGroup;
    bool openAfterGroup = false;
    OnNextModal([&](QWidget* w) {
        auto* p = static_cast<TFrmSelectType*>(w);
        EXPECT_EQ(p->tvType->currentItem()->text(0), QStringLiteral("Socket"));
        // OK starts disabled with the leaf current, and is enabled once the group is selected; yet
        // neither a double click nor Escape nor Enter on the group closes the picker.
        EXPECT_FALSE(p->btnOk->isEnabled());
        Shot(p, QStringLiteral("type_picker"));
        // A group: nothing happens.
        QTreeWidgetItem* group = FindNodeByPath(p->tvType, QStringLiteral("Net\\"));
        p->tvType->setCurrentItem(group);
        EXPECT_TRUE(p->btnOk->isEnabled());
        DoubleClick(p->tvType, group);
        QTest::keyClick(p->tvType, Qt::Key_Escape);  // Escape does nothing either
        QTest::keyClick(p->tvType, Qt::Key_Return);  // nor Enter, though OK is enabled
        openAfterGroup = p->isVisible();
        // SelectedPath is still the path set before exec: the group changed nothing.
        afterGroup = p->SelectedPath;
        QTreeWidgetItem* leaf = FindNodeByPath(p->tvType, QStringLiteral("Custom\\Only\\"));
        p->tvType->setCurrentItem(leaf);
        // A double click on a leaf must choose it and accept the picker; if the picker is still
        // shown, the test fails and closes it.
        DoubleClick(p->tvType, leaf);
        if (p->isVisible()) {
            ADD_FAILURE() << "a double click on a leaf did not choose it";
            p->reject();
        }
    });
    // exec runs the modal loop in which the action above runs.
    ASSERT_EQ(picker.exec(), QDialog::Accepted);
    EXPECT_TRUE(openAfterGroup);
    EXPECT_EQ(afterGroup, QStringLiteral("Net\\Socket\\"));
    EXPECT_EQ(picker.SelectedPath, QStringLiteral("Custom\\Only\\"));

    // A path that names no node selects nothing.
    TFrmSelectType other;
    FillTypeTree(other.tvType);
    // No node has this path, so once the window is shown nothing is selected.
    other.SelectedPath = QStringLiteral("No\\Such\\");
    other.show();
    EXPECT_EQ(other.tvType->selectedItems().size(), 0);
}

// Records what the favourites window told the main window.
class TSeenViews : public TMarkerViews {
public:
    // Each call is kept as text, so the test can check which calls came and in what order.
    void FileWritten(const std::string& f) override { Calls.push_back("reload " + f); }
    void MarkerChanged(const TCodeInfoObj& m) override { Calls.push_back("refresh " + m.Title); }
    std::vector<std::string> Calls;
};

TEST_F(MarkerDialogsTest, FavouritesByTypeOpenAndRemove) {
    const std::string file = Home.File("a.pas");
    auto line = [](const std::string& title, const std::string& type) {
        // One marker line in braces; the titles starting with a dash are the ones the window lists
        // as favourites.
        return "{<-M-><-C->" + title + "</-C-><-T->" + type + "</-T-><-H-></-H-></-M->}\n";
    };
    WriteBytes(file, line("-First", "Net\\Socket\\") + line("-Second", "Net\\Socket\\") +
                         line("-Lone", "Deep\\Down\\") + line("Plain", "Net\\"));
    // Each of the four lines also gets a library record with the same title and type.
    for (auto [title, type] : {std::pair{"-First", "Net\\Socket\\"},
                               {"-Second", "Net\\Socket\\"},
                               {"-Lone", "Deep\\Down\\"},
                               {"Plain", "Net\\"}})
        SavedMarker(title, type, file);

    TSeenViews views;
    TFrmCodeInfoBookMarkList window(&views);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Favorites"));
    // Only the three dashed markers, grouped by type path and shown without the dash; Plain is
    // left out.
    EXPECT_EQ(Dump(window.tv), QStringLiteral("Net\n  Socket\n    First\n    Second\nDeep\n  Down\n    Lone\n"));
    EXPECT_FALSE(window.btnOk->isEnabled());
    EXPECT_FALSE(window.btnRemove->isEnabled());
    window.show();
    Shot(&window, QStringLiteral("favourites"));

    QTreeWidgetItem* socket = FindNodeByPath(window.tv, QStringLiteral("Net\\Socket\\"));
    window.tv->setCurrentItem(socket);
    // A type node is current, not a marker, so OkStep leaves the window open.
    EXPECT_FALSE(window.MarkerSelected);
    window.OkStep();
    EXPECT_TRUE(window.isVisible());

    // Lone's type nodes hold nothing else: they go with it.
    window.tv->setCurrentItem(window.tv->topLevelItem(1)->child(0)->child(0));
    ASSERT_TRUE(window.MarkerSelected);
    // Remove drops the dash from Lone's line in the file, then tells the views to reload the file
    // and to refresh the marker, in that order. The library keeps all four markers but only two
    // favourites.
    window.btnRemove->click();
    EXPECT_EQ(Dump(window.tv), QStringLiteral("Net\n  Socket\n    First\n    Second\n"));
    EXPECT_EQ(ReadBytes(file), line("-First", "Net\\Socket\\") + line("-Second", "Net\\Socket\\") +
                                   line("Lone", "Deep\\Down\\") + line("Plain", "Net\\"));
    EXPECT_EQ(views.Calls, (std::vector<std::string>{"reload " + file, "refresh Lone"}));
    EXPECT_EQ(LoadList(TCodeInfoObj::ClassRef)->Count(), 4);
    EXPECT_EQ(LoadFavourites()->Count(), 2);

    // Second leaves; its type node keeps First.
    window.tv->setCurrentItem(socket->child(1));
    window.btnRemove->click();
    EXPECT_EQ(Dump(window.tv), QStringLiteral("Net\n  Socket\n    First\n"));

    // Enter on a leaf is OK; the marker outlives the modal loop.
    window.tv->setCurrentItem(socket->child(0));
    PressEnter(window.tv);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    ASSERT_TRUE(window.SelectedMarker());
    EXPECT_EQ(window.SelectedMarker()->Title, "First");

    // Escape closes it as Close does.
    window.show();
    window.tv->setFocus();
    QTest::keyClick(window.tv, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

// A favourite's row was deleted from the library behind the window: Remove
// changes nothing, says so, and the window and the main window's views show
// the favourites as the library now holds them.
TEST_F(MarkerDialogsTest, FavouritesWindowLoadsItsTreeAgainWhenARowIsGone) {
    const std::string file = Home.File("a.pas");
    const std::string text =
        "{<-M-><-C->-Kept</-C-><-T->Net\\</-T-><-H-></-H-></-M->}\n"
        "{<-M-><-C->-Gone</-C-><-T->Net\\</-T-><-H-></-H-></-M->}\n";
    WriteBytes(file, text);
    SavedMarker("-Kept", "Net\\", file);
    const std::string gone = SavedMarker("-Gone", "Net\\", file)->Id;
    TSeenViews views;
    TFrmCodeInfoBookMarkList window(&views);
    int changed = 0;
    // Counts the LibraryChanged calls; the failed Remove must make exactly one.
    window.LibraryChanged = [&changed] { ++changed; };
    ASSERT_EQ(Dump(window.tv), QStringLiteral("Net\n  Kept\n  Gone\n"));
    // Deletes Gone's row by its id while the window still lists it.
    TCodeInfoObj(gone, &LibraryFactory()).Delete();

    // Gone, Net's second child.
    window.tv->setCurrentItem(window.tv->topLevelItem(0)->child(1));
    ASSERT_TRUE(window.MarkerSelected);
    // The box telling that the row is gone is answered with OK.
    auto seen = AnswerNextBox(QMessageBox::Ok);
    window.btnRemove->click();
    EXPECT_TRUE(seen->Shown);
    EXPECT_EQ(Dump(window.tv), QStringLiteral("Net\n  Kept\n"));
    EXPECT_FALSE(window.MarkerSelected);
    EXPECT_EQ(changed, 1);
    // The file keeps Gone's dash and the views get no call, since nothing was removed.
    EXPECT_EQ(ReadBytes(file), text);
    EXPECT_TRUE(views.Calls.empty());
}

TEST_F(MarkerDialogsTest, FileMarkerListShowsTheFilesMarkersAndReturnsTheChosenOne) {
    // A path containing a quote, which the lookup of this file's markers must match as it is.
    const std::string file = "/src/it's.pas";
    SavedMarker("One", "T\\", file);
    SavedMarker("Two", "T\\", file);
    // A marker of another file, which the list must leave out.
    SavedMarker("Elsewhere", "T\\", "/src/b.pas");

    int rows = -1;
    OnNextModal([&](QWidget* w) {
        auto* window = qobject_cast<TFrmLiuLan*>(w);
        ASSERT_TRUE(window);
        rows = window->lvCodeInfo->topLevelItemCount();
        EXPECT_EQ(window->statPanel0->text(), QStringLiteral("2 Markers found"));
        EXPECT_EQ(window->lvCodeInfo->headerItem()->text(0), QStringLiteral("Markers"));
        // The Markers column takes two thirds of the list's width.
        EXPECT_EQ(window->lvCodeInfo->columnWidth(0), window->lvCodeInfo->width() * 2 / 3);
        EXPECT_GT(window->lvCodeInfo->width(), 300);
        Shot(window, QStringLiteral("file_markers"));
        PressEnter(window->lvCodeInfo);  // nothing selected: nothing happens
        EXPECT_TRUE(window->isVisible());
        // The second row is Two; Enter on it accepts the window and returns that marker.
        window->lvCodeInfo->setCurrentItem(window->lvCodeInfo->topLevelItem(1));
        PressEnter(window->lvCodeInfo);
    });
    // Returns the chosen marker, held by a unique_ptr, or null when the window closes without a
    // choice.
    std::unique_ptr<TCodeInfoObj> chosen = ShowMarkersOfFile(file);
    EXPECT_EQ(rows, 2);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->Title, "Two");

    OnNextModal([](QWidget* w) {
        auto* window = static_cast<TFrmLiuLan*>(w);
        EXPECT_EQ(window->statPanel0->text(), QStringLiteral("0 Markers found"));
        // A file with no markers shows an empty list, and Close makes the call return null.
        window->btnCannel->click();
    });
    EXPECT_FALSE(ShowMarkersOfFile("/src/none.pas"));
    // No action is armed for this call, so it must return null without opening the window.
    EXPECT_FALSE(ShowMarkersOfFile(""));
}

}  // namespace
