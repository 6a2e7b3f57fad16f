#pragma once
// A data module with three enabled file types and a source folder to scan.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "ServiceFixture.h"
#include "service/Progress.h"
#include "support/SourceTree.h"

namespace pinlore::test {

class ReloadTest : public ServiceTest, public SourceTree {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // ".c" occurs in both lists, so a.c matches two of them.
        Settings().WriteString("FileType", "Slashes", "*.c;*.h;*.cpp|//||True");
        Settings().WriteString("FileType", "CLike", "*.cc;*.c|//||True");
        Settings().WriteString("FileType", "Braces", "*.pas|{|}|True");
    }
};

// Keeps what the progress routines were told.
class RecordingProgress : public TProgressSink {
public:
    RecordingProgress() { Previous_ = SetProgressSink(this); }
    ~RecordingProgress() override { SetProgressSink(Previous_); }
    void Begin(const std::string& title) override {
        Calls.push_back("begin " + title);
        ++Open;
    }
    void Text(const std::string& title) override { Calls.push_back("text " + title); }
    void Step(int position) override { Pos = position; }
    int Position() const override { return Pos; }
    void End() override {
        Calls.push_back("end");
        --Open;
    }
    std::vector<std::string> Calls;
    int Pos = 0;
    int Open = 0;

private:
    TProgressSink* Previous_;
};

}  // namespace pinlore::test
