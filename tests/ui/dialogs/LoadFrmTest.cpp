/*
 * Tests the Add Directory wizard. A typed path and btnOKClick scan the folder's files of the
 * marker types into LvCodeInfo and expand the form; btnSaveClick then replaces the library's
 * entries under that folder with the listed rows. The cases cover the collapsed start with the
 * remembered folder, refused paths, a scan followed by Add, a folder with no matching files,
 * stopping a long scan, a file that cannot be read, and the browse button.
 */
#include "ui/dialogs/LoadFrm.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>

#include "ImportFixture.h"
#include "ui/dialogs/SelectDirectoryButton.h"

using namespace pinlore;

namespace {

class WizardTest : public test::ImportWindowTest {
protected:
    // The four column texts of row i; the callers join them with | to compare whole rows.
    static QStringList Row(QTreeWidget* list, int i) {
        QTreeWidgetItem* r = list->topLevelItem(i);
        return {r->text(0), r->text(1), r->text(2), r->text(3)};
    }
};

TEST_F(WizardTest, OpensCollapsedWithTheLastFolder) {
    Settings().WriteString("Setup", "LastLoadDir", "/some/where");
    TLoadFrm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Add Directory"));
    EXPECT_EQ(form.edtPath->text(), QStringLiteral("/some/where"));
    EXPECT_FALSE(form.Expanded());
    // Collapsed, the form ends 10 below the Close button; expanded, it ends 10 below Add instead,
    // as the scan test checks.
    EXPECT_EQ(form.height(), form.btnCannel->geometry().bottom() + 1 + 10);
    EXPECT_EQ(form.width(), 470);
    EXPECT_EQ(form.btnCannel->text(), QStringLiteral("&Close"));
    EXPECT_FALSE(form.btnSave->isEnabled());
    // right() is the last pixel column, so width - 11 puts the button's right edge 10 pixels in
    // from the form's side.
    EXPECT_EQ(form.btnCannel->geometry().right(), form.width() - 11);
    form.show();
    test::Shot(&form, QStringLiteral("wizard_collapsed"));
}

TEST_F(WizardTest, EmptyOrMissingFolderIsRefusedWithItsBox) {
    TLoadFrm form;
    struct Case {
        QString path;
        const char* text;
        const char* title;
    };
    // An empty path and a folder that does not exist each get their own box, with a text and a
    // title of their own.
    const Case cases[] = {{QString(), "Please input the directory for search!", "Information"},
                          {QString::fromStdString(Dir("none")), "Directory not exist!", "提示"}};
    for (const auto& c : cases) {
        form.edtPath->setText(c.path);
        auto seen = test::AnswerNextBox(QMessageBox::Ok);
        // Each box is answered by the AnswerNextBox armed just before, and the form stays
        // collapsed after either refusal.
        form.btnOKClick();
        EXPECT_EQ(seen->Text, QString::fromUtf8(c.text));
        EXPECT_EQ(seen->Title, QString::fromUtf8(c.title));
        EXPECT_FALSE(form.Expanded());
    }
    // A refused path is never stored as the last folder.
    EXPECT_EQ(Settings().ReadString("Setup", "LastLoadDir", "<none>"), "<none>");
}

TEST_F(WizardTest, ScanListsEveryMatchingFileThenAddReplacesTheLibraryUnderTheFolder) {
    // notes.txt is not one of the scanned file types, so its marker gives no row.
    const std::string a = Put("a.c", {Marker("A1"), "x", Marker("A2")});
    // b.pas holds only a read line in braces and no marker, yet it still gets a row, with a count
    // of 0.
    const std::string b = Put("sub/b.pas", {"{<-R->True</-R->}", "begin end."});
    Put("notes.txt", {Marker("ignored")});
    // The library's old entries under the folder go; those beside it stay.
    test::SavedMarker("Old", "T\\", Dir() + "/gone.c");
    AddFileRecord(Dir() + "/gone.c", false);
    AddFileRecord(Dir() + "2/other.c", false);

    TLoadFrm form;
    form.edtPath->setText(QString::fromStdString(Dir()));
    form.btnOKClick();
    EXPECT_TRUE(form.Expanded());
    EXPECT_EQ(form.height(), form.btnSave->geometry().bottom() + 1 + 10);
    ASSERT_EQ(form.LvCodeInfo->topLevelItemCount(), 2);
    // The order of the scan is not fixed, so the rows are sorted before they are compared.
    QStringList rows = {Row(form.LvCodeInfo, 0).join('|'), Row(form.LvCodeInfo, 1).join('|')};
    rows.sort();
    // Each row gives the file, its marker count, the comment style and whether it has a read line:
    // a.c has two markers in slash comments and no read line; b.pas has none, braces and a read
    // line.
    EXPECT_EQ(rows,
              (QStringList{QString::fromStdString(a) + "|2|Slashes|No", QString::fromStdString(b) + "|0|Braces|Yes"}));
    EXPECT_EQ(form.statPanel0->text(), QStringLiteral("2 Markers found"));
    EXPECT_EQ(form.statPanel1->text(), QStringLiteral("2 Files"));
    EXPECT_TRUE(form.btnSave->isEnabled());
    EXPECT_FALSE(form.lblJinDu->isVisible());
    EXPECT_EQ(Settings().ReadString("Setup", "LastLoadDir", ""), Dir());
    // The one row is the Old marker saved above; the scan itself stored nothing.
    EXPECT_EQ(MarkerRows(), 1);  // nothing stored by the scan
    form.show();
    test::Shot(&form, QStringLiteral("wizard_rows"));

    // Scanning again replaces the rows; Add stores them once.
    form.btnOKClick();
    // The second scan replaces the rows, so there are still 2, not 4.
    EXPECT_EQ(form.LvCodeInfo->topLevelItemCount(), 2);
    form.btnSaveClick();
    // gone.c is dropped, other.c in the sibling folder is kept, and the folder is now a search
    // path.
    EXPECT_EQ(LibraryFiles(), (std::vector<std::string>{Dir() + "/a.c", Dir() + "/sub/b.pas", Dir() + "2/other.c"}));
    EXPECT_EQ(MarkerRows(), 2);
    EXPECT_TRUE(SearchPathExists(Dir()));
    // After Add the list is emptied and Add disabled, so the same rows cannot be stored twice.
    EXPECT_EQ(form.LvCodeInfo->topLevelItemCount(), 0);
    EXPECT_FALSE(form.btnSave->isEnabled());
    EXPECT_TRUE(form.btnCannel->isEnabled());
    EXPECT_FALSE(form.pbSearch->isVisible());
    EXPECT_TRUE(form.Added());
    // The wizard says what it stored.
    EXPECT_EQ(form.statPanel0->text(), QStringLiteral("Added 2 markers"));
    EXPECT_EQ(form.statPanel1->text(), QStringLiteral("of 2 files to the library"));
    form.btnCannelClick();
    // Close after an Add ends the dialog as accepted; without an Add, as in the next test, it ends
    // as rejected.
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(WizardTest, AFolderWithoutMatchingFilesGivesNoRowsAndNoAdd) {
    Put("readme.txt", {"x"});
    TLoadFrm form;
    form.edtPath->setText(QString::fromStdString(Dir()));
    form.btnOKClick();
    EXPECT_EQ(form.LvCodeInfo->topLevelItemCount(), 0);
    EXPECT_EQ(form.statPanel0->text(), QString());
    EXPECT_EQ(form.statPanel1->text(), QString());
    EXPECT_FALSE(form.btnSave->isEnabled());
    form.btnCannelClick();
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(WizardTest, StopKeepsTheRowsSoFarAndAddStoresOnlyThose) {
    // 6000 marker files in 60 folders of 100, so the walk runs long enough to be stopped partway.
    for (int i = 0; i < 6000; ++i) Put("d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".c", {Marker("M")});
    // One file is already in the library, to show that Add after a stop still replaces every entry
    // under the folder.
    AddFileRecord(Dir() + "/d0/f0.c", false);
    TLoadFrm form;
    form.show();
    form.edtPath->setText(QString::fromStdString(Dir()));
    bool sawScanning = false;
    // Once some files are found and the walk's path was painted, the picture
    // is taken and Stop pressed.
    auto* poll = new QTimer(&form);
    // The timeout can only fire while btnOKClick, called below, keeps handling events during its
    // scan. That is how this handler stops a call that has not returned yet.
    QObject::connect(poll, &QTimer::timeout, &form, [&] {
        // Waits until at least 50 files are found and the label has been given the walk's current
        // path.
        if (!form.Scanning() || form.Files().size() < 50 || form.lblJinDu->text().isEmpty()) return;
        poll->stop();
        sawScanning = true;
        EXPECT_EQ(form.btnCannel->text(), QStringLiteral("S&top"));
        EXPECT_FALSE(form.btnOK->isEnabled());
        EXPECT_FALSE(form.edtPath->isEnabled());
        EXPECT_FALSE(form.btnSave->isEnabled());
        EXPECT_TRUE(form.lblJinDu->text().startsWith(QStringLiteral("Now scaning:") + QString::fromStdString(Dir())));
        test::Shot(&form, QStringLiteral("wizard_scanning"));
        // During the scan btnCannel reads Stop, so this click stops the scan instead of closing
        // the form.
        form.btnCannel->click();
    });
    poll->start(1);
    form.btnOKClick();
    // Fails when the scan ended before the poll saw 50 files with the label set.
    ASSERT_TRUE(sawScanning);
    const int rows = form.LvCodeInfo->topLevelItemCount();
    EXPECT_GT(rows, 0);
    // Strictly between 0 and 6000: stopped partway, with the rows found so far kept.
    EXPECT_LT(rows, 6000);
    EXPECT_EQ(static_cast<int>(form.Files().size()), rows);
    EXPECT_EQ(form.statPanel1->text(), QStringLiteral("%1 Files").arg(rows));
    EXPECT_EQ(form.btnCannel->text(), QStringLiteral("&Close"));
    EXPECT_TRUE(form.btnSave->isEnabled());
    form.btnSaveClick();
    // Every entry under the folder went first; only the listed files came back.
    EXPECT_EQ(static_cast<int>(LibraryFiles().size()), rows);
    EXPECT_EQ(MarkerRows(), rows);
}

TEST_F(WizardTest, AFileThatCannotBeReadIsNamedAndTheRestStaysListed) {
    Put("a.c", {Marker("A")});
    // A regular file whose reading fails (EIO at offset 0).
    std::filesystem::create_symlink("/proc/self/mem", Dir() + "/broken.c");
    TLoadFrm form;
    form.edtPath->setText(QString::fromStdString(Dir()));
    auto seen = test::AnswerNextBox(QMessageBox::Ok);
    form.btnOKClick();
    EXPECT_TRUE(seen->Shown);
    // The box names the path that failed; the readable file keeps its row, and the scan ends with
    // both buttons usable.
    EXPECT_TRUE(seen->Text.contains(QString::fromStdString(Dir() + "/broken.c"))) << seen->Text.toStdString();
    EXPECT_EQ(form.LvCodeInfo->topLevelItemCount(), 1);
    EXPECT_TRUE(form.btnOK->isEnabled());
    EXPECT_TRUE(form.btnSave->isEnabled());
    EXPECT_TRUE(LibraryFiles().empty());  // only Add changes the library
}

TEST_F(WizardTest, BrowseWritesTheChosenFolderIntoTheEdit) {
    QString askedFrom;
    // The handler records the start folder it is given and answers with Dir(); the handler from
    // before is put back after the click.
    auto previous = SetSelectFolderHandler([&](QWidget*, const QString&, const QString& start) {
        askedFrom = start;
        return QString::fromStdString(Dir());
    });
    TLoadFrm form;
    form.edtPath->setText(QStringLiteral("/no/such/folder"));
    form.DirBtnLoad->click();
    SetSelectFolderHandler(previous);
    EXPECT_EQ(askedFrom, QString());  // a folder that does not exist is not preselected
    EXPECT_EQ(form.edtPath->text(), QString::fromStdString(Dir()));
}

}  // namespace
