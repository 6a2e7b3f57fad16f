#pragma once
// Leaving folders out of walks: folder name patterns from the settings
// ([Setup] "ExcludeDirs", separated by ";") and, with [Setup] "UseIgnoreFiles",
// the .gitignore and .ignore files of the walked tree, read the way git reads
// .gitignore files:
//  - blank lines and lines starting with "#" are skipped; trailing spaces are
//    dropped unless escaped with "\"; "\" escapes the next character;
//  - "!" re-includes what an earlier pattern left out (but nothing inside a
//    folder that is left out: such a folder is not walked);
//  - a trailing "/" matches folders only;
//  - a pattern without any other "/" matches a name at any depth; one with a
//    "/" at its start or in its middle is anchored at the folder of its file;
//  - "*", "?" and "[...]" never match "/"; "**/" matches any number of
//    folders, "/**" everything inside;
//  - a deeper file overrides a higher one, and within a file the last
//    matching pattern decides; .ignore is read after .gitignore.
// Ignore files of the folders above the walked one count up to the top of
// its git work tree (the nearest folder holding ".git"). ".git" folders are
// left out whenever ignore files are honoured.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "import/FILEFIND.h"

namespace pinlore {

class TIniFile;

// git's wildcard matching of a path: "*", "?" and "[...]" do not match "/",
// "**" between slashes matches across them.
bool WildMatch(std::string_view pattern, std::string_view text);

// The patterns of one ignore file, relative to its folder.
class TIgnoreList {
public:
    enum TVerdict { NoMatch, Ignored, Included };

    // Adds the lines of an ignore file's text.
    void AddText(std::string_view text);
    // Adds one line (comments and blank lines add nothing).
    void AddLine(std::string_view line);
    bool Empty() const { return Patterns_.empty(); }

    // The verdict of the last pattern matching the path (relative to the
    // list's folder, "/"-separated, no leading "/").
    TVerdict Match(std::string_view relativePath, bool isDir) const;

private:
    struct TPattern {
        std::string Text;
        bool Negated = false;
        bool DirOnly = false;
        bool NameOnly = false;  // no "/": matched against the last name
    };
    std::vector<TPattern> Patterns_;
};

// What walks leave out.
struct TWalkExclusions {
    std::string ExcludeDirs;  // folder name patterns separated by ";"
    bool UseIgnoreFiles = false;
    bool Any() const;
};

// The settings' [Setup] "ExcludeDirs" and "UseIgnoreFiles" (read as true for
// "True", "1", "Yes" or "On" in any case) with this run's additions (see
// TRunWalkExclusions). No settings: only the run's additions.
TWalkExclusions WalkExclusionsOf(const TIniFile* settings);

// For the lifetime of the object, every walk also leaves out the folders
// matching these ";"-separated patterns, and honours ignore files when asked
// (pinlore-cli's --exclude and --ignore-files). Restores the previous ones.
class TRunWalkExclusions {
public:
    TRunWalkExclusions(const std::string& excludeDirs, bool useIgnoreFiles);
    ~TRunWalkExclusions();
    TRunWalkExclusions(const TRunWalkExclusions&) = delete;
    TRunWalkExclusions& operator=(const TRunWalkExclusions&) = delete;

private:
    TWalkExclusions Previous_;
};

// The walk filter of the exclusions for a walk of root; null when nothing is
// left out, so that such a walk costs nothing more.
std::shared_ptr<TWalkFilter> MakeWalkFilter(const std::string& root, const TWalkExclusions& exclusions);

}  // namespace pinlore
