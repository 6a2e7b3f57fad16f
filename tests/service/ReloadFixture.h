#pragma once
// A data module with two enabled file types and a source folder to scan.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ServiceFixture.h"
#include "service/Progress.h"

namespace pinlore::test {

class ReloadTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // ".c" occurs in both lists, so a.c matches two of them.
        Settings().WriteString("FileType", "Slashes", "*.c;*.h;*.cpp|//||True");
        Settings().WriteString("FileType", "CLike", "*.cc;*.c|//||True");
        Settings().WriteString("FileType", "Braces", "*.pas|{|}|True");
    }

    static std::string Marker(const std::string& title, const std::string& type = "T\\") {
        return "//<-M-><-C->" + title + "</-C-><-T->" + type + "</-T-><-H-></-H-></-M->";
    }
    // Writes a file under Src, folders made as needed; lines end with LF.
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

    // Titles of the library's markers of a file, in the order of their Ids.
    static std::vector<std::string> TitlesByIdOf(const std::string& file) {
        auto list = LoadList(TCodeInfoObj::ClassRef, FileCondition(lib::kOwnerFile, file));
        std::vector<std::pair<long long, std::string>> rows;
        for (int i = 0; i < list->Count(); ++i)
            rows.emplace_back(std::atoll(list->Item(i)->Id.c_str()), list->ItemAs<TCodeInfoObj>(i)->Title);
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> titles;
        for (auto& r : rows) titles.push_back(r.second);
        return titles;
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
};

// Keeps what the progress routines were told.
class RecordingProgress : public TProgressSink {
public:
    RecordingProgress() { Previous_ = SetProgressSink(this); }
    ~RecordingProgress() override { SetProgressSink(Previous_); }
    void Begin(const std::string& title) override { Calls.push_back("begin " + title); ++Open; }
    void Text(const std::string& title) override { Calls.push_back("text " + title); }
    void Step(int position) override { Pos = position; }
    int Position() const override { return Pos; }
    void End() override { Calls.push_back("end"); --Open; }
    std::vector<std::string> Calls;
    int Pos = 0;
    int Open = 0;

private:
    TProgressSink* Previous_;
};

}  // namespace pinlore::test
