#pragma once
// A data module on an empty program folder, with helpers that put markers and
// file rows into its library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "UiTestSupport.h"
#include "library/CodeLibDataUnit.h"
#include "service/IniFile.h"
#include "service/LibraryQueries.h"

namespace pinlore::test {

class UiLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { Home.Open(); }

    void Restart() {
        Home.Module.reset();
        Home.Open();
    }

    void AddMarker(const std::string& title, const std::string& type, const std::string& file) {
        TCodeInfoObj m("", &LibraryFactory());
        m.Title = title;
        m.TypePath = type;
        m.OwnerFile = file;
        m.FileExt = file.substr(file.find_last_of('.'));
        m.SplitTitlePrefix();
        m.Save();
    }

    TProgramHome Home;
    CapturedReport Report;
};

}  // namespace pinlore::test
