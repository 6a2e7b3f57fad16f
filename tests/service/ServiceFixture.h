#pragma once
// A data module started on an empty program folder in a temporary folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "service/IniFile.h"
#include "service/LibraryQueries.h"
#include "service/uPublicUnit.h"
#include "support/TestSupport.h"

namespace pinlore::test {

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("PINLORE_HOME", Home.Path().c_str(), 1);
        Start();
    }
    void TearDown() override {
        Module.reset();
        ::unsetenv("PINLORE_HOME");
    }
    void Start() { Module = std::make_unique<TPublicModule>(); }
    void Restart() {
        Module.reset();
        Start();
    }

    std::unique_ptr<TCodeInfoObj> SavedMarker(const std::string& title, const std::string& type,
                                              const std::string& file, const std::string& hint = "") {
        auto m = std::make_unique<TCodeInfoObj>("", &LibraryFactory());
        m->Title = title;
        m->TypePath = type;
        m->OwnerFile = file;
        m->Hint = hint;
        m->FileExt = file.substr(file.find_last_of('.') == std::string::npos ? file.size() : file.find_last_of('.'));
        m->SplitTitlePrefix();
        m->Save();
        return m;
    }

    TempDir Home;
    CapturedReport Report;
    std::unique_ptr<TPublicModule> Module;
};

}  // namespace pinlore::test
