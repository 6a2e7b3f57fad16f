/*
 * Decides which entries a directory walk leaves out: folder patterns from the settings and from
 * the current run, and the patterns of .gitignore and .ignore files. Patterns go through a
 * git-style wildcard matcher (Wild), where one '*' stays within a path component and a '**'
 * between slashes spans folders. TIgnoreFilter keeps a stack of levels in step with the walk's
 * EnterDirectory and LeaveDirectory calls, each holding its folder's ignore lists, plus the lists
 * of the folders above the root up to the top of its work tree. The run's additions live in one
 * process-wide copy behind a mutex; TRunWalkExclusions adds to it for its lifetime, and
 * WalkExclusionsOf merges it into the settings.
 */
#include "import/IgnoreRules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <mutex>
#include <optional>

#include "base/IniFile.h"

namespace pinlore {

namespace {

// --- wildcard matching -------------------------------------------------------

enum TWild { kMatch, kNoMatch, kAbortAll, kAbortToStarStar };

// True when c is in the POSIX class of that name, by the ctype functions of the current C locale;
// an unknown name matches no character.
bool InClass(std::string_view name, unsigned char c) {
    if (name == "alnum") return std::isalnum(c);
    if (name == "alpha") return std::isalpha(c);
    if (name == "blank") return c == ' ' || c == '\t';
    if (name == "cntrl") return std::iscntrl(c);
    if (name == "digit") return std::isdigit(c);
    if (name == "graph") return std::isgraph(c);
    if (name == "lower") return std::islower(c);
    if (name == "print") return std::isprint(c);
    if (name == "punct") return std::ispunct(c);
    if (name == "space") return std::isspace(c);
    if (name == "upper") return std::isupper(c);
    if (name == "xdigit") return std::isxdigit(c);
    return false;
}

// Matches the bracket expression starting at p[pi] == '[' against c; pi ends
// on its closing ']'. kAbortAll for a bracket that never closes.
TWild MatchBracket(std::string_view p, std::size_t& pi, unsigned char c) {
    auto at = [&](std::size_t i) -> unsigned char { return i < p.size() ? static_cast<unsigned char>(p[i]) : 0; };
    // '^' is read as '!', so both negate the bracket.
    unsigned char pc = at(++pi);
    if (pc == '^') pc = '!';
    bool negated = pc == '!';
    if (negated) pc = at(++pi);
    bool matched = false;
    unsigned char prev = 0;
    // A do-while, so the first member is read before any ']' is looked for: in '[]a]' or '[!]a]'
    // the first ']' is a member, not the end.
    do {
        if (!pc) return kAbortAll;
        if (pc == '\\') {
            pc = at(++pi);
            if (!pc) return kAbortAll;
            if (c == pc) matched = true;
        } else if (pc == '-' && prev && at(pi + 1) && at(pi + 1) != ']') {
            // A range needs a start (prev) and an end other than ']': 'a-z' spans, while a '-'
            // first or just before ']' is a literal.
            pc = at(++pi);
            if (pc == '\\') {
                pc = at(++pi);
                if (!pc) return kAbortAll;
            }
            if (c <= pc && c >= prev) matched = true;
            pc = 0;  // a range does not start another
        } else if (pc == '[' && at(pi + 1) == ':') {
            // A class such as '[:digit:]' runs to the next ':]'; pi is left on its ']' and prev is
            // cleared, so a '-' after it starts no range.
            std::size_t end = p.find(":]", pi + 2);
            if (end == std::string_view::npos) return kAbortAll;
            std::string_view name = p.substr(pi + 2, end - pi - 2);
            if (InClass(name, c)) matched = true;
            pi = end + 1;
            pc = 0;
        } else if (c == pc) {
            matched = true;
        }
        prev = pc;
        pc = at(++pi);
    } while (pc != ']');
    // A '/' never matches a bracket, negated or not, so '[!a]' cannot reach into another
    // component.
    return (matched == negated || c == '/') ? kNoMatch : kMatch;
}

// kNoMatch lets an enclosing '*' try a later start; kAbortAll means the text ran out, so no later
// start can match; kAbortToStarStar means a single '*' would have to cross a '/', so only an
// enclosing '**' goes on trying.
TWild Wild(std::string_view p, std::size_t pi, std::string_view t, std::size_t ti) {
    for (; pi < p.size(); ++pi, ++ti) {
        char pc = p[pi];
        // The text is used up while the pattern still needs a character; only a '*' can match the
        // empty rest.
        if (ti == t.size() && pc != '*') return kAbortAll;
        switch (pc) {
            case '\\':
                ++pi;
                // A backslash makes the next pattern character literal; a lone backslash at the
                // end never matches.
                if (pi == p.size() || t[ti] != p[pi]) return kNoMatch;
                break;
            case '?':
                if (t[ti] == '/') return kNoMatch;
                break;
            case '[': {
                TWild r = MatchBracket(p, pi, static_cast<unsigned char>(t[ti]));
                if (r != kMatch) return r;
                break;
            }
            case '*': {
                bool matchSlash = false;
                std::size_t first = pi;
                while (pi + 1 < p.size() && p[pi + 1] == '*') ++pi;
                if (pi > first) {
                    // "**" counts only between slashes or the ends.
                    bool before = first == 0 || p[first - 1] == '/';
                    bool after = pi + 1 == p.size() || p[pi + 1] == '/';
                    if (before && after) {
                        if (pi + 1 < p.size() && Wild(p, pi + 2, t, ti) == kMatch) return kMatch;
                        matchSlash = true;
                    }
                }
                ++pi;
                if (pi == p.size()) {
                    // A trailing single '*' takes the rest only when it holds no '/': 'a*' matches
                    // 'abc' but not 'ab/c'.
                    if (!matchSlash && t.find('/', ti) != std::string_view::npos) return kAbortToStarStar;
                    return kMatch;
                }
                // Example: '*.o' on 'a/b.o' fails at 'a', then at '/' gives kAbortToStarStar,
                // since one '*' cannot reach 'b.o'.
                for (;; ++ti) {
                    if (ti == t.size()) return kAbortAll;
                    TWild r = Wild(p, pi, t, ti);
                    if (r != kNoMatch) {
                        if (!matchSlash || r != kAbortToStarStar) return r;
                    } else if (!matchSlash && t[ti] == '/') {
                        return kAbortToStarStar;
                    }
                }
            }
            default:
                if (t[ti] != pc) return kNoMatch;
        }
    }
    // The pattern is used up, so the text must be too.
    return ti == t.size() ? kMatch : kNoMatch;
}

// --- ignore files ------------------------------------------------------------

bool IsDir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat, so a '.git' that is a file or a symbolic link counts as well as a folder.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The text of a regular file; false when there is none to read.
bool ReadIgnoreFile(const std::string& path, std::string& text) {
    // O_NONBLOCK keeps a FIFO named like an ignore file from blocking the open; fstat then refuses
    // anything but a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    text.clear();
    char buffer[8192];
    ssize_t n;
    while (ok && (n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return ok;
}

std::string ParentDir(const std::string& dir) {  // dir with a trailing '/'
    // Example: '/a/b/' finds the '/' before its trailing one, at 2, giving '/a/'; '/a/' gives '/'.
    std::size_t slash = dir.rfind('/', dir.size() - 2);
    return slash == std::string::npos ? "/" : dir.substr(0, slash + 1);
}

class TIgnoreFilter final : public TWalkFilter {
public:
    TIgnoreFilter(std::string root, const TWalkExclusions& exclusions)
        : Root_(std::move(root)), UseIgnoreFiles_(exclusions.UseIgnoreFiles) {
        // A trailing '/' lines Root_ up with the walk's folder paths, for the prefix tests and the
        // relative paths cut from them.
        if (Root_.empty() || Root_.back() != '/') Root_ += '/';
        std::string_view list = exclusions.ExcludeDirs;
        // Splits at ';', trims blanks at both ends and drops empty items: ' build ; ;obj' gives
        // 'build/' and 'obj/'.
        while (!list.empty()) {
            std::size_t semi = list.find(';');
            std::string item(list.substr(0, semi));
            list = semi == std::string_view::npos ? std::string_view() : list.substr(semi + 1);
            while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
            std::size_t start = item.find_first_not_of(" \t");
            if (start == std::string::npos) continue;
            item.erase(0, start);
            if (item.back() != '/') item += '/';  // folders only
            ExcludeDirs_.AddLine(item);
        }
        // A root that holds '.git' itself has nothing above it to load.
        if (UseIgnoreFiles_ && !Exists(Root_ + ".git")) LoadAncestors();
    }

    void EnterDirectory(const std::string& dir) override {
        // A walk that ended by an error never left its folders.
        while (!Stack_.empty() && !dir.starts_with(Stack_.back().Dir)) Stack_.pop_back();
        TLevel level;
        level.Dir = dir;
        // Lists are read as each folder is entered and dropped when it is left, so only the
        // current branch's lists are held.
        if (UseIgnoreFiles_) Load(level);
        Stack_.push_back(std::move(level));
    }

    void LeaveDirectory() override {
        if (!Stack_.empty()) Stack_.pop_back();
    }

    bool LeavesOut(std::string_view name, bool isDir) override {
        if (Stack_.empty()) return false;
        std::string path = Stack_.back().Dir;
        path.append(name);
        // With ignore files in use a '.git' folder is left out ahead of any pattern, so '!.git'
        // cannot bring it back.
        if (isDir && UseIgnoreFiles_ && name == ".git") return true;
        // ExcludeDirs is matched as for a folder and only under the root: 'build/' has no inner
        // '/' and matches a 'build' folder at any depth, while 'src/build/' matches only that
        // path.
        if (isDir && !ExcludeDirs_.Empty() && path.starts_with(Root_) &&
            ExcludeDirs_.Match(std::string_view(path).substr(Root_.size()), true) == TIgnoreList::Ignored)
            return true;
        if (!UseIgnoreFiles_) return false;
        // The deepest folder with a matching pattern decides, then the folders above the root,
        // nearest first; with none the entry stays.
        for (auto level = Stack_.rbegin(); level != Stack_.rend(); ++level)
            if (auto verdict = Verdict(*level, path, isDir)) return *verdict;
        for (auto level = Ancestors_.rbegin(); level != Ancestors_.rend(); ++level)
            if (auto verdict = Verdict(*level, path, isDir)) return *verdict;
        return false;
    }

private:
    struct TLevel {
        std::string Dir;
        std::vector<TIgnoreList> Lists;  // .gitignore, then .ignore
    };

    // .ignore is stored after .gitignore and Verdict reads the lists backwards, so .ignore wins
    // where both match.
    static void Load(TLevel& level) {
        std::string text;
        for (const char* name : {".gitignore", ".ignore"}) {
            if (!ReadIgnoreFile(level.Dir + name, text)) continue;
            TIgnoreList list;
            list.AddText(text);
            if (!list.Empty()) level.Lists.push_back(std::move(list));
        }
    }

    static std::optional<bool> Verdict(const TLevel& level, const std::string& path, bool isDir) {
        if (level.Lists.empty() || !path.starts_with(level.Dir)) return std::nullopt;
        std::string_view relative = std::string_view(path).substr(level.Dir.size());
        for (auto list = level.Lists.rbegin(); list != level.Lists.rend(); ++list) {
            auto verdict = list->Match(relative, isDir);
            if (verdict != TIgnoreList::NoMatch) return verdict == TIgnoreList::Ignored;
        }
        return std::nullopt;
    }

    // The ignore files above the root, up to the top of its work tree.
    void LoadAncestors() {
        // chain collects the root's parents, nearest first; once one holds '.git' they are loaded
        // from that top down, so Ancestors_ runs from the top to the root's parent. With no '.git'
        // up to '/', nothing is loaded.
        std::vector<std::string> chain;
        std::string dir = Root_;
        while (dir != "/") {
            dir = ParentDir(dir);
            chain.push_back(dir);
            if (Exists(dir + ".git")) {
                for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                    TLevel level;
                    level.Dir = *it;
                    Load(level);
                    if (!level.Lists.empty()) Ancestors_.push_back(std::move(level));
                }
                return;
            }
        }
    }

    std::string Root_;
    bool UseIgnoreFiles_;
    TIgnoreList ExcludeDirs_;
    std::vector<TLevel> Ancestors_;
    std::vector<TLevel> Stack_;
};

std::mutex& RunMutex() {
    static std::mutex mutex;
    return mutex;
}
// Read and changed only under RunMutex.
TWalkExclusions& RunExclusions() {
    static TWalkExclusions exclusions;
    return exclusions;
}

// Case-insensitive: 'True', '1', 'YES' and 'on' count; anything else is false.
bool TrueText(std::string value) {
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value == "true" || value == "1" || value == "yes" || value == "on";
}

// Joins two ';' lists without an empty item: ('a', '') gives 'a', ('a', 'b') gives 'a;b'.
std::string JoinPatterns(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + ";" + b;
}

}  // namespace

bool WildMatch(std::string_view pattern, std::string_view text) { return Wild(pattern, 0, text, 0) == kMatch; }

// --- TIgnoreList ---------------------------------------------------------------

void TIgnoreList::AddText(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a UTF-8 byte order mark, as git skips it
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A '\r' before the '\n' is dropped, so CRLF files read like LF ones.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        AddLine(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

void TIgnoreList::AddLine(std::string_view line) {
    // Trailing spaces go unless the last one is escaped.
    std::size_t keep = line.size();
    while (keep > 0 && line[keep - 1] == ' ') {
        std::size_t backslashes = 0;
        while (backslashes < keep - 1 && line[keep - 2 - backslashes] == '\\') ++backslashes;
        if (backslashes % 2 == 1) break;
        --keep;
    }
    line = line.substr(0, keep);
    // Blank lines and '#' comments add nothing; '\#' reaches the matcher, which reads it as a
    // literal '#'.
    if (line.empty() || line.front() == '#') return;
    TPattern pattern;
    if (line.front() == '!') {
        pattern.Negated = true;
        line.remove_prefix(1);
    }
    // The trailing '/' is removed before the name-only test, so 'build/' still matches by name at
    // any depth.
    if (!line.empty() && line.back() == '/') {
        pattern.DirOnly = true;
        line.remove_suffix(1);
    }
    if (line.empty()) return;
    // Decided before a leading '/' is stripped, so '/build' is anchored to the list's folder while
    // 'build' matches the name anywhere below it.
    pattern.NameOnly = line.find('/') == std::string_view::npos;
    if (line.front() == '/') line.remove_prefix(1);
    pattern.Text = std::string(line);
    Patterns_.push_back(std::move(pattern));
}

TIgnoreList::TVerdict TIgnoreList::Match(std::string_view relativePath, bool isDir) const {
    std::size_t slash = relativePath.rfind('/');
    std::string_view name = slash == std::string_view::npos ? relativePath : relativePath.substr(slash + 1);
    // Last pattern first, so a later line overrides an earlier one: '*.log' then '!keep.log' keeps
    // keep.log.
    for (auto it = Patterns_.rbegin(); it != Patterns_.rend(); ++it) {
        if (it->DirOnly && !isDir) continue;
        if (WildMatch(it->Text, it->NameOnly ? name : relativePath)) return it->Negated ? Included : Ignored;
    }
    return NoMatch;
}

// --- settings and the run's additions ----------------------------------------------

bool TWalkExclusions::Any() const {
    // An ExcludeDirs of only ';', spaces and tabs counts as none.
    return UseIgnoreFiles || ExcludeDirs.find_first_not_of("; \t") != std::string::npos;
}

// With no settings only the run's additions apply; the settings' list comes before the run's.
TWalkExclusions WalkExclusionsOf(const TIniFile* settings) {
    TWalkExclusions result;
    if (settings) {
        result.ExcludeDirs = settings->ReadString("Setup", "ExcludeDirs", "");
        result.UseIgnoreFiles = TrueText(settings->ReadString("Setup", "UseIgnoreFiles", "False"));
    }
    std::lock_guard lock(RunMutex());
    result.ExcludeDirs = JoinPatterns(result.ExcludeDirs, RunExclusions().ExcludeDirs);
    result.UseIgnoreFiles = result.UseIgnoreFiles || RunExclusions().UseIgnoreFiles;
    return result;
}

// Snapshots the current additions and adds to them; the destructor restores the snapshot, so
// nested scopes must end in the reverse order of their start.
TRunWalkExclusions::TRunWalkExclusions(const std::string& excludeDirs, bool useIgnoreFiles) {
    std::lock_guard lock(RunMutex());
    Previous_ = RunExclusions();
    RunExclusions().ExcludeDirs = JoinPatterns(Previous_.ExcludeDirs, excludeDirs);
    RunExclusions().UseIgnoreFiles = Previous_.UseIgnoreFiles || useIgnoreFiles;
}

TRunWalkExclusions::~TRunWalkExclusions() {
    std::lock_guard lock(RunMutex());
    RunExclusions() = Previous_;
}

std::shared_ptr<TWalkFilter> MakeWalkFilter(const std::string& root, const TWalkExclusions& exclusions) {
    // Null when nothing is excluded or the root is no directory (symbolic links followed); the
    // walk then goes unfiltered.
    if (!exclusions.Any() || !IsDir(root)) return nullptr;
    return std::make_shared<TIgnoreFilter>(root, exclusions);
}

}  // namespace pinlore
