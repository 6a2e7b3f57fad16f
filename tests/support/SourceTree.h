#pragma once
// Sources with markers in a temporary folder, and what the library of the
// open data module holds of them. SourceTree is mixed into a fixture that
// starts the data module on a program folder of its own.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "library/CodeLibDataUnit.h"
#include "service/LibraryQueries.h"
#include "service/uPublicUnit.h"
#include "support/TestSupport.h"

namespace pinlore::test {

// A marker of the file, saved into the library; its extension is the file's.
inline std::unique_ptr<TCodeInfoObj> SavedMarker(const std::string& title, const std::string& type,
                                                 const std::string& file, const std::string& hint = "") {
    auto m = std::make_unique<TCodeInfoObj>("", &LibraryFactory());
    m->Title = title;
    m->TypePath = type;
    m->OwnerFile = file;
    m->Hint = hint;
    const auto dot = file.find_last_of('.');
    m->FileExt = dot == std::string::npos ? std::string() : file.substr(dot);
    m->SplitTitlePrefix();
    m->Save();
    return m;
}

class SourceTree {
protected:
    // A marker line in "//" comments.
    static std::string Marker(const std::string& title, const std::string& type = "T\\") {
        return "//<-M-><-C->" + title + "</-C-><-T->" + type + "</-T-><-H-></-H-></-M->";
    }
    // Writes a file under Src, folders made as needed; lines end with LF.
    std::string Put(const std::string& rel, const std::vector<std::string>& lines) {
        std::filesystem::path p = Src.Path() / rel;
        std::filesystem::create_directories(p.parent_path());
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        WriteBytes(p.string(), text);
        return p.string();
    }
    // A path under Src, without a trailing slash.
    std::string Dir(const std::string& rel = "") const {
        std::string d = (Src.Path() / rel).string();
        while (d.size() > 1 && d.back() == '/') d.pop_back();
        return d;
    }

    // Titles of the library's markers of a file, in the order of their Ids.
    static std::vector<std::string> TitlesByIdOf(const std::string& file) {
        auto list = LoadList(TCodeInfoObj::ClassRef, FileCondition(lib::kOwnerFile, file));
        std::vector<std::pair<long long, std::string>> rows;
        for (int i = 0; i < list->Count(); ++i)
            rows.emplace_back(std::atoll(list->Item(i)->Id.c_str()), list->ItemAs<TCodeInfoObj>(i)->Title);
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> titles;
        for (auto& r : rows) titles.push_back(r.second);
        return titles;
    }
    // The library's file rows, sorted.
    static std::vector<std::string> LibraryFiles() {
        auto list = LoadList(TFileInfoObj::ClassRef);
        std::vector<std::string> files;
        for (int i = 0; i < list->Count(); ++i) files.push_back(list->ItemAs<TFileInfoObj>(i)->FullPath);
        std::sort(files.begin(), files.end());
        return files;
    }
    static int MarkerRows() { return LoadList(TCodeInfoObj::ClassRef)->Count(); }

    TempDir Src;
};

}  // namespace pinlore::test
