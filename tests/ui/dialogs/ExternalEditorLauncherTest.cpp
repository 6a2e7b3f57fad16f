// "Open in external editor": the program and its arguments handed to the
// starter, from the setting; a failed start is told.
#include "ui/dialogs/ExternalEditorLauncher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "library/CodeLibDataUnit.h"
#include "base/IniFile.h"

using namespace pinlore;

TEST(ExternalEditorLauncher, StartsTheSettingsCommandWithTheFileAsOneArgument) {
    test::TProgramHome home;
    home.Open();
    Settings().WriteString("Setup", "ExternalEditor", "'/opt/my editor/ed' --goto %f:%l");
    std::vector<std::string> command;
    bool result = true;
    TDetachedStarter previous = SetDetachedStarter([&](const std::vector<std::string>& given) {
        command = given;
        return result;
    });
    EXPECT_TRUE(OpenInExternalEditor(nullptr, "/src/it's a \"file\".c", 42));
    EXPECT_EQ(command, (std::vector<std::string>{"/opt/my editor/ed", "--goto", "/src/it's a \"file\".c:42"}));
    // A name that is not UTF-8 reaches the editor byte for byte.
    EXPECT_TRUE(OpenInExternalEditor(nullptr, "/src/caf\xE9.c", 1));
    EXPECT_EQ(command.back(), "/src/caf\xE9.c:1");

    // A library marker opens at the line where it stands in its file.
    const std::string file = home.File("it's here.c");
    test::WriteBytes(file, "int a;\n\n//<-M-><-C->Open</-C-><-T->Net\\</-T-><-H-></-H-></-M->\n");
    TCodeInfoObj marker("", &LibraryFactory());
    marker.Title = "Open";
    marker.TypePath = "Net\\";
    marker.OwnerFile = file;
    marker.FileExt = ".c";
    EXPECT_TRUE(OpenMarkerInExternalEditor(nullptr, marker));
    EXPECT_EQ(command.back(), file + ":3");

    result = false;
    auto seen = test::AnswerNextBox(QMessageBox::Ok);
    EXPECT_FALSE(OpenInExternalEditor(nullptr, "/src/a.c", 1));
    EXPECT_TRUE(seen->Shown);
    EXPECT_TRUE(seen->Text.startsWith(QStringLiteral("The external editor could not be started:")));
    SetDetachedStarter(previous);
}
