#pragma once
// A data module with two enabled file types and a folder of sources to bring
// in, for the import and setup windows.
#include <QCoreApplication>
#include <filesystem>
#include <string>
#include <vector>

#include "UiLibraryFixture.h"
#include "import/FILEFIND.h"
#include "markers/FileTypes.h"

namespace pinlore::test {

class ImportWindowTest : public UiLibraryTest {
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

    static std::string Marker(const std::string& title) {
        return "//<-M-><-C->" + title + "</-C-><-T->T\\</-T-><-H-></-H-></-M->";
    }
    std::string Put(const std::string& rel, const std::vector<std::string>& lines) {
        std::filesystem::path p = Src.Path() / rel;
        std::filesystem::create_directories(p.parent_path());
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        WriteBytes(p.string(), text);
        return p.string();
    }
    std::string Dir(const std::string& rel = "") const {
        std::string d = (Src.Path() / rel).string();
        while (d.size() > 1 && d.back() == '/') d.pop_back();
        return d;
    }
    static std::vector<std::string> LibraryFiles() {
        auto list = LoadList(TFileInfoObj::ClassRef);
        std::vector<std::string> files;
        for (int i = 0; i < list->Count(); ++i) files.push_back(list->ItemAs<TFileInfoObj>(i)->FullPath);
        std::sort(files.begin(), files.end());
        return files;
    }
    static int MarkerRows() { return LoadList(TCodeInfoObj::ClassRef)->Count(); }

    TempDir Src;

private:
    TProcessMessages PreviousPass_;
};

}  // namespace pinlore::test
