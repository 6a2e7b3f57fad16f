#pragma once
// The library queries the windows and the command-line companion use: loading
// records by condition, deleting groups of rows, flags, existence tests and
// the rename of a type in the library and in the files.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library/CodeLibDataUnit.h"

namespace pinlore {

// A loaded list of the class over the library's factory; empty when the load
// failed. The caller owns it.
std::unique_ptr<TDataObjList> LoadList(const TDataObjClass& cls, const std::string& condition = {});
std::unique_ptr<TDataObjList> LoadFavourites();

// The markers of one file.
bool DeleteMarkersOfFile(const std::string& path);
// The markers, or the file rows, of a folder's contents, or of the one file
// when the path names a file: '/src' takes '/src' and '/src/...', never
// '/src2/...'; 'a.c' never takes 'a.c.bak'. Paths compare case-sensitively.
bool DeleteMarkersUnder(const std::string& path);
bool DeleteFilesUnder(const std::string& path);
// The markers of a type and of all its subtypes (the library only).
bool DeleteMarkersOfType(const std::string& typePath);

void AddFileRecord(const std::string& path, bool isRead);
void AddSearchPath(const std::string& path);
bool SetFileReadFlag(const std::string& path, bool isRead);

bool SearchPathExists(const std::string& path);
// The read flag of each file row, by path (the last row of a path counts).
// Reading fails with EDatabaseError.
std::unordered_map<std::string, bool> FileReadFlags();
// The read flag of a path's file row (the last row of the path counts; false
// when it has none), asked one path at a time through one prepared
// statement, so that nothing is held for the library's other files.
// Reading fails with EDatabaseError.
class TStatement;

class TFileReadFlagLookup {
public:
    TFileReadFlagLookup();
    ~TFileReadFlagLookup();
    TFileReadFlagLookup(const TFileReadFlagLookup&) = delete;
    TFileReadFlagLookup& operator=(const TFileReadFlagLookup&) = delete;
    bool operator()(std::string_view path);

private:
    std::unique_ptr<TStatement> Statement_;
};
// While it lives, the library is read with little memory: pages come through
// a small cache, and a sort larger than that cache goes to temporary files.
// For statements that walk the whole library once (the listing, an export);
// the connection's cache comes back after.
class TLeanLibraryReads {
public:
    TLeanLibraryReads();
    ~TLeanLibraryReads();
    TLeanLibraryReads(const TLeanLibraryReads&) = delete;
    TLeanLibraryReads& operator=(const TLeanLibraryReads&) = delete;

private:
    std::int64_t CacheSize_ = 0;
    bool Changed_ = false;
};
// A fingerprint of the library's file rows (their ids, paths and read
// flags): while it stays the same, so do the files a view of them shows.
// Reading fails with EDatabaseError.
std::uint64_t LibraryFilesFingerprint();
// The stored file, title, type path and hint of the markers the condition
// chooses (all when it is empty), by file (byte order) and then by id,
// handed to each row by row as the library gives them. Reading fails with
// EDatabaseError.
void ForEachMarkerRow(const std::string& condition,
                      const std::function<void(std::string_view file, std::string_view title, std::string_view typePath,
                                               std::string_view hint)>& each);
// The paths of the files under the folder (PathUnderCondition) that the
// library holds a file row or a marker of, each once, in byte order. Reading
// fails with EDatabaseError.
std::vector<std::string> LibraryFilesUnder(const std::string& dir);
// The path and read flag of the file rows the condition chooses (all when it
// is empty), by path (byte order) and then unread before read, handed to
// each row by row as the library gives them. Reading fails with
// EDatabaseError.
void ForEachFileRow(const std::string& condition, const std::function<void(std::string_view path, bool isRead)>& each);
bool MarkerExists(const TCodeInfoObj& marker);
bool SameMarker(const TCodeInfoObj& a, const TCodeInfoObj& b);

// Condition helpers.
std::string MarkerSearchTemplate();  // "代码名称 Like |类型路径 Like "
std::string Enclose(const std::string& text, const std::string& left, const std::string& right);
std::string Parenthesize(const std::string& text);

// Condition texts, for callers that build their own lists.
std::string FileCondition(const char* column, const std::string& path);       // column = path
std::string PathUnderCondition(const char* column, const std::string& path);  // the path or its contents
std::string TypeAndSubtypesCondition(const std::string& typePath);

}  // namespace pinlore
