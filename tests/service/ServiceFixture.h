#pragma once
// A data module started on an empty program folder in a temporary folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "service/IniFile.h"
#include "service/LibraryQueries.h"
#include "service/uPublicUnit.h"
#include "support/SourceTree.h"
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

    TempDir Home;
    CapturedReport Report;
    std::unique_ptr<TPublicModule> Module;
};

}  // namespace pinlore::test
