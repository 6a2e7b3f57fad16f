#pragma once
// A data module with two enabled file types and a folder of sources to bring
// in, for the import and setup windows.
#include <QCoreApplication>

#include "UiLibraryFixture.h"
#include "import/FILEFIND.h"
#include "markers/FileTypes.h"
#include "support/SourceTree.h"

namespace pinlore::test {

class ImportWindowTest : public UiLibraryTest, public SourceTree {
protected:
    void SetUp() override {
        UiLibraryTest::SetUp();
        Settings().EraseSection(kFileTypeSection);
        Settings().WriteString(kFileTypeSection, "Slashes", "*.c;*.h|//||True");
        Settings().WriteString(kFileTypeSection, "Braces", "*.pas|{|}|True");
        // The walk lets the window handle its events, as the program does.
        PreviousPass_ = SetProcessMessages([] { QCoreApplication::processEvents(); });
    }
    void TearDown() override { SetProcessMessages(PreviousPass_); }

private:
    TProcessMessages PreviousPass_;
};

}  // namespace pinlore::test
