// The marker commands driven through the real window: the editor page, the
// marker list and the library change together.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "UiLibraryFixture.h"
#include "ui/dialogs/EditCodeInfoFrm.h"
#include "ui/dialogs/MarkerListModel.h"
#include "ui/main/EditorPages.h"
#include "ui/main/SynEditor.h"
#include "ui/main/ViewFrm.h"

using namespace pinlore;
using namespace pinlore::test;

namespace {

class MarkerCommandLinksTest : public UiLibraryTest {
protected:
    void SetUp() override {
        UiLibraryTest::SetUp();
        Settings().EraseSection("FileType");
        Settings().WriteString("FileType", "C", "*.c|//||True");
    }
};

TEST_F(MarkerCommandLinksTest, NewMarkerFromAPageKeepsItsEditsAndReachesFileListAndLibrary) {
    const std::string file = Home.File("a.c");
    WriteBytes(file, "int a;\nint b;\n");
    TMain main;
    ASSERT_TRUE(main.OpenFileInPage(file));
    TSynEditor* editor = main.EditorPages->ActiveEditor();
    ASSERT_NE(editor, nullptr);
    // An unsaved edit on the first line, then the caret on the second.
    editor->SetBytes("int a = 1;\nint b;\n");
    editor->SetModified(true);
    editor->GoToLine(1);

    OnNextModal([](QWidget* w) {
        auto* form = qobject_cast<TfrmEditCodeInfo*>(w);
        if (!form) {
            if (auto* other = qobject_cast<QDialog*>(w)) other->reject();
            return;
        }
        form->edtCaption->setText(QStringLiteral("Wired"));
        form->edtTypePath->setText(QStringLiteral("T\\"));
        form->btnOK->click();
    });
    main.actAddCodeInfoToFile->trigger();
    QApplication::processEvents();

    const std::string line = "//<-M-><-C->Wired</-C-><-T->T\\</-T-><-H-></-H-></-M->";
    EXPECT_EQ(ReadBytes(file), "int a = 1;\n" + line + "\nint b;\n");
    EXPECT_EQ(editor->Bytes(), "int a = 1;\n" + line + "\nint b;\n");
    EXPECT_FALSE(editor->Modified());
    ASSERT_EQ(main.lvPasFiles->RowCount(), 1);
    EXPECT_EQ(main.lvPasFiles->Model()->Marker(0)->Title, "Wired");
    auto stored = LoadList(TCodeInfoObj::ClassRef);
    ASSERT_EQ(stored->Count(), 1);
    EXPECT_EQ(stored->ItemAs<TCodeInfoObj>(0)->OwnerFile, file);
}

}  // namespace
