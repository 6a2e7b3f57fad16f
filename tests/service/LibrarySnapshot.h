#pragma once
// What the library holds, ids left out, and what a fresh scan would leave:
// for tests that change files from outside and bring the library in step.
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ReloadFixture.h"
#include "service/Reload.h"

namespace pinlore::test {

// Each file row with its read flag, and each file's markers in id order.
struct Library {
    std::map<std::string, bool> Files;
    std::map<std::string, std::vector<std::string>> Markers;
    bool operator==(const Library&) const = default;
};

inline void PrintTo(const Library& l, std::ostream* os) {
    for (const auto& [f, read] : l.Files) *os << "\n  " << f << (read ? " read" : "");
    for (const auto& [f, ms] : l.Markers) {
        *os << "\n  " << f << ":";
        for (const auto& m : ms) *os << " [" << m << "]";
    }
}

inline Library TakeLibrary() {
    Library l;
    auto files = LoadList(TFileInfoObj::ClassRef);
    for (int i = 0; i < files->Count(); ++i) {
        auto* f = files->ItemAs<TFileInfoObj>(i);
        EXPECT_EQ(l.Files.count(f->FullPath), 0u) << "two rows for " << f->FullPath;
        l.Files[f->FullPath] = f->IsRead;
    }
    std::vector<std::tuple<std::string, long long, std::string>> rows;
    auto markers = LoadList(TCodeInfoObj::ClassRef);
    for (int i = 0; i < markers->Count(); ++i) {
        auto* m = markers->ItemAs<TCodeInfoObj>(i);
        rows.emplace_back(m->OwnerFile, std::atoll(m->Id.c_str()),
                          m->TitlePrefix + m->Title + "|" + m->TypePath + "|" + m->Hint + "|" + m->FileExt);
    }
    std::sort(rows.begin(), rows.end());
    for (auto& [owner, id, text] : rows) l.Markers[owner].push_back(text);
    return l;
}

inline void WaitForClockTick() {
    timespec res{};
    ::clock_getres(CLOCK_REALTIME_COARSE, &res);
    std::this_thread::sleep_for(std::chrono::nanoseconds(2 * res.tv_nsec) + std::chrono::milliseconds(5));
}

class LibrarySnapshotTest : public ReloadTest {
protected:
    // What a full reload of the folder leaves, without keeping it.
    Library FreshScan(const std::string& dir) {
        sqlite3* db = LibrarySource().Handle();
        EXPECT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        int markers = 0, files = 0;
        ReloadPath(dir, markers, files, false, true);
        Library l = TakeLibrary();
        EXPECT_EQ(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        return l;
    }
};

}  // namespace pinlore::test
