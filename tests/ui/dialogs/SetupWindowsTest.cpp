// The options window, the file type editor and the search path window.
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "ImportFixture.h"
#include "service/SearchPaths.h"
#include "ui/dialogs/PathOptionsFrm.h"
#include "ui/dialogs/SourceOperSetFrm.h"
#include "ui/dialogs/SystemSetupFrm.h"

using namespace pinlore;

namespace {

class OptionsWindowTest : public test::ImportWindowTest {
protected:
    std::vector<std::string> Section() {
        // Returns each entry of the file type section as one string, as name=mask|start|end|flag,
        // in the order the settings give them.
        TStringList lines = ReadFileTypeSection(Settings());
        return {lines.begin(), lines.end()};
    }
    // Answers the next file type editor with the texts and OK.
    static void AnswerEditor(const QStringList& texts) {
        test::OnNextModal([texts](QWidget* w) {
            auto* editor = qobject_cast<TFrmSourceOperSet*>(w);
            // Any other modal window gets no answer here, because the cast fails.
            if (!editor) return;
            editor->SetTexts(texts);
            editor->BtnOk->click();
        });
    }
};

TEST_F(OptionsWindowTest, ListsTheTypesAndWritesNothingBeforeOk) {
    // Its last field is neither True nor False, so it tests how an unknown flag is read.
    Settings().WriteString(kFileTypeSection, "Odd", "*.x|#||maybe");
    // The custom paths are stored with CRLF endings, and the memo is expected to show them with
    // plain newlines.
    test::WriteBytes(Home.File("CustomType.dll"), "Parsing\\\r\nParsing\\Lexer\\\r\n");
    TFrmSystemSetup form;
    // Two types come from the fixture and Odd makes the third; row 0 is Slashes and row 2 is Odd.
    ASSERT_EQ(form.LvSourceOper->topLevelItemCount(), 3);
    EXPECT_EQ(TFrmSystemSetup::RowTexts(form.LvSourceOper->topLevelItem(0)),
              (QStringList{"Slashes", "*.c;*.h", "//", ""}));
    EXPECT_EQ(form.LvSourceOper->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(form.LvSourceOper->topLevelItem(2)->checkState(0), Qt::Unchecked);  // its flag reads as no flag
    EXPECT_EQ(form.mmoCustomPath->toPlainText(), QStringLiteral("Parsing\\\nParsing\\Lexer\\"));
    EXPECT_FALSE(form.TypesChanged());
    EXPECT_FALSE(form.CustomTypesChanged());
    // Edit and Delete stay off until a row is selected.
    EXPECT_FALSE(form.BtnEdit->isEnabled());
    EXPECT_FALSE(form.BtnDelete->isEnabled());
    form.LvSourceOper->topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(form.BtnEdit->isEnabled());
    form.show();
    test::Shot(&form, QStringLiteral("options_file_types"));
    form.pgcSetup->setCurrentIndex(1);
    test::Shot(&form, QStringLiteral("options_custom_types"));

    form.LvSourceOper->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    form.mmoCustomPath->setPlainText(QStringLiteral("Other\\"));
    EXPECT_TRUE(form.TypesChanged());
    EXPECT_TRUE(form.CustomTypesChanged());
    form.BtnCancel->click();
    // Row 0 was unchecked before Cancel, yet its stored flag is still True.
    EXPECT_EQ(Section().front(), "Slashes=*.c;*.h|//||True");
    EXPECT_EQ(test::ReadBytes(Home.File("CustomType.dll")), "Parsing\\\r\nParsing\\Lexer\\\r\n");
}

// Every page of the window shows its controls whole at the window's first
// size, and the window can be made larger, its list and memo growing with it.
TEST_F(OptionsWindowTest, EveryPageFitsAndTheWindowCanBeResized) {
    Settings().WriteString("Setup", "ExcludeDirs", "node_modules;build");
    TFrmSystemSetup form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_LT(form.minimumSize().width(), form.maximumSize().width());
    EXPECT_LT(form.minimumSize().height(), form.maximumSize().height());
    // Indexed by page number, so the loop assumes the window has no more than three pages.
    const char* shots[] = {"options_page_file_types", "options_page_custom_types", "options_page_folders_editor"};
    for (int page = 0; page < form.pgcSetup->count(); ++page) {
        form.pgcSetup->setCurrentIndex(page);
        QApplication::processEvents();
        test::Shot(&form, QString::fromLatin1(shots[page]));
        test::ExpectControlsFit(form.pgcSetup->widget(page), form.pgcSetup->tabText(page));
    }
    test::ExpectControlsFit(&form, QStringLiteral("Options"));
    // The file types' four columns show across the list, captions whole.
    QHeaderView* header = form.LvSourceOper->header();
    // A header no wider than the viewport means all four columns fit without scrolling sideways.
    EXPECT_LE(header->length(), form.LvSourceOper->viewport()->width());
    // Each column at least its size hint means no caption is cut.
    for (int i = 0; i < 4; ++i) EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i)) << i;

    const QSize listBefore = form.LvSourceOper->size();
    // Grows by 200 by 150 and expects the list to take part of the extra space in both directions.
    form.resize(form.width() + 200, form.height() + 150);
    form.pgcSetup->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_GT(form.LvSourceOper->width(), listBefore.width());
    EXPECT_GT(form.LvSourceOper->height(), listBefore.height());
    test::Shot(&form, QStringLiteral("options_page_file_types_larger"));
}

TEST_F(OptionsWindowTest, NewEditCheckAndRemoveAreWrittenOnOkInListOrder) {
    TFrmSystemSetup form;
    AnswerEditor({"Plain", "*.txt", "/*", "*/"});
    form.BtnAdd->click();
    // The fixture's two types plus the new one.
    ASSERT_EQ(form.LvSourceOper->topLevelItemCount(), 3);
    EXPECT_EQ(form.LvSourceOper->topLevelItem(2)->checkState(0), Qt::Unchecked);  // new types start disabled

    form.LvSourceOper->clearSelection();
    form.LvSourceOper->topLevelItem(1)->setSelected(true);
    AnswerEditor({"Braces", "*.pas;*.dpr", "{", "}"});
    form.BtnEdit->click();
    // Unchecking the edited row is why Braces is saved with False.
    form.LvSourceOper->topLevelItem(1)->setCheckState(0, Qt::Unchecked);

    form.LvSourceOper->clearSelection();
    form.LvSourceOper->topLevelItem(0)->setSelected(true);
    // The returned record holds the text and title of the next message box, which is answered Yes.
    auto seen = test::AnswerNextBox(QMessageBox::Yes);
    form.BtnDelete->click();
    EXPECT_EQ(seen->Text, QStringLiteral("Make sure delete the file type.\nContinue?"));
    EXPECT_EQ(seen->Title, QStringLiteral("Confirm"));

    form.mmoCustomPath->setPlainText(QStringLiteral("A\\\nA\\B\\\n"));
    form.BtnOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Slashes is gone, Braces replaced row 1 and Plain was added, and they are written in list
    // order with both flags False.
    EXPECT_EQ(Section(), (std::vector<std::string>{"Braces=*.pas;*.dpr|{|}|False", "Plain=*.txt|/*|*/|False"}));
    // No row is enabled, so the combined mask of enabled types is empty.
    EXPECT_EQ(AllFileTypesMask(Settings()), "");
    // Each memo line is saved with CRLF, and the memo's trailing newline adds no empty line:
    // "A\\\nA\\B\\\n" becomes two lines.
    EXPECT_EQ(test::ReadBytes(Home.File("CustomType.dll")), "A\\\r\nA\\B\\\r\n");
}

TEST_F(OptionsWindowTest, RemovingEveryRowLeavesNoFileType) {
    TFrmSystemSetup form;
    // Each Delete asks for confirmation, so a Yes answer is queued before every click.
    while (form.LvSourceOper->topLevelItemCount() > 0) {
        form.LvSourceOper->topLevelItem(0)->setSelected(true);
        test::AnswerNextBox(QMessageBox::Yes);
        form.BtnDelete->click();
    }
    form.BtnOk->click();
    EXPECT_TRUE(Section().empty());
    // The section is kept though empty, so no file types stays distinct from a missing section.
    EXPECT_TRUE(Settings().SectionExists(kFileTypeSection));
}

TEST_F(OptionsWindowTest, EditorRefusesTextsThatWouldReadBackWrongly) {
    struct Case {
        QStringList texts;
        const char* says;
    };
    // Fields are joined with "|" and the name is the key before "=", so either character in a
    // field would split the row wrongly when read back; names are also compared with other rows
    // ignoring letter case.
    const Case cases[] = {
        {{"", "*.c", "", ""}, "Please input a valid file type!"},
        {{"C", "", "", ""}, "Please input a valid fileExtList!"},
        {{"C", "*.c|*.h", "", ""}, "\"|\""},
        {{"C", "*.c", "", "|"}, "\"|\""},
        {{"C=D", "*.c", "", ""}, "\"=\""},
        {{"slashes", "*.c", "", ""}, "already"},  // another row's name in other letter case
    };
    for (const auto& c : cases) {
        TFrmSourceOperSet editor;
        editor.OtherNames = {"Slashes"};
        editor.SetTexts(c.texts);
        auto seen = test::AnswerNextBox(QMessageBox::Ok);
        editor.BtnOk->click();
        EXPECT_TRUE(seen->Text.contains(QString::fromUtf8(c.says))) << seen->Text.toStdString();
        EXPECT_NE(editor.result(), QDialog::Accepted);
        // A refused OK leaves the dialog open with the texts as typed, ready to be corrected.
        EXPECT_EQ(editor.Texts(), c.texts);  // the texts stay as typed
    }
    TFrmSourceOperSet editor;
    // An empty end text is allowed, so this entry is accepted.
    editor.SetTexts({"Hash", "*.py", "#", ""});
    editor.show();
    test::Shot(&editor, QStringLiteral("file_type_editor"));
    editor.BtnOk->click();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
}

// --- the search path window ---------------------------------------------------

class PathWindowTest : public test::ImportWindowTest {
protected:
    void SetUp() override {
        ImportWindowTest::SetUp();
        // "A" differs from "a" only in letter case, which the button rules below treat as another
        // folder.
        for (const char* d : {"a", "b", "c", "A"}) std::filesystem::create_directories(Src.Path() / d);
    }
    static QStringList Rows(Tfrmtem& form) {
        QStringList out;
        for (int i = 0; i < form.lvPath->topLevelItemCount(); ++i) out << form.lvPath->topLevelItem(i)->text(0);
        return out;
    }
    // Changing the current item is what triggers the window's selection handling.
    static void Select(Tfrmtem& form, int row) { form.lvPath->setCurrentItem(form.lvPath->topLevelItem(row)); }
};

TEST_F(PathWindowTest, ButtonsFollowTheEditAndTheSelection) {
    AddSearchPath(Dir("a"));
    Tfrmtem form;
    EXPECT_EQ(Rows(form), QStringList{QString::fromStdString(Dir("a"))});
    // With no selection and an empty edit, only Reload All is on.
    for (QPushButton* b : {form.btnReplace, form.btnAdd, form.btnDelete, form.btnReLoad}) EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(form.btnReloadAll->isEnabled());

    struct Case {
        std::string text;
        bool selected;
        bool add, replace;
    };
    // Add needs an existing folder that is not listed yet, and Replace also needs a selected row;
    // Dir("a") + "/" names the selected folder itself, so both stay off. Once made, the selection
    // stays for the later cases.
    const Case cases[] = {
        {Dir("b"), false, true, false},  {Dir("none"), false, false, false},
        {Dir("a"), false, false, false},                                        // listed already
        {Dir("A"), false, true, false},                                         // letter case counts
        {Dir("A"), true, true, true},    {Dir("a") + "/", true, false, false},  // the same folder
        {Dir("b"), true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.selected) Select(form, 0);
        form.edtPath->setText(QString::fromStdString(c.text));
        EXPECT_EQ(form.btnAdd->isEnabled(), c.add);
        EXPECT_EQ(form.btnReplace->isEnabled(), c.replace);
        EXPECT_EQ(form.btnDelete->isEnabled(), c.selected);
        EXPECT_EQ(form.btnReLoad->isEnabled(), c.selected);
    }
    form.show();
    test::Shot(&form, QStringLiteral("path_window"));
}

TEST_F(PathWindowTest, AddReplaceAndRemoveAreStoredAtOnceAndScanNothing) {
    Put("a/x.c", {Marker("X")});
    Tfrmtem form;
    form.edtPath->setText(QString::fromStdString(Dir("a")));
    form.btnAdd->click();
    form.edtPath->setText(QString::fromStdString(Dir("b")));
    form.btnAdd->click();
    EXPECT_EQ(SearchPathNames(), (std::vector<std::string>{Dir("a"), Dir("b")}));
    // Adding a path stores it but scans nothing, so x.c's marker does not reach the library.
    EXPECT_TRUE(LibraryFiles().empty());
    // The newly added row becomes the current one.
    EXPECT_EQ(form.lvPath->currentItem()->text(0), QString::fromStdString(Dir("b")));

    form.edtPath->setText(QString::fromStdString(Dir("c")));
    // Replace swaps the current row, b, for c and keeps its place in the list.
    form.btnReplace->click();
    EXPECT_EQ(SearchPathNames(), (std::vector<std::string>{Dir("a"), Dir("c")}));

    Select(form, 0);
    // Selecting a row copies its path into the edit.
    EXPECT_EQ(form.edtPath->text(), QString::fromStdString(Dir("a")));
    form.btnDelete->click();
    EXPECT_EQ(SearchPathNames(), std::vector<std::string>{Dir("c")});
    EXPECT_EQ(Rows(form), QStringList{QString::fromStdString(Dir("c"))});
}

TEST_F(PathWindowTest, ReloadAllReportsTheSumOfAllPathsAndRebuildsTheTreesOnce) {
    Put("a/x.c", {Marker("X1"), Marker("X2")});
    Put("b/y.c", {Marker("Y")});
    Put("c/z.pas", {"{<-M-><-C->Z</-C-><-T->T\\</-T-><-H-></-H-></-M->}"});
    for (const char* d : {"a", "b", "c"}) AddSearchPath(Dir(d));
    Tfrmtem form;
    int rebuilds = 0;
    // Counts calls so the test can prove the trees are rebuilt once after all three paths, not
    // once per path.
    form.RebuildTrees = [&] { ++rebuilds; };
    auto seen = test::AnswerNextBox(QMessageBox::Ok);
    form.btnReloadAll->click();
    // Three files and four markers: two in x.c, one in y.c and one in z.pas.
    EXPECT_EQ(seen->Text, QStringLiteral("All Path Reload Complete.\nFiles:  3.\nMarkers:  4."));
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(MarkerRows(), 4);

    Tfrmtem again;
    // Row 1 is b, whose reload finds only y.c with its one marker.
    Select(again, 1);
    seen = test::AnswerNextBox(QMessageBox::Ok);
    again.btnReLoad->click();
    EXPECT_EQ(seen->Text, QStringLiteral("All Path Reload Complete.\nFiles:  1.\nMarkers:  1."));
}

}  // namespace
