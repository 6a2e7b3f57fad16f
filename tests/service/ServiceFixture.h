#pragma once
// A data module started on an empty program folder in a temporary folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "base/IniFile.h"
#include "service/LibraryQueries.h"
#include "service/uPublicUnit.h"
#include "support/SourceTree.h"
#include "support/TestSupport.h"

namespace pinlore::test {

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    void TearDown() override { Module.reset(); }
    void Start() { Module = std::make_unique<TPublicModule>(); }
    void Restart() {
        Module.reset();
        Start();
    }

    TProgramHome Program;
    TempDir& Home = Program.Dir;
    std::unique_ptr<TPublicModule>& Module = Program.Module;
    CapturedReport Report;
};

}  // namespace pinlore::test
