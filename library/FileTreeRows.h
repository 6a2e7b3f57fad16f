#pragma once
// The file tree's reads of the library's file rows, a folder at a time: the
// entries directly inside a folder, the folders the tree starts from, and the
// count of files and read files under a folder, taken a chunk of rows at a
// time. None of them holds more than one folder's entries: the tree asks for
// what it shows.
//
// Paths compare byte by byte (letter case counts); a folder's contents are
// the paths that begin with the folder and a "/". A path with several file
// rows is one file, whose read flag is that of its last row.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pinlore {

// Which files a view of the file rows shows.
enum class TReadFilter { All, Read, Unread };

struct TFolderEntry {
    std::string Name;  // a folder's or a file's name; a top entry's whole path
    bool Folder = false;
    bool Read = false;  // files only
};

// The files under a folder counted from the start of its contents up to
// Last (a path; Done when nothing under the folder follows it).
struct TReadCount {
    std::int64_t Files = 0;
    std::int64_t Read = 0;
    std::string Last;
    bool Done = false;
};

class TFileTreeRows {
public:
    // Reads over the connection; it must stay open while this lives.
    explicit TFileTreeRows(sqlite3* db);
    ~TFileTreeRows();
    TFileTreeRows(const TFileTreeRows&) = delete;
    TFileTreeRows& operator=(const TFileTreeRows&) = delete;

    // The folders and files directly inside folder (a path, its trailing "/"
    // optional) that hold or are files the filter shows, in the byte order of
    // their paths ("b-c/" before "b/"). Raises EDatabaseError.
    std::vector<TFolderEntry> FolderEntries(std::string_view folder, TReadFilter filter);

    // The entries the tree starts from, in byte order: each of the given
    // folders (the search paths) that holds a file the filter shows, and the
    // folder of every such file under none of them; an entry inside another
    // is left out (the other shows it). A file row whose path names no
    // folder is an entry of its own (a file). Raises EDatabaseError.
    std::vector<TFolderEntry> TopEntries(const std::vector<std::string>& folders, TReadFilter filter);

    // Counts the files under folder ("" for the whole library) that follow
    // after (a path; "" for the start), adding to count; stops at a file's
    // end once about limit rows were read, setting count.Last, or at the
    // end (count.Done). Raises EDatabaseError.
    void CountFrom(std::string_view folder, TReadCount& count, int limit);

    // Whether the library holds a file row of exactly this path.
    bool HasFile(std::string_view path);

    // The range of the folder's contents: from prefix (the folder and a "/")
    // up to, not including, upper ("0" follows "/" in byte order).
    static std::string Prefix(std::string_view folder);
    static std::string Upper(std::string_view prefix);

private:
    sqlite3* Db_;
};

}  // namespace pinlore
