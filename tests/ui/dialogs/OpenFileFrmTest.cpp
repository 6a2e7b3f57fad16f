/*
 * Drives the file import dialog through its fixture: files written into a temporary folder go to
 * AddFiles, which lists one row per readable file. The checks then read the row columns, the
 * status text, and what Save or Cancel leave in the library. Save is expected to accept the dialog
 * and record the files in the order given. Cancel records nothing. A path that cannot be read is
 * expected to give one error in Report and no row.
 */
#include "ui/dialogs/OpenFileFrm.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "ImportFixture.h"

using namespace pinlore;

namespace {

// Adds nothing to the shared import fixture; it gives these tests their own name under TEST_F.
class FileImportWindowTest : public test::ImportWindowTest {};

TEST_F(FileImportWindowTest, ListsTheChosenFilesAndAddStoresThemTopDown) {
    const std::string a = Put("a.c", {Marker("A1"), Marker("A2"), Marker("A3")});
    const std::string b = Put("b.pas", {"{<-R->True</-R->}"});
    const std::string c = Put("c.c", {"//<-M-><-C->Loose</-C-><-T->T\\</-T-></-M->"});
    // The old entries of a.c go, and those of a.c.bak with them (same beginning).
    test::SavedMarker("Old", "T\\", a);
    AddFileRecord(a, false);
    TFrmOpenFile form;
    form.AddFiles({a, b, c});
    ASSERT_EQ(form.Lvcodeinfo->topLevelItemCount(), 3);
    // Column 1 holds the marker count of the row, and a.c was written with three markers.
    EXPECT_EQ(form.Lvcodeinfo->topLevelItem(0)->text(1), QStringLiteral("3"));
    EXPECT_EQ(form.Lvcodeinfo->topLevelItem(1)->text(3), QStringLiteral("Yes"));
    EXPECT_EQ(form.Lvcodeinfo->topLevelItem(2)->text(3), QStringLiteral("No"));
    form.show();
    // The status text is read only after show(), and its totals run over all three listed rows.
    EXPECT_EQ(form.statPanel0->text(), QStringLiteral("3 files 4 markers"));
    EXPECT_TRUE(form.btnSave->isEnabled());
    test::Shot(&form, QStringLiteral("file_import_window"));

    form.btnSave->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(LibraryFiles(), (std::vector<std::string>{a, b, c}));
    // The owner file condition keeps only a.c's markers, so nothing from b or c enters the count
    // of three.
    auto markers = LoadList(TCodeInfoObj::ClassRef, FileCondition(lib::kOwnerFile, a));
    std::vector<std::pair<long long, std::string>> byId;
    for (int i = 0; i < markers->Count(); ++i)
        byId.emplace_back(std::atoll(markers->Item(i)->Id.c_str()), markers->ItemAs<TCodeInfoObj>(i)->Title);
    std::sort(byId.begin(), byId.end());
    ASSERT_EQ(byId.size(), 3u);
    EXPECT_EQ(byId[0].second, "A1");
    EXPECT_EQ(byId[2].second, "A3");
}

TEST_F(FileImportWindowTest, CloseStoresNothingThoughTheListingMayHaveNormalisedAFile) {
    const std::string c = Put("c.c", {"//<-M-><-C->Loose</-C-><-T->T\\</-T-></-M->"});
    // Taken before AddFiles, so any difference afterwards comes from the listing alone and not
    // from Cancel.
    const std::string before = test::ReadBytes(c);
    TFrmOpenFile form;
    form.AddFiles({c});
    form.btnCannel->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(LibraryFiles().empty());
    EXPECT_NE(test::ReadBytes(c), before);  // written in canonical form by the listing
}

TEST_F(FileImportWindowTest, AFileThatCannotBeReadIsReportedAndLeftOut) {
    const std::string a = Put("a.c", {Marker("A")});
    TFrmOpenFile form;
    // gone.c is never created, and it comes first so that the readable file after it must still be
    // listed.
    form.AddFiles({Dir() + "/gone.c", a});
    EXPECT_EQ(form.Lvcodeinfo->topLevelItemCount(), 1);
    ASSERT_EQ(Report.Errors.size(), 1u);
    EXPECT_THAT(Report.Errors[0], ::testing::HasSubstr(Dir() + "/gone.c"));
    form.show();
    EXPECT_EQ(form.statPanel0->text(), QStringLiteral("1 files 1 markers"));
}

}  // namespace
