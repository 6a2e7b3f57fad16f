// The options page of left-out folders and the external editor, standalone.
#include "ui/dialogs/ExcludeOptionsPage.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "base/IniFile.h"

using namespace pinlore;

// A round trip through the Setup section. Load fills the controls from the INI file, the edits
// mark the page changed, and Save writes the texts and the check box back as the strings checked
// below.
TEST(ExcludeOptionsPage, LoadsEditsAndSavesTheSetupKeys) {
    test::TempDir dir;
    TIniFile settings(dir.File("pinlore.INI"));
    settings.WriteString("Setup", "ExcludeDirs", "node_modules;build");
    settings.WriteString("Setup", "UseIgnoreFiles", "True");

    TExcludeOptionsPage page;
    page.resize(420, 330);
    page.Load(settings);
    EXPECT_EQ(page.edtExcludeDirs->text(), QStringLiteral("node_modules;build"));
    EXPECT_TRUE(page.chkUseIgnoreFiles->isChecked());
    EXPECT_TRUE(page.edtExternalEditor->text().isEmpty());
    // Loading alone is no change; only the typing and the click below make Changed true.
    EXPECT_FALSE(page.Changed());
    page.show();
    test::Shot(&page, QStringLiteral("options_folders_page"));

    QTest::keyClicks(page.edtExcludeDirs, ";gen/out");
    // The box was on after Load, so this click turns it off, which Save writes as the string
    // False.
    page.chkUseIgnoreFiles->click();
    QTest::keyClicks(page.edtExternalEditor, "code -g %f:%l");
    EXPECT_TRUE(page.Changed());
    // An empty Problem text means the edited command is accepted.
    EXPECT_TRUE(page.Problem().isEmpty());
    page.Save(settings);
    EXPECT_EQ(settings.ReadString("Setup", "ExcludeDirs", ""), "node_modules;build;gen/out");
    EXPECT_EQ(settings.ReadString("Setup", "UseIgnoreFiles", ""), "False");
    EXPECT_EQ(settings.ReadString("Setup", "ExternalEditor", ""), "code -g %f:%l");

    // A fresh folder: nothing left out, and a command whose quote never closes
    // is refused before anything is written.
    TIniFile fresh(dir.File("fresh.INI"));
    // Loading a file that holds none of the keys empties the edits and unticks the box, replacing
    // what the earlier Load and the typing left.
    page.Load(fresh);
    EXPECT_TRUE(page.edtExcludeDirs->text().isEmpty());
    EXPECT_FALSE(page.chkUseIgnoreFiles->isChecked());
    // The opening quote is never closed, so Problem returns a message for it.
    page.edtExternalEditor->setText(QStringLiteral("'/opt/my editor %f"));
    EXPECT_FALSE(page.Problem().isEmpty());
}
