#pragma once
// A data module on an empty program folder; support/SourceTree.h puts markers
// into its library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "UiTestSupport.h"
#include "library/CodeLibDataUnit.h"
#include "base/IniFile.h"
#include "service/LibraryQueries.h"
#include "support/SourceTree.h"

namespace pinlore::test {

class UiLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { Home.Open(); }

    void Restart() {
        Home.Module.reset();
        Home.Open();
    }

    TProgramHome Home;
    CapturedReport Report;
};

}  // namespace pinlore::test
