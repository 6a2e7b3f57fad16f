// The main window's marker commands over stand-ins of the pages and the list.
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gmock/gmock.h>

#include <functional>

#include "UiLibraryFixture.h"
#include "service/MarkerCommands.h"
#include "ui/dialogs/EditCodeInfoFrm.h"
#include "ui/main/MarkerCommandsArea.h"
#include "ui/main/ViewFrm.h"

using namespace pinlore;
using namespace pinlore::test;

namespace {

// One open page, active, with unsaved edits.
class TFakePages : public TMarkerPages {
public:
    // Reports the single page held in the fields: the active file, its caret line and, below, its
    // text and read state.
    std::string ActiveFile() const override { return File; }
    int CaretLine() const override { return Caret; }
    // Fills the work text only for the one file named in File; any other name returns false and
    // leaves text as it was, so the commands see exactly one open page.
    bool PageText(const std::string& fileName, TWorkText& text) const override {
        if (fileName != File) return false;
        text.Text = Text;
        text.IsRead = IsRead;
        return true;
    }
    // Gives Version only for File and an empty optional for any other name, and also for File
    // while Version was never set.
    std::optional<TFileVersion> PageVersion(const std::string& fileName) const override {
        return fileName == File ? Version : std::nullopt;
    }
    // Keeps the new read state so that a later PageText reports it; PageWritten does nothing here.
    void SetPageReadState(const std::string&, bool isRead) override { IsRead = isRead; }
    void PageWritten(const std::string&) override {}
    std::string File;
    std::string Text;
    bool IsRead = false;
    int Caret = 0;
    std::optional<TFileVersion> Version;  // of the file the page read
};

// Records what the commands do to the list: added markers are owned in Rows, type paths pile up in
// Types, and each reload adds one to Reloads; RemoveSelectedRow only clears Selected.
class TFakeRows : public TMarkerRows {
public:
    TCodeInfoObj* SelectedMarker() const override { return Selected; }
    void AddRow(std::unique_ptr<TCodeInfoObj> marker) override { Rows.push_back(std::move(marker)); }
    void UpdateSelectedRow() override {}
    void RemoveSelectedRow() override { Selected = nullptr; }
    void AddTypePath(const std::string& typePath) override { Types.push_back(typePath); }
    void ReloadRows() override { ++Reloads; }
    // Not owned here; a test points it at a marker that it keeps alive itself.
    TCodeInfoObj* Selected = nullptr;
    std::vector<std::unique_ptr<TCodeInfoObj>> Rows;
    std::vector<std::string> Types;
    int Reloads = 0;
};

class MarkerCommandsAreaTest : public UiLibraryTest {
protected:
    void SetUp() override {
        UiLibraryTest::SetUp();
        // Only this one file type is set, and the expected bytes below show a.pas taking its
        // marker line in braces.
        test::SetFileTypes(Settings(), {test::kBracesType});
        Pages.File = Home.File("a.pas");
        WriteBytes(Pages.File, "begin\nend.\n");
        Pages.Text = "begin\n  edited;\nend.\n";  // not saved yet
        Pages.Caret = 2;
    }
    TFakePages Pages;
    TFakeRows Rows;
};

TEST_F(MarkerCommandsAreaTest, NewMarkerAsksAgainAfterAClashAndKeepsThePagesEdits) {
    TMain main;
    TMarkerCommandsArea area(&main, &Pages, &Rows);
    // A saved marker already captioned Loop in this file makes the first caption entered clash.
    SavedMarker("Loop", "Braces\\", Pages.File);

    int editors = 0;
    std::shared_ptr<TSeenBox> clash;
    // The handler queues itself again on the first run, so it answers both editors shown; editors
    // counts them.
    std::function<void(QWidget*)> answer = [&](QWidget* w) {
        auto* editor = qobject_cast<TfrmEditCodeInfo*>(w);
        ASSERT_TRUE(editor);
        ++editors;
        if (editors == 1) {
            EXPECT_EQ(editor->edtTypePath->text(), QStringLiteral("Braces"));  // no type used yet in this file type
            editor->edtCaption->setText(QStringLiteral("Loop"));
            // Queued before OK is pressed, so the clash box that OK raises is answered and its
            // text recorded.
            clash = AnswerNextBox(QMessageBox::Ok);
            OnNextModal(answer);  // the editor again, after the message
        } else {
            EXPECT_EQ(editor->edtCaption->text(), QStringLiteral("Loop"));  // as entered
            editor->mmoHint->setPlainText(QStringLiteral("other"));
        }
        editor->btnOK->click();
    };
    OnNextModal(answer);
    area.actAddCodeInfoToFileExecute();
    EXPECT_EQ(editors, 2);
    ASSERT_TRUE(clash && clash->Shown);
    EXPECT_EQ(clash->Text, QStringLiteral("The same caption of Marker allready exist.Please rename it."));
    // The marker line goes in above the caret line, after the page's unsaved line, so the page's
    // edits reach the file along with it.
    EXPECT_EQ(ReadBytes(Pages.File),
              "begin\n  edited;\n{<-M-><-C->Loop</-C-><-T->Braces\\</-T-><-H->other</-H-></-M->}\nend.\n");
    ASSERT_EQ(Rows.Rows.size(), 1u);
    EXPECT_EQ(Rows.Rows[0]->Hint, "other");
    EXPECT_EQ(Rows.Types, std::vector<std::string>{"Braces\\"});
    // The type path just used is the one offered for this file next time.
    EXPECT_EQ(OfferedTypePath(Pages.File), "Braces\\");
}

TEST_F(MarkerCommandsAreaTest, ReadMarkerTogglesTheFileTheButtonAndTheCaption) {
    TMain main;
    ASSERT_TRUE(main.MarkerCommands);
    main.MarkerCommands->SetPages(&Pages);
    main.Action("actInsertReadHead")->setEnabled(true);  // a page of the fake pages is active
    Pages.Text = "begin\nend.\n";
    main.Action("actInsertReadHead")->trigger();
    // Setting the read marker adds a first line to the file, while the page's own text still
    // starts with begin.
    EXPECT_EQ(ReadBytes(Pages.File), "{<-R->True</-R->}\nbegin\nend.\n");
    EXPECT_TRUE(main.Action("actInsertReadHead")->isChecked());
    EXPECT_EQ(main.Action("actInsertReadHead")->text(), QStringLiteral("Remove Read Marker"));
    main.Action("actInsertReadHead")->trigger();
    EXPECT_EQ(ReadBytes(Pages.File), "begin\nend.\n");
    EXPECT_FALSE(main.Action("actInsertReadHead")->isChecked());
    EXPECT_EQ(main.Action("actInsertReadHead")->toolTip(), QStringLiteral("Set Read Marker"));

    // A file that cannot be written: the button keeps showing the page's state.
    ::chmod(Pages.File.c_str(), 0444);
    auto seen = AnswerNextBox(QMessageBox::Ok);
    // The failed write shows a box with the system's error text, leaves the action unchecked and
    // the file's bytes unchanged.
    main.Action("actInsertReadHead")->trigger();
    EXPECT_TRUE(seen->Shown);
    EXPECT_THAT(seen->Text.toStdString(), testing::HasSubstr("Permission denied"));
    EXPECT_FALSE(main.Action("actInsertReadHead")->isChecked());
    EXPECT_EQ(ReadBytes(Pages.File), "begin\nend.\n");
}

// The selected row's marker was deleted from the library behind the window:
// each command on it changes nothing, says so, and has the list load its
// rows again.
TEST_F(MarkerCommandsAreaTest, ACommandOnARowGoneFromTheLibraryLoadsTheListAgain) {
    TMain main;
    TMarkerCommandsArea area(&main, &Pages, &Rows);
    // Answers the removal question with yes and removal from the file too, so Remove would change
    // the file if the marker still existed.
    area.AskRemoval = [](bool& fromFile) {
        fromFile = true;
        return true;
    };
    const std::string file = Home.File("gone.pas");  // no page holds it
    const std::string text = "begin\n{<-M-><-C->Gone</-C-><-T->Braces\\</-T-><-H-></-H-></-M->}\nend.\n";
    WriteBytes(file, text);
    std::unique_ptr<TCodeInfoObj> marker = SavedMarker("Gone", "Braces\\", file);
    // Deleted through a second object with the same Id, so marker keeps its fields while the
    // library no longer holds it.
    TCodeInfoObj(marker->Id, &LibraryFactory()).Delete();
    Rows.Selected = marker.get();

    const std::pair<const char*, std::function<void()>> commands[] = {
        {"Remove", [&] { area.actLvCodeInfoDeleteExecute(); }},
        {"Add to Favorites", [&] { area.actAddToBookMarkListExecute(); }},
        {"Rename", [&] { EXPECT_FALSE(area.lvPasFilesEdited(*marker, "Other")); }},
    };
    for (const auto& [name, run] : commands) {
        SCOPED_TRACE(name);
        // Taken per command, so each one must add exactly one reload.
        const int reloads = Rows.Reloads;
        auto seen = AnswerNextBox(QMessageBox::Ok);
        run();
        QApplication::processEvents();
        EXPECT_TRUE(seen->Shown);
        EXPECT_FALSE(seen->Text.isEmpty());
        EXPECT_EQ(Rows.Reloads, reloads + 1);
        // File, library and selection all stay as they were for every command.
        EXPECT_EQ(ReadBytes(file), text);
        EXPECT_EQ(LoadList(TCodeInfoObj::ClassRef)->Count(), 0);
        EXPECT_EQ(Rows.Selected, marker.get());
    }
}

}  // namespace
