// Record states, saving, and lists loaded by a condition.
#include "LibraryFixture.h"

namespace pinlore::test {
namespace {

using DataObjTest = LibraryTest;

// A new record keeps state dosNew even when marked modified, so Save inserts it and gives it an
// Id. Only a saved record moves to dosModified, and saving it then writes the change back.
TEST_F(DataObjTest, RecordMovesThroughNewSavedModified) {
    TSearchPathObj path("", Factory.get());
    EXPECT_EQ(path.State, dosNew);
    EXPECT_TRUE(path.Id.empty());

    path.FullPath = "/first";
    path.MarkModified();  // a new record stays new and is still inserted
    EXPECT_EQ(path.State, dosNew);
    path.Save();
    EXPECT_EQ(path.State, dosSaved);
    ASSERT_FALSE(path.Id.empty());

    path.Save();  // a saved record writes nothing: still one row
    EXPECT_EQ(LoadList<TSearchPathObj>()->Count(), 1);

    path.FullPath = "/changed";
    path.MarkModified();
    EXPECT_EQ(path.State, dosModified);
    path.Save();
    EXPECT_EQ(path.State, dosSaved);

    // Reloading checks that the second save updated the row in place: one row, the new path, the
    // same Id and state dosSaved.
    auto all = LoadList<TSearchPathObj>();
    ASSERT_EQ(all->Count(), 1);
    EXPECT_EQ(all->ItemAs<TSearchPathObj>(0)->FullPath, "/changed");
    EXPECT_EQ(all->ItemAs<TSearchPathObj>(0)->Id, path.Id);
    EXPECT_EQ(all->ItemAs<TSearchPathObj>(0)->State, dosSaved);
}

// A record built with the Id of a saved row loads that row's fields and starts as dosSaved.
TEST_F(DataObjTest, ConstructingByIdLoadsOrKeepsDefaults) {
    auto m = NewMarker("Parse", "Parsing\\");
    m->Save();

    TCodeInfoObj loaded(m->Id, Factory.get());
    EXPECT_EQ(loaded.State, dosSaved);
    EXPECT_EQ(loaded.Title, "Parse");

    // An Id that matches no row, is not a number or carries SQL text leaves a fresh record:
    // dosNew, with empty Id and Title.
    for (std::string id : {"999999", "not-a-number", "1 or 1=1"}) {
        TCodeInfoObj missing(id, Factory.get());
        EXPECT_EQ(missing.State, dosNew) << id;
        EXPECT_TRUE(missing.Id.empty()) << id;
        EXPECT_TRUE(missing.Title.empty()) << id;
    }
    TCodeInfoObj none("", Factory.get());
    EXPECT_FALSE(Factory->LoadRecord(none, ""));
}

TEST_F(DataObjTest, DeleteRemovesTheRowButKeepsTheObject) {
    auto m = NewMarker("Gone", "X\\");
    m->Save();
    // Delete reports success and removes the row, but it does not reset the object's State.
    EXPECT_TRUE(m->Delete());
    EXPECT_EQ(m->State, dosSaved);
    EXPECT_EQ(LoadList<TCodeInfoObj>()->Count(), 0);
}

TEST_F(DataObjTest, ListsLoadAppendDeleteAndRelease) {
    EXPECT_EQ(LoadList<TCodeInfoObj>()->Count(), 0);  // empty table: true, no records

    for (auto [title, type] : {std::pair{"a", "A\\"}, {"b", "A\\"}, {"c", "B\\"}}) NewMarker(title, type)->Save();

    // Only the two records saved with type path "A\\" match, and they come back in the order they
    // were saved.
    auto list = LoadList<TCodeInfoObj>("类型路径='A\\'");
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->ItemAs<TCodeInfoObj>(0)->Title, "a");
    EXPECT_EQ(list->ItemAs<TCodeInfoObj>(1)->Title, "b");
    ASSERT_TRUE(list->Load());  // a second load appends the rows again
    // Four: the same two rows are appended after the first two, with no check for duplicates.
    EXPECT_EQ(list->Count(), 4);

    // Records handed to a new owner outlive the list.
    auto taken = list->Release();
    EXPECT_EQ(list->Count(), 0);
    list.reset();
    ASSERT_EQ(taken.size(), 4u);
    // Index 3 holds "b" because the second load appended a, b after the first a, b.
    EXPECT_EQ(static_cast<TCodeInfoObj*>(taken[3].get())->Title, "b");

    auto byB = std::make_unique<TDataObjList>(TCodeInfoObj::ClassRef, Factory.get());
    byB->Condition = "类型路径='B\\'";
    // DeleteAll on a list that was never loaded deletes the rows its Condition selects: only "c"
    // goes, and a and b remain.
    EXPECT_TRUE(byB->DeleteAll());
    EXPECT_EQ(LoadList<TCodeInfoObj>()->Count(), 2);

    auto all = std::make_unique<TDataObjList>(TCodeInfoObj::ClassRef, Factory.get());
    // With an empty Condition, every row of the table is deleted.
    EXPECT_TRUE(all->DeleteAll());
    EXPECT_EQ(LoadList<TCodeInfoObj>()->Count(), 0);
    EXPECT_TRUE(Report.Errors.empty());
}

TEST_F(DataObjTest, FreeItemsThenReleaseLeavesNothingBehind) {
    NewMarker("a", "A\\")->Save();
    auto list = LoadList<TCodeInfoObj>();
    ASSERT_EQ(list->Count(), 1);
    EXPECT_TRUE(FreeItems(*list));
    // FreeItems empties the slot but keeps the count, so Release is still needed to empty the
    // list.
    EXPECT_EQ(list->Item(0), nullptr);
    list->Release();
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(DataObjTest, FailingStatementsAreReportedAndPassedUp) {
    auto list = std::make_unique<TDataObjList>(TCodeInfoObj::ClassRef, Factory.get());
    list->Condition = "no_such_column=1";
    EXPECT_FALSE(list->Load());
    EXPECT_FALSE(list->DeleteAll());
    ASSERT_EQ(Report.Errors.size(), 2u);
    // Each report holds the full statement, with the Condition placed after "where" following the
    // table name.
    EXPECT_EQ(Report.Errors[0], "SQL语句出现执行错误: select * from 代码信息表  where no_such_column=1");
    EXPECT_EQ(Report.Errors[1], "SQL语句出现执行错误: Delete from 代码信息表  where no_such_column=1");

    // A statement text can never carry a second statement.
    EXPECT_FALSE(Source->ExecuteSQL("Delete from 代码信息表; Delete from 搜索路径表"));
}

}  // namespace
}  // namespace pinlore::test
