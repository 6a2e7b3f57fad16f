#pragma once
// A generated marker library for the benchmarks that work on a filled
// library: markers of the same shape as bench_records' rows, spread over a
// number of files in folders of 20, one type in four shared by a quarter of
// all markers ('Hot\Topic\').
#include <string>

#include "library/CodeLibDataUnit.h"
#include "service/LibraryQueries.h"
#include "service/uPublicUnit.h"

namespace pinlore::bench {

inline std::string BenchFileName(int file) {
    return "/home/user/src/project/module" + std::to_string(file / 20) + "/file" + std::to_string(file) + ".cpp";
}

// Stores markers and files in the library of the data module in force.
inline void MakeLibrary(int markers, int files) {
    TABSDataObjSource& source = LibrarySource();
    source.StartTransaction();
    for (int i = 0; i < markers; ++i) {
        TCodeInfoObj m("", &LibraryFactory());
        m.Title = (i % 10 == 0 ? "-" : "") + std::string("Marker title number ") + std::to_string(i);
        m.SplitTitlePrefix();
        m.Hint = "A hint that explains marker " + std::to_string(i) + " in a few words";
        m.TypePath = i % 4 == 0 ? std::string("Hot\\Topic\\")
                                : "Area" + std::to_string(i % 17) + "\\Topic" + std::to_string(i % 5) + "\\";
        m.OwnerFile = BenchFileName(i % files);
        m.FileExt = ".cpp";
        m.Save();
    }
    for (int f = 0; f < files; ++f) AddFileRecord(BenchFileName(f), f % 3 == 0);
    source.Commit();
}

}  // namespace pinlore::bench
