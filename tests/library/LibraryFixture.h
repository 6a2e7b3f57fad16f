/*
 * Gives each test a fresh library file in its own temporary folder, opened by a TABSDataObjSource
 * and wrapped in a TCodeLibDataFactory that the records and lists use. Errors raised during the
 * test are gathered in Report so that tests can check them.
 */
#pragma once
// A real library file in a temporary folder, with its source and factory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "library/AbsDataObjSource.h"
#include "library/CodeLibDataUnit.h"
#include "support/TestSupport.h"

namespace pinlore::test {

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Source = std::make_unique<TABSDataObjSource>(Dir.File("Pinlore.Abs"));
        Factory = std::make_unique<TCodeLibDataFactory>(Source.get());
    }

    // Builds an unsaved record with an empty Id and fixed hint, extension and default owner file;
    // the caller decides whether to save it.
    std::unique_ptr<TCodeInfoObj> NewMarker(const std::string& title, const std::string& type,
                                            const std::string& file = "/src/a.pas") {
        auto m = std::make_unique<TCodeInfoObj>("", Factory.get());
        m->Title = title;
        m->TypePath = type;
        m->Hint = "hint of " + title;
        m->OwnerFile = file;
        m->FileExt = ".pas";
        return m;
    }

    template <class T>
    std::unique_ptr<TDataObjList> LoadList(const std::string& condition = {}) {
        auto list = std::make_unique<TDataObjList>(T::ClassRef, Factory.get());
        list->Condition = condition;
        EXPECT_TRUE(list->Load());
        return list;
    }

    // Declared before Source and Factory, so the folder is destroyed after them.
    TempDir Dir;
    CapturedReport Report;
    std::unique_ptr<TABSDataObjSource> Source;
    std::unique_ptr<TCodeLibDataFactory> Factory;
};

}  // namespace pinlore::test
