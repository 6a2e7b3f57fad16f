// "Export Markers...": the save dialog, the format by extension, refusals.
#include "ui/dialogs/ExportMarkersDlg.h"

#include <QFileDialog>
#include <QLineEdit>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "library/CodeLibDataUnit.h"
#include "service/LibraryQueries.h"

using namespace pinlore;
using ::testing::HasSubstr;

namespace {

// Two records covering the CSV cases: a title with a comma that must be quoted, type paths that
// end in a backslash, an empty hint, and both mixes of the two flags. Fields are in the order of
// the CSV header: file, line, title, type, hint, favourite, read.
std::vector<TMarkerRecord> Rows() {
    return {{"/src/a.c", 2, "Open, now", "Net\\", "h", true, false},
            {"/src/b.c", 0, "Gone", "Misc\\", "", false, true}};
}

}  // namespace

TEST(ExportMarkersDlg, WritesTheChosenFileInTheFormatOfItsExtension) {
    test::TempDir dir;
    // The third argument gives the folder the save dialog starts in, so the bare name typed below
    // ends up in the temp folder.
    TExportMarkersDlg dlg(nullptr, Rows(), QString::fromStdString(dir.Path().string()));
    // Qt's own dialog rather than the platform's, so its child widgets, such as fileNameEdit, can
    // be found and filled in.
    dlg.Dialog()->setOption(QFileDialog::DontUseNativeDialog);
    // Armed before Execute, which blocks in the file dialog's modal loop until this action accepts
    // it.
    test::OnNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->resize(640, 420);
        test::Shot(dialog, QStringLiteral("export_markers_dialog"));
        dialog->selectNameFilter(QStringLiteral("CSV (*.csv)"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("list"));    // no extension: the filter's
        static_cast<QDialog*>(dialog)->accept();  // the file dialog's own checks run
    });
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.WrittenFile(), QString::fromStdString(dir.File("list.csv")));
    // CRLF line ends, quotes only around the field that holds a comma, flags written as true or
    // false: row one is a favourite and unread, row two the reverse.
    EXPECT_EQ(test::ReadBytes(dir.File("list.csv")),
              "file,line,title,type,hint,favourite,read\r\n/src/a.c,2,\"Open, now\",Net\\,h,true,false\r\n"
              "/src/b.c,0,Gone,Misc\\,,false,true\r\n");

    // The extension picks the format, not the filter: .MD with the JSON filter still gives
    // Markdown, with the extension in capitals. There, each type path becomes a heading, and its
    // one backslash is written as two.
    ASSERT_TRUE(dlg.WriteTo(QString::fromStdString(dir.File("list.MD")), QStringLiteral("JSON (*.json)")));
    EXPECT_THAT(test::ReadBytes(dir.File("list.MD")), HasSubstr("## Misc\\\\\n"));
}

TEST(ExportMarkersDlg, UnknownExtensionAndUnwritableFolderAreToldAndWriteNothing) {
    test::TempDir dir;
    // No start folder this time; WriteTo takes a full path and never opens the file dialog.
    TExportMarkersDlg dlg(nullptr, Rows());
    auto seen = test::AnswerNextBox(QMessageBox::Ok);
    // .txt is none of the four accepted extensions, so WriteTo refuses with a box, and no file
    // appears.
    EXPECT_FALSE(dlg.WriteTo(QString::fromStdString(dir.File("list.txt")), QStringLiteral("CSV (*.csv)")));
    EXPECT_TRUE(seen->Shown);
    EXPECT_THAT(seen->Text.toStdString(), HasSubstr(".json, .jsonl, .csv or .md"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("list.txt")));

    seen = test::AnswerNextBox(QMessageBox::Ok, QStringLiteral("export_markers_failed"));
    // The folder named missing does not exist, so the write fails; the box says so, and
    // WrittenFile stays empty.
    EXPECT_FALSE(dlg.WriteTo(QString::fromStdString(dir.File("missing/list.json")), {}));
    EXPECT_THAT(seen->Text.toStdString(), HasSubstr("The markers were not exported."));
    EXPECT_TRUE(dlg.WrittenFile().isEmpty());
}

TEST(ExportMarkersDlg, RecordsOfLibraryMarkersCarryTheirLineAndReadFlag) {
    test::TProgramHome home;
    home.Open();
    const std::string file = home.File("b.c");
    test::WriteBytes(file, "//<-R->True</-R->\nint b;\n//<-M-><-C->-Fav</-C-><-T->X\\</-T-><-H->h</-H-></-M->\n");
    AddFileRecord(file, true);
    auto marker = [&](const char* title, const char* prefix) {
        auto m = std::make_unique<TCodeInfoObj>("", &LibraryFactory());
        m->Title = title;
        m->TitlePrefix = prefix;
        m->TypePath = "X\\";
        m->Hint = "h";
        m->OwnerFile = file;
        m->FileExt = ".c";
        return m;
    };
    // TitlePrefix "-" makes Fav a favourite. No line in the file holds Gone's title, so its line
    // number is 0.
    auto fav = marker("Fav", "-"), gone = marker("Gone", "");
    auto records = TExportMarkersDlg::RecordsOf({fav.get(), gone.get()});
    ASSERT_EQ(records.size(), 2u);
    // Line 3 on disk: the read marker line counts.
    EXPECT_EQ(records[0], (TMarkerRecord{file, 3, "Fav", "X\\", "h", true, true}));
    EXPECT_EQ(records[1], (TMarkerRecord{file, 0, "Gone", "X\\", "h", false, true}));
}
