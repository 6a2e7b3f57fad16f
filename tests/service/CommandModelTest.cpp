// Random marker commands against a small reference model. After every
// command, through the same core routines the window and pinlore-cli call:
//  (a) every file holds exactly what the model of the command says (nothing
//      outside the marker text changes), and a refused command changes
//      neither a file nor the library;
//  (b) the library holds exactly what a fresh scan of the files stores, and
//      that scan reads the files as the model's own reading does.
//
// The run is seeded: PINLORE_MODEL_SEED and PINLORE_MODEL_STEPS choose it.
// A failure prints the seed of its sequence, which replays that sequence
// alone, and the commands that led to it; PINLORE_MODEL_KEEP_GOING=1 goes on
// with the next sequence after a failure.
#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

#include "MarkerLineModel.h"
#include "ServiceFixture.h"
#include "library/AbsDataObjSource.h"
#include "base/FileIO.h"
#include "service/BrowseQueries.h"
#include "service/MarkerCommands.h"
#include "service/MarkerLocator.h"
#include "service/PageFile.h"
#include "service/Reload.h"

namespace pinlore::test {
namespace {

constexpr std::uint64_t kDefaultSeed = 20261213;
constexpr long kDefaultSteps = 2500;

// ---------------------------------------------------------------------------
// The files of a run.

struct FileKind {
    const char* Ext;
    const char* Start;
    const char* Finish;
};

// The first settings file's types, and one of block comments in two characters.
const FileKind kKinds[] = {
    {".pas", "{", "}"}, {".c", "//", ""},  {".css", "/*", "*/"}, {".py", "#", ""}, {".html", "<!--", "-->"},
    {".vb", "'", ""},   {".asm", ";", ""}, {".cob", "*>", ""},   {".f", "!", ""},
};

// Delimiters other than a file type's own that a marker may be written with.
const std::pair<const char*, const char*> kOtherDelimiters[] = {
    {"//", ""}, {"{", "}"}, {"/*", "*/"}, {"#", ""}, {"(*", "*)"}, {"{ ", " }"}, {"", ""},
};

// Values as marker lines in files hold them (escaped).
const char* const kFileTitles[] = {"abc", "ABC", "Abc", "fix me", "-fav", "--x", "a_13_10b", "x", "", "-"};
const char* const kFileTypes[] = {"T\\", "t\\", "A\\B\\", "a\\b\\", "A_13_10B\\", "Ty", "", "Trail\\\\"};
const char* const kFileHints[] = {"", "h", "H", "two_13_10lines", "-"};
// The second marker of a line holding two: as a scan leaves it, for the scan
// normalises only a line's first marker.
const char* const kSecondTitles[] = {"abc", "ABC", "fix me", "-fav", "--x", "a_13_10b", "x"};
const char* const kSecondTypes[] = {"T\\", "t\\", "A\\B\\", "A_13_10B\\"};
const char* const kCode[] = {"int a = 1;", "x := y;", "", "   ", "end", "a <- b", "<-M- no tag", "f(x) -> y"};

// Values as a user types them (raw line breaks included).
const char* const kTypedTitles[] = {"abc",  "ABC",  "new",    "New",      "-star", "--x",    "-",
                                    "a\rb", "a\nb", "a\r\nb", "p_13_10q", "x",     "fix me", "Unname"};
const char* const kTypedTypes[] = {"T",     "T\\",    "t\\", "A\\B", "N_13_10L\\", "CR\r\\",
                                   "LF\nX", "A\\B\\", "\\",  "\\A",  "T\\\\"};
const char* const kTypedHints[] = {"", "h", "H", "line\r\nbreak", "lone\rcr", "lone\nlf", "x_13_10y"};

std::string Show(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n\n      ";
        else
            out += c;
    }
    return out;
}

const char* StatusName(TCommandStatus s) {
    switch (s) {
        case TCommandStatus::Done:
            return "Done";
        case TCommandStatus::Unchanged:
            return "Unchanged";
        case TCommandStatus::Refused:
            return "Refused";
        case TCommandStatus::Clash:
            return "Clash";
        case TCommandStatus::NotInFile:
            return "NotInFile";
        case TCommandStatus::Vanished:
            return "Vanished";
        case TCommandStatus::Failed:
            return "Failed";
    }
    return "?";
}

long EnvNumber(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::strtol(v, nullptr, 10) : fallback;
}

// Hands the command a page's text when the step works through an open page.
class TPageViews : public TMarkerViews {
public:
    TWorkText TextOfFile(const std::string&) override { return Page ? *Page : TWorkText{}; }
    std::optional<TWorkText> Page;
};

// What the library holds: each marker as "file:line|title|type|hint|ext"
// (favourite mark in the title, line as the locator finds it), and each file
// row with its read flag.
struct Library {
    std::multiset<std::string> Markers;
    std::map<std::string, bool> Files;
    bool operator==(const Library&) const = default;
};

std::string Describe(const Library& l) {
    std::string out;
    for (const auto& m : l.Markers) out += "\n    " + Show(m);
    for (const auto& [f, read] : l.Files) out += "\n    file " + f + (read ? " read" : " unread");
    return out;
}

std::string MarkerRow(const std::string& file, int line, const ref::Values& v, const std::string& ext) {
    return file + ":" + std::to_string(line) + "|" + v.Prefix + v.Title + "|" + v.Type + "|" + v.Hint + "|" + ext;
}

Library LibraryNow(bool withLines = true) {
    Library l;
    auto list = LoadList(TCodeInfoObj::ClassRef);
    std::vector<const TCodeInfoObj*> markers;
    for (int i = 0; i < list->Count(); ++i) markers.push_back(list->ItemAs<TCodeInfoObj>(i));
    const std::vector<int> lines = withLines ? MarkerLinesOf(markers) : std::vector<int>(markers.size(), 0);
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const TCodeInfoObj& m = *markers[i];
        l.Markers.insert(MarkerRow(m.OwnerFile, lines[i], {m.TitlePrefix, m.Title, m.TypePath, m.Hint}, m.FileExt));
    }
    auto files = LoadList(TFileInfoObj::ClassRef);
    for (int i = 0; i < files->Count(); ++i)
        l.Files[files->ItemAs<TFileInfoObj>(i)->FullPath] = files->ItemAs<TFileInfoObj>(i)->IsRead;
    return l;
}

// What a full reload of the folder stores, inside a transaction that is
// rolled back.
Library ScanOf(const std::string& dir) {
    sqlite3* db = LibrarySource().Handle();
    EXPECT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    ReloadPathQuietly(dir);
    Library scan = LibraryNow();
    EXPECT_EQ(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    return scan;
}

// ---------------------------------------------------------------------------
// One sequence of random commands over a few random files.

class Sequence {
public:
    Sequence(std::uint64_t seed, std::string dir) : Rng_(seed), Seed_(seed), Dir_(std::move(dir)) {}

    // Makes the files and scans them into an empty library.
    bool Start() {
        std::filesystem::create_directories(Dir_);
        const int count = 2 + Rand(3);
        for (int i = 0; i < count; ++i) {
            const FileKind& kind = kKinds[Rand(std::size(kKinds))];
            const std::string path = Dir_ + "/f" + std::to_string(i) + kind.Ext;
            WriteBytes(path, RandomFile(kind));
            Kinds_[path] = &kind;
        }
        EXPECT_TRUE(LibraryFactory().ClearLibrary());
        ReloadPathQuietly(Dir_);
        // The scan brings marker lines into canonical form: the model starts
        // from the files as it left them.
        for (const auto& [path, kind] : Kinds_) Files_[path] = ReadBytes(path);
        return Check("the first scan");
    }

    // One random command and the checks after it; false on a failure.
    bool Step() {
        Before_ = Files_;
        LibraryBefore_ = LibraryNow(false);
        Expected_ = Files_;
        Note_.clear();
        const int roll = Rand(100);
        if (roll < 12)
            NewStep();
        else if (roll < 24)
            ChangeStep(Rand(2) == 0 ? kRename : kEdit);
        else if (roll < 36)
            ChangeStep(kFavourite);
        else if (roll < 46)
            RemoveStep();
        else if (roll < 58)
            ReadStep();
        else if (roll < 64)
            ClearStep();
        else if (roll < 80)
            RenameTypeStep();
        else if (roll < 92)
            PageSaveStep();
        else
            ChangeStep(kRename);
        Files_ = Expected_;
        const bool ok = Check(Log_.back());
        if (Excused_) {
            ReloadPathQuietly(Dir_);
            Excused_.reset();
        }
        return ok;
    }

    std::string Replay() const {
        std::ostringstream out;
        out << "replay: PINLORE_MODEL_SEED=" << Seed_
            << " PINLORE_MODEL_STEPS=" << std::max<std::size_t>(Log_.size(), 1) << "\n  steps:";
        for (const auto& l : Log_) out << "\n    " << Show(l);
        out << "\n  the files before the last step:";
        for (const auto& [path, bytes] : Before_) out << "\n    " << path << ":\n      " << Show(bytes);
        return out.str();
    }

private:
    enum Change { kRename, kEdit, kFavourite };

    int Rand(std::size_t n) { return static_cast<int>(Rng_() % n); }
    template <class T, std::size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Rand(N)];
    }

    const FileKind& KindOf(const std::string& path) const { return *Kinds_.at(path); }
    std::string RandomPath() {
        auto it = Kinds_.begin();
        std::advance(it, Rand(Kinds_.size()));
        return it->first;
    }

    std::string FileLine(const FileKind& kind, const std::vector<std::string>& markersSoFar) {
        const std::string s = kind.Start, f = kind.Finish;
        auto marker = [&](const std::string& start, const std::string& finish) {
            std::string title = Pick(kFileTitles), type = Pick(kFileTypes), hint = Pick(kFileHints);
            if (Rand(8) == 0)  // tags out of order, no hint
                return start + "<-M-><-T->" + type + "</-T-><-C->" + title + "</-C-></-M->" + finish;
            return start + "<-M-><-C->" + title + "</-C-><-T->" + type + "</-T-><-H->" + hint + "</-H-></-M->" + finish;
        };
        auto read = [&](const std::string& start, const std::string& finish) {
            const char* values[] = {"True", "False", " true "};
            return start + "<-R->" + Pick(values) + "</-R->" + finish;
        };
        switch (Rand(18)) {
            case 0:
            case 1:
            case 2:
                return Pick(kCode);
            case 3:
            case 4:
            case 5:
                return marker(s, f);
            case 6:
                return "  " + marker(s, f);
            case 7:
                return std::string(Pick(kCode)) + " " + marker(s, f);
            case 8: {
                const auto& [os, of] = Pick(kOtherDelimiters);
                return marker(os, of);
            }
            case 9:  // a twin
                if (!markersSoFar.empty()) return markersSoFar[Rand(markersSoFar.size())];
                return marker(s, f);
            case 10: {  // the same marker with its title in other letters
                if (markersSoFar.empty()) return marker(s, f);
                std::string line = markersSoFar[Rand(markersSoFar.size())];
                auto at = ref::Between(line, "<-C->", "</-C->");
                if (!at) return line;
                line.replace(at->first, at->second, FlipCase(line.substr(at->first, at->second)));
                return line;
            }
            case 11:
                return read(s, f);
            case 12:
                return std::string(Pick(kCode)) + " " + read(s, f);
            case 13:
                return std::string(Pick(kCode)) + " " + marker(s, f) + " note";  // a comment goes on, or code
            case 14:
                return read(s, f) + " note";
            case 15:
            case 16: {  // two markers on one line
                const std::string second = s + "<-M-><-C->" + Pick(kSecondTitles) + "</-C-><-T->" + Pick(kSecondTypes) +
                                           "</-T-><-H->" + Pick(kFileHints) + "</-H-></-M->" + f;
                return marker(s, f) + (Rand(2) == 0 ? " " : "") + second;
            }
            default: {
                const auto& [os, of] = Pick(kOtherDelimiters);
                return read(os, of);
            }
        }
    }

    std::string RandomFile(const FileKind& kind) {
        const char* breaks[] = {"\n", "\r\n", "\r"};
        const int style = Rand(4);  // one of the three, or mixed
        const int lines = Rand(9);
        std::vector<std::string> markers;
        std::string text;
        for (int i = 0; i < lines; ++i) {
            std::string line = FileLine(kind, markers);
            if (ref::Parse(line)) markers.push_back(line);
            text += line;
            if (i + 1 < lines || Rand(5) != 0) text += style == 3 ? Pick(breaks) : breaks[style];
        }
        return text;
    }

    // --- the library rows and the lines ---

    std::vector<std::unique_ptr<TCodeInfoObj>> Rows(const std::string& file) {
        auto list = LoadList(TCodeInfoObj::ClassRef, FileCondition(lib::kOwnerFile, file));
        std::vector<std::unique_ptr<TCodeInfoObj>> rows;
        for (auto& item : list->Release()) rows.emplace_back(static_cast<TCodeInfoObj*>(item.release()));
        return rows;
    }

    static ref::Values ValuesOf(const TCodeInfoObj& m) { return {m.TitlePrefix, m.Title, m.TypePath, m.Hint}; }

    // A marker line of a random file (1-based on disk) and the library row the
    // locator gives that line, as pinlore-cli finds the marker of FILE:LINE.
    struct Target {
        std::string File;
        int Line = 0;
        std::unique_ptr<TCodeInfoObj> Row;
    };
    std::optional<Target> RandomMarker() {
        std::vector<std::pair<std::string, int>> places;
        for (const auto& [path, bytes] : Files_) {
            const ref::Lines lines = ref::Split(bytes);
            for (std::size_t i = 0; i < lines.size(); ++i)
                if (ref::Parse(lines[i])) places.emplace_back(path, static_cast<int>(i) + 1);
        }
        if (places.empty()) return std::nullopt;
        Target t;
        std::tie(t.File, t.Line) = places[Rand(places.size())];
        auto rows = Rows(t.File);
        std::vector<const TCodeInfoObj*> markers;
        for (auto& r : rows) markers.push_back(r.get());
        const std::vector<int> lines = MarkerLinesInFile(t.File, markers);
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (lines[i] == t.Line) t.Row = std::move(rows[i]);
        if (!t.Row) {
            Fail("no library row stands at " + t.File + ":" + std::to_string(t.Line));
            return std::nullopt;
        }
        return t;
    }

    // The line a command acts on: the named one while it holds the marker,
    // else the first that reads back to it, else the first holding its text
    // in any letter case.
    int Locate(const ref::Lines& lines, const ref::Values& v, const std::string& file, int named) const {
        if (named > 0 && named <= static_cast<int>(lines.size()) && ref::Parse(lines[named - 1]) == v) return named - 1;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (ref::Parse(lines[i]) == v) return static_cast<int>(i);
        const FileKind& kind = KindOf(file);
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (ref::FindCI(lines[i], ref::Compose(kind.Start, kind.Finish, v)) != std::string::npos)
                return static_cast<int>(i);
        return -1;
    }

    // The marker at index takes the new values where it stands: only the
    // text from its opening to its closing tag changes.
    static void ChangeLine(ref::Lines& lines, int index, const FileKind& kind, const ref::Values& now) {
        std::string& line = lines[static_cast<std::size_t>(index)];
        const std::string fresh = ref::Compose(kind.Start, kind.Finish, now);
        auto at = ref::Between(line, "<-M->", "</-M->");
        line = line.substr(0, at->first) + ref::Value(fresh, "-M-") + line.substr(at->first + at->second);
    }

    // A page open on the file with an unsaved edit, for a step that works
    // through the window's page; nullopt when the step works on the disk.
    struct PageState {
        ref::Lines Lines;
        bool IsRead = false;
        std::string LineBreak;
    };
    std::optional<PageState> MaybePage(const std::string& file, TPageViews& views) {
        views.Page.reset();
        if (Rand(5) != 0) return std::nullopt;
        const ref::Page page = ref::SplitPage(Files_[file]);
        PageState state{ref::Split(page.Text), page.IsRead, ref::FirstBreak(Files_[file])};
        const int at = Rand(state.Lines.size() + 1);
        state.Lines.insert(state.Lines.begin() + at, "unsaved();");
        TWorkText work;
        work.Source = TWorkText::FromPage;
        work.Text = ref::Join(state.Lines, state.LineBreak);
        work.IsRead = state.IsRead;
        TFileVersion version;
        ReadFileBytes(file, &version);
        work.Version = version;
        views.Page = work;
        Note_ = " (through a page, unsaved line at " + std::to_string(at + 1) + ")";
        return state;
    }

    // Whether the first read marker among a page's lines says read (a page
    // shows every read marker line but the file's first as text).
    static bool TextSaysRead(const ref::Lines& lines) {
        for (const auto& line : lines)
            if (ref::IsReadLine(line)) return ref::ReadValue(line);
        return false;
    }

    // The bytes a page's lines are written as: a read page's read marker
    // first; an unread page whose text says read gets a first line saying
    // unread.
    std::string PageBytes(const std::string& file, const PageState& page) const {
        const FileKind& kind = KindOf(file);
        std::string head;
        if (page.IsRead || TextSaysRead(page.Lines))
            head = std::string(kind.Start) + (page.IsRead ? "<-R->True</-R->" : "<-R->False</-R->") + kind.Finish +
                   page.LineBreak;
        return head + ref::Join(page.Lines, page.LineBreak);
    }

    // A command's new lines of the file: the bytes unchanged when the lines
    // are, else every line followed by the file's own first break.
    void ExpectLines(const std::string& file, const ref::Lines& lines) {
        if (lines != ref::Split(Files_[file])) Expected_[file] = ref::Join(lines, ref::FirstBreak(Files_[file]));
    }

    // The new text of a command: the page's lines when it worked through a
    // page, else the file's.
    void ExpectText(const std::string& file, const ref::Lines& lines, std::optional<PageState>& page) {
        if (!page) return ExpectLines(file, lines);
        page->Lines = lines;
        if (const std::string bytes = PageBytes(file, *page); bytes != Files_[file]) Expected_[file] = bytes;
    }

    static std::string FlipCase(std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
        return text;
    }

    // --- the clash rule: another marker of the file with the same title
    // (a favourite or not), type and hint ---
    bool Clashes(const std::string& file, const ref::Values& v, const std::string& exceptId) {
        for (const auto& row : Rows(file))
            if (row->Id != exceptId && row->Title == v.Title && row->TypePath == v.Type && row->Hint == v.Hint)
                return true;
        return false;
    }

    // A value no marker line can hold: a tag text, opening or closing.
    static bool HoldsTag(const std::string& value) {
        for (const char* tag : {"-M-", "-C-", "-T-", "-H-", "-R-"})
            if (value.find(std::string("<") + tag + ">") != std::string::npos ||
                value.find(std::string("</") + tag + ">") != std::string::npos)
                return true;
        return false;
    }
    // A value the file cannot hold: a tag text, or its type's comment end.
    static bool Unwritable(const std::string& value, const FileKind& kind) {
        return HoldsTag(value) || (*kind.Finish && value.find(kind.Finish) != std::string::npos);
    }
    // A typed type path naming a type without a name ("\" first, or "\\").
    static bool NamelessType(std::string type) {
        if (type.empty()) return false;
        if (type.back() != '\\') type += '\\';
        return type.front() == '\\' || type.find("\\\\") != std::string::npos;
    }

    // Sometimes a typed value the file cannot hold: a tag text (any of
    // them) or the file's comment end, somewhere in it.
    std::string MaybeUnwritable(std::string value, const FileKind& kind) {
        if (Rand(25) != 0) return value;
        const char* const texts[] = {"</-M->", "</-C->", "</-T->", "</-H->", "</-R->",
                                     "<-M->",  "<-C->",  "<-T->",  "<-H->",  "<-R->"};
        const int pick = Rand(std::size(texts) + 1);
        const std::string bad = pick < static_cast<int>(std::size(texts)) ? texts[pick]
                                : *kind.Finish                            ? kind.Finish
                                                                          : "</-M->";
        value.insert(static_cast<std::size_t>(Rand(value.size() + 1)), bad);
        return value;
    }

    static ref::Values Typed(const std::string& prefix, const std::string& title, std::string type,
                             const std::string& hint) {
        if (!type.empty() && type.back() != '\\') type += '\\';
        return ref::ReadBack({prefix, title, type, hint});
    }

    // --- the steps ---

    void NewStep() {
        const std::string file = RandomPath();
        const FileKind& kind = KindOf(file);
        TPageViews views;
        std::optional<PageState> page = MaybePage(file, views);
        ref::Lines lines = page ? page->Lines : ref::Split(Files_[file]);
        int index = Rand(lines.size() + 1);
        if (Rand(20) == 0) index = static_cast<int>(lines.size()) + 1;  // past the end
        std::string title = Rand(15) == 0 ? "" : MaybeUnwritable(Pick(kTypedTitles), kind);
        std::string type = Rand(15) == 0 ? "" : MaybeUnwritable(Pick(kTypedTypes), kind);
        std::string hint = MaybeUnwritable(Pick(kTypedHints), kind);
        Log("new " + file + " at line " + std::to_string(index + 1) + " title '" + title + "' type '" + type +
            "' hint '" + hint + "'");

        TCommandStatus expected = TCommandStatus::Done;
        const ref::Values v = Typed("", title, type, hint);
        if (title.empty() || type.empty() || Unwritable(title, kind) || Unwritable(type, kind) ||
            Unwritable(hint, kind) || NamelessType(type))
            expected = TCommandStatus::Refused;
        else if (Clashes(file, v, ""))
            expected = TCommandStatus::Clash;
        else if (index > static_cast<int>(lines.size()))
            expected = TCommandStatus::Refused;
        if (expected == TCommandStatus::Done) {
            lines.insert(lines.begin() + index, ref::Compose(kind.Start, kind.Finish, v));
            ExpectText(file, lines, page);
        }

        TCodeInfoObj marker("", &LibraryFactory());
        marker.Title = title;
        marker.TypePath = type;
        marker.Hint = hint;
        marker.OwnerFile = file;
        ExpectStatus(NewMarker(marker, index, views).Status, expected);
    }

    void ChangeStep(Change change) {
        std::optional<Target> t = RandomMarker();
        if (!t) return NewStep();
        const FileKind& kind = KindOf(t->File);
        const bool named = Rand(3) != 0;  // pinlore-cli names the line; the window does not
        TPageViews views;
        std::optional<PageState> page = MaybePage(t->File, views);
        TCodeInfoObj& row = *t->Row;
        const ref::Values was = ValuesOf(row);
        row.LineHint = named ? t->Line : 0;

        TCommandStatus expected = TCommandStatus::Done;
        ref::Values now = was;
        std::function<TCommandStatus()> run;
        std::string what;
        if (change == kFavourite) {
            const bool favourite = Rand(2) == 0;
            what = favourite ? "favourite" : "unfavourite";
            run = [&, favourite] { return SetFavourite(row, favourite, views).Status; };
            now.Prefix = favourite ? "-" : "";
            if (now.Prefix == was.Prefix)
                expected = TCommandStatus::Unchanged;
            else if (ref::ReadBack(now) != now)  // a title that itself begins with "-"
                expected = TCommandStatus::Refused;
        } else {
            std::string title = Pick(kTypedTitles);
            if (Rand(4) == 0) {  // the title of another marker of the file, or this one's in other letters
                auto rows = Rows(t->File);
                title = rows[Rand(rows.size())]->Title;
                if (Rand(2) == 0) title = FlipCase(title);
            }
            if (Rand(12) == 0) title.clear();
            title = MaybeUnwritable(title, kind);
            std::string type = was.Type, hint = was.Hint;
            if (change == kEdit) {
                if (Rand(2) == 0) title = was.Title;
                if (Rand(2) == 0) type = Rand(12) == 0 ? "" : MaybeUnwritable(Pick(kTypedTypes), kind);
                if (Rand(2) == 0) hint = MaybeUnwritable(Pick(kTypedHints), kind);
                what = "edit to title '" + title + "' type '" + type + "' hint '" + hint + "'";
                run = [&, title, type, hint] {
                    TCodeInfoObj edited = row;
                    edited.Title = title;
                    edited.TypePath = type;
                    edited.Hint = hint;
                    return ChangeMarkerProperties(row, edited, views).Status;
                };
            } else {
                what = "rename to '" + title + "'";
                run = [&, title] { return RenameMarker(row, title, views).Status; };
            }
            now = Typed(was.Prefix, title, type, hint);
            // The values as typed: a tag text in one must not be lost to
            // the reading back. The marker's own type may stay as it is.
            if (title.empty() || type.empty() || Unwritable(title, kind) || Unwritable(type, kind) ||
                Unwritable(hint, kind) || (now.Type != was.Type && NamelessType(type)))
                expected = TCommandStatus::Refused;
            else if (now == was)
                expected = TCommandStatus::Unchanged;
            else if (Clashes(t->File, now, row.Id))
                expected = TCommandStatus::Clash;
        }
        Log(what + " of " + t->File + ":" + std::to_string(t->Line) + (named ? "" : " (line not named)"));

        if (expected == TCommandStatus::Done) {
            ref::Lines lines = page ? page->Lines : ref::Split(Files_[t->File]);
            const int index = Locate(lines, was, t->File, page ? 0 : row.LineHint);
            ChangeLine(lines, index, kind, now);
            ExpectText(t->File, lines, page);
        }
        ExpectStatus(run(), expected);
    }

    void RemoveStep() {
        std::optional<Target> t = RandomMarker();
        if (!t) return NewStep();
        const FileKind& kind = KindOf(t->File);
        const bool fromFile = Rand(4) != 0;
        const bool named = Rand(3) != 0;
        TPageViews views;
        std::optional<PageState> page = fromFile ? MaybePage(t->File, views) : std::nullopt;
        t->Row->LineHint = named ? t->Line : 0;
        Log(std::string("remove ") + (fromFile ? "" : "(library only) ") + t->File + ":" + std::to_string(t->Line) +
            (named ? "" : " (line not named)"));
        const ref::Values was = ValuesOf(*t->Row);
        if (fromFile) {
            // The marker's text goes; its line only when nothing else was on it.
            ref::Lines lines = page ? page->Lines : ref::Split(Files_[t->File]);
            const int index = Locate(lines, was, t->File, page ? 0 : t->Row->LineHint);
            const std::string old = ref::Compose(kind.Start, kind.Finish, was);
            std::string& line = lines[static_cast<std::size_t>(index)];
            std::optional<std::string> rest;
            const auto first = ref::Between(line, "<-M->", "</-M->");
            // Another marker after it on the line: exactly its comment goes,
            // and the line reads as the other (the library takes that one).
            if (first && ref::Parse(line) == was && ref::HasPair(line.substr(first->first + first->second + 6), "-M-"))
                rest = ref::CutComments(line, "-M-", kind.Start, kind.Finish, true);
            else if (ref::FindCI(line, old) == std::string::npos)
                rest = ref::CutComments(line, "-M-", kind.Start, kind.Finish, true);
            else if (!ref::EqualCI(line, old))
                rest = ref::CutAllCI(line, old, kind.Start, !*kind.Finish);
            if (rest)
                line = *rest;
            else
                lines.erase(lines.begin() + index);
            ExpectText(t->File, lines, page);
        }
        // Left in its file, the marker is back in the library at the next
        // scan: until then the library lacks that one row.
        if (!fromFile) Excused_ = MarkerRow(t->File, 0, was, KindOf(t->File).Ext);
        ExpectStatus(RemoveMarker(*t->Row, fromFile, views).Status, TCommandStatus::Done);
    }

    // Every comment holding the tag goes from the lines; false when none held one.
    static bool CutAll(ref::Lines& lines, const std::string& tag, const FileKind& kind) {
        bool any = false;
        for (std::size_t i = lines.size(); i-- > 0;) {
            if (!ref::HasPair(lines[i], tag)) continue;
            any = true;
            if (auto rest = ref::CutComments(lines[i], tag, kind.Start, kind.Finish, false))
                lines[i] = *rest;
            else
                lines.erase(lines.begin() + static_cast<long>(i));
        }
        return any;
    }

    void ReadStep() {
        const std::string file = RandomPath();
        const FileKind& kind = KindOf(file);
        const bool isRead = Rand(2) == 0;
        TPageViews views;
        std::optional<PageState> page = MaybePage(file, views);
        Log(std::string(isRead ? "read " : "unread ") + file);
        // Every read marker goes, code beside it stays; then one comes first
        // when the file is read (a page's read state puts it there).
        ref::Lines lines = page ? page->Lines : ref::Split(Files_[file]);
        CutAll(lines, "-R-", kind);
        if (page)
            page->IsRead = isRead;
        else if (isRead)
            lines.insert(lines.begin(), std::string(kind.Start) + "<-R->True</-R->" + kind.Finish);
        ExpectText(file, lines, page);
        ExpectStatus(SetReadMarker(file, isRead, views).Status, TCommandStatus::Done);
    }

    void ClearStep() {
        const std::string file = RandomPath();
        const FileKind& kind = KindOf(file);
        TPageViews views;
        std::optional<PageState> page = MaybePage(file, views);
        Log("clear " + file);
        const bool anyRow = !Rows(file).empty();
        ref::Lines lines = page ? page->Lines : ref::Split(Files_[file]);
        const bool any = CutAll(lines, "-M-", kind);
        if (any) ExpectText(file, lines, page);
        ExpectStatus(RemoveAllMarkers(file, views).Status,
                     any || anyRow ? TCommandStatus::Done : TCommandStatus::NotInFile);
    }

    void RenameTypeStep() {
        // An old type path the library holds (in other letters at times).
        std::vector<std::string> types;
        for (const auto& [path, bytes] : Files_)
            for (const auto& line : ref::Split(bytes))
                if (auto v = ref::Parse(line)) types.push_back(v->Type);
        std::string oldType = types.empty() ? "T\\" : types[Rand(types.size())];
        if (Rand(4) == 0) oldType = FlipCase(oldType);
        const char* const news[] = {"N\\", "n\\",    "A\\B\\", "New_13_10Line\\", "CR\rX\\", "LF\nX\\",
                                    "T\\", "x\\y\\", "\\",     "\\A\\",           "B\\\\",   "N</-T->\\"};
        std::string newType = Pick(news);
        if (Rand(15) == 0) newType = "<-T->\\";
        if (Rand(15) == 0) newType = "end}\\";
        if (Rand(15) == 0) newType = "end*/\\";
        Log("rename-type '" + oldType + "' to '" + newType + "'");
        const TTypeRenameResult result = RenameTypeInStep(oldType, newType);

        // Every marker of that type path (in any letters, not its subtypes)
        // takes the new one, as its line reads it back. A new type path no
        // line could hold is refused whether or not any marker has the old.
        bool refused = HoldsTag(newType) || NamelessType(newType);
        int renamed = 0;
        for (const auto& [path, bytes] : Files_) {
            for (const auto& line : ref::Split(bytes)) {
                auto v = ref::Parse(line);
                if (!v || !ref::EqualCI(v->Type, oldType)) continue;
                ++renamed;
                if (Unwritable(newType, KindOf(path))) refused = true;
            }
        }
        if (!refused) {
            for (const auto& [path, bytes] : Files_) {
                const FileKind& kind = KindOf(path);
                ref::Lines lines = ref::Split(bytes);
                for (int i = static_cast<int>(lines.size()) - 1; i >= 0; --i) {
                    auto v = ref::Parse(lines[static_cast<std::size_t>(i)]);
                    if (!v || !ref::EqualCI(v->Type, oldType)) continue;
                    ref::Values now = *v;
                    now.Type = newType;
                    ChangeLine(lines, i, kind, ref::ReadBack(now));
                }
                ExpectLines(path, lines);
            }
        }
        if (refused != result.Refused || (!refused && (!result.Error.empty() || !result.FailedFiles.empty())) ||
            (!refused && result.Renamed != renamed)) {
            std::string failed;
            for (const auto& f : result.FailedFiles) failed += " " + f;
            Fail("rename-type: expected " + std::string(refused ? "a refusal" : "no error") + " and " +
                 std::to_string(renamed) + " markers renamed; got " + std::to_string(result.Renamed) +
                 " renamed, refused " + (result.Refused ? "yes" : "no") + ", error '" + result.Error +
                 "', failed files:" + failed);
        }
    }

    // The page of a file edited and saved as the window saves it: the page's
    // bytes go back unchanged, after the read marker line when it is read.
    void PageSaveStep() {
        const std::string file = RandomPath();
        const FileKind& kind = KindOf(file);
        const std::string bytes = Files_[file];
        ref::Page page = ref::SplitPage(bytes);
        const std::string lineBreak = ref::FirstBreak(bytes);
        std::vector<ref::LineSpan> spans = ref::Spans(page.Text);
        std::string what;
        if (Rand(3) != 0 || spans.empty()) {
            const std::size_t at = spans.empty() ? 0 : spans[Rand(spans.size())].Offset;
            page.Text.insert(at, "typed();" + lineBreak);
            what = "a line typed";
        } else {
            const ref::LineSpan s = spans[Rand(spans.size())];
            const std::string line = page.Text.substr(s.Offset, s.Length);
            if (line.find("<-") == std::string::npos) {
                page.Text.erase(s.Offset, s.Length + s.Break);
                what = "a line deleted";
            } else {
                what = "nothing edited";
            }
        }
        bool isRead = Rand(3) == 0 ? !page.IsRead : page.IsRead;
        Log("page of " + file + " saved (" + what + ", " + (isRead ? "read" : "unread") + ")");
        TFileVersion version;
        ReadFileBytes(file, &version);
        try {
            SavePageFile(file, page.Text, isRead, lineBreak, &version);
        } catch (const std::exception& e) {
            Fail(std::string("the page save failed: ") + e.what());
        }
        const bool saysRead = TextSaysRead(ref::Split(page.Text));
        Expected_[file] =
            (isRead || saysRead
                 ? std::string(kind.Start) + (isRead ? "<-R->True</-R->" : "<-R->False</-R->") + kind.Finish + lineBreak
                 : "") +
            page.Text;
    }

    // --- checks ---

    void Log(const std::string& what) { Log_.push_back(what + Note_); }

    void Fail(const std::string& why) {
        if (!Failure_.empty()) return;
        Failure_ = why;
    }

    void ExpectStatus(TCommandStatus got, TCommandStatus want) {
        if (got != want) Fail(std::string("status ") + StatusName(got) + ", the model says " + StatusName(want));
        if (want != TCommandStatus::Done && Expected_ != Before_) Fail("the model changed a file on a refusal");
        if (want != TCommandStatus::Done && got == want && LibraryNow(false) != LibraryBefore_)
            Fail("a command that changed nothing changed the library:" + Describe(LibraryNow(false)) +
                 "\n  before:" + Describe(LibraryBefore_));
    }

    bool Check(const std::string& what) {
        for (const auto& [path, bytes] : Files_) {
            const std::string actual = ReadBytes(path);
            if (actual != bytes)
                Fail("after " + what + ", " + path + " holds\n      " + Show(actual) + "\n  the model says\n      " +
                     Show(bytes) + "\n  before the step it held\n      " +
                     Show(Before_.count(path) ? Before_[path] : ""));
        }
        const Library library = LibraryNow();
        const Library full = ScanOf(Dir_);
        Library scan = full;
        if (Excused_) {
            // The twin the library keeps stands on the first of their lines.
            auto sameRow = [&](const std::string& row) {
                auto cut = [](const std::string& r) {
                    return r.substr(0, r.rfind(':', r.find('|'))) + r.substr(r.find('|'));
                };
                return cut(row) == cut(*Excused_);
            };
            auto last = scan.Markers.end();
            int lastLine = -1;
            for (auto it = scan.Markers.begin(); it != scan.Markers.end(); ++it) {
                if (!sameRow(*it)) continue;
                const std::size_t colon = it->rfind(':', it->find('|'));
                const int line = std::atoi(it->c_str() + colon + 1);
                if (line > lastLine) lastLine = line, last = it;
            }
            if (last != scan.Markers.end()) scan.Markers.erase(last);
        }
        if (library != scan)
            Fail("after " + what + ", the library holds" + Describe(library) + "\n  a fresh scan stores" +
                 Describe(scan));
        for (const auto& [path, bytes] : Files_)
            if (ReadBytes(path) != bytes) Fail("the fresh scan rewrote " + path + ": " + Show(ReadBytes(path)));
        const Library model = ModelScan();
        if (model.Markers != full.Markers || model.Files != full.Files)
            Fail("after " + what + ", the scan stores" + Describe(full) + "\n  the model reads the files as" +
                 Describe(model));
        if (Failure_.empty()) return true;
        ADD_FAILURE() << Failure_ << "\n" << Replay();
        return false;
    }

    // The model's own reading of the files.
    Library ModelScan() const {
        Library l;
        for (const auto& [path, bytes] : Files_) {
            const ref::Lines lines = ref::Split(bytes);
            bool read = false, seen = false;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (auto v = ref::Parse(lines[i]))
                    l.Markers.insert(MarkerRow(path, static_cast<int>(i) + 1, *v, KindOf(path).Ext));
                if (!seen && ref::IsReadLine(lines[i])) {
                    seen = true;
                    read = ref::ReadValue(lines[i]);
                }
            }
            l.Files[path] = read;
        }
        return l;
    }

    std::mt19937_64 Rng_;
    std::uint64_t Seed_;
    std::string Dir_;
    std::map<std::string, const FileKind*> Kinds_;
    std::map<std::string, std::string> Files_, Before_, Expected_;
    Library LibraryBefore_;
    // A marker the library lacks until the next scan ("file:0|values").
    std::optional<std::string> Excused_;
    std::vector<std::string> Log_;
    std::string Note_, Failure_;
};

// A folder for the run's files in memory where the system has one (every
// command syncs what it writes), else under the temporary folder.
class RunFolder {
public:
    RunFolder() {
        std::error_code ec;
        if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) {
            std::random_device rd;
            Path_ = "/dev/shm/pinlore-model-" + std::to_string(rd());
            if (std::filesystem::create_directory(Path_, ec)) return;
        }
        Path_ = Fallback_.Path().string();
    }
    ~RunFolder() {
        std::error_code ec;
        if (Path_ != Fallback_.Path().string()) std::filesystem::remove_all(Path_, ec);
    }
    std::string File(const std::string& name) const { return Path_ + "/" + name; }

private:
    TempDir Fallback_;
    std::string Path_;
};

class CommandModelTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        Settings().WriteString("FileType", "Block", "*.css|/*|*/|True");
        // The library of a test need not survive a power cut, and folders
        // of a few files are scanned on one thread.
        sqlite3_exec(LibrarySource().Handle(), "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        if (const char* threads = std::getenv("PINLORE_THREADS")) Threads_ = threads;
        ::setenv("PINLORE_THREADS", "1", 1);
    }
    void TearDown() override {
        if (Threads_)
            ::setenv("PINLORE_THREADS", Threads_->c_str(), 1);
        else
            ::unsetenv("PINLORE_THREADS");
        ServiceTest::TearDown();
    }
    RunFolder Src;
    std::optional<std::string> Threads_;
};

TEST_F(CommandModelTest, RandomCommandsChangeOnlyTheirMarkerTextAndKeepTheLibraryAsAScanStoresIt) {
    const std::uint64_t seed = static_cast<std::uint64_t>(EnvNumber("PINLORE_MODEL_SEED", kDefaultSeed));
    const long steps = EnvNumber("PINLORE_MODEL_STEPS", kDefaultSteps);
    // With PINLORE_MODEL_KEEP_GOING set, a failed sequence is left and the
    // next one starts: one run shows many faults.
    const bool keepGoing = EnvNumber("PINLORE_MODEL_KEEP_GOING", 0) != 0;
    long done = 0;
    for (std::uint64_t k = 0; done < steps; ++k) {
        const std::string dir = Src.File("s" + std::to_string(k));
        Sequence sequence(seed + k, dir);
        std::mt19937_64 lengths(seed + k);
        const long length = std::min<long>(10 + static_cast<long>(lengths() % 11), steps - done);
        bool ok = sequence.Start();
        for (long i = 0; ok && i < length; ++i, ++done) ok = sequence.Step();
        if (!ok && !keepGoing) return;
        if (!ok) done += length;
        std::filesystem::remove_all(dir);
    }
}

// A marker line of the given delimiters.
std::string MarkerLine(const std::string& title, const std::string& type = "T\\", const std::string& start = "{",
                       const std::string& finish = "}") {
    return start + "<-M-><-C->" + title + "</-C-><-T->" + type + "</-T-><-H-></-H-></-M->" + finish;
}

// The library's marker whose line is the 1-based line on disk, as
// pinlore-cli finds the marker of FILE:LINE.
std::unique_ptr<TCodeInfoObj> MarkerAtLine(const std::string& file, int line) {
    auto list = LoadList(TCodeInfoObj::ClassRef, FileCondition(lib::kOwnerFile, file));
    auto items = list->Release();
    std::vector<const TCodeInfoObj*> markers;
    for (auto& item : items) markers.push_back(static_cast<const TCodeInfoObj*>(item.get()));
    const std::vector<int> lines = MarkerLinesInFile(file, markers);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (lines[i] != line) continue;
        std::unique_ptr<TCodeInfoObj> marker(static_cast<TCodeInfoObj*>(items[i].release()));
        marker->LineHint = line;
        return marker;
    }
    return nullptr;
}

// The views of a window whose page shows the file as it is on disk.
TPageViews PageOf(const std::string& file) {
    TFileVersion version;
    const TPageText page = LoadPageFile(file, &version);
    TPageViews views;
    TWorkText work;
    work.Source = TWorkText::FromPage;
    work.Text = page.Text;
    work.IsRead = page.IsRead;
    work.Version = version;
    views.Page = work;
    return views;
}

TCommandStatus TypeRenamed(const std::string& oldType, const std::string& newType) {
    const TTypeRenameResult r = RenameTypeInStep(oldType, newType);
    if (r.Refused) return TCommandStatus::Refused;
    return r.Error.empty() && r.FailedFiles.empty() ? TCommandStatus::Done : TCommandStatus::Failed;
}

// Removes the marker at the 1-based line (as pinlore-cli names it) with its text.
std::function<TCommandStatus(const std::string&)> RemoveAt(int line) {
    return [line](const std::string& f) {
        TMarkerViews none;
        return RemoveMarker(*MarkerAtLine(f, line), true, none).Status;
    };
}

// The faults the random run found, each in its smallest form: the file, the
// command, the file afterwards; the library then holds what a scan stores.
TEST_F(CommandModelTest, FoundCasesChangeOnlyTheirMarkerText) {
    using S = TCommandStatus;
    TMarkerViews noViews;
    const std::string a = MarkerLine("a"), abc = MarkerLine("abc"), ABC = MarkerLine("ABC");
    struct Case {
        const char* Name;
        const char* File;
        std::string Before;
        std::function<S(const std::string&)> Run;
        std::string After;
        S Status = S::Done;
    } cases[] = {
        {"a lone CR among LF breaks becomes the file's LF", "a.c", "a\nb\r" + MarkerLine("t", "T\\", "//", "") + "\n",
         [&](const std::string& f) { return RemoveAllMarkers(f, noViews).Status; }, "a\nb\n"},
        {"unread leaves a file without a read marker as it is", "a.c", "x;\r\ny;",
         [&](const std::string& f) { return SetReadMarker(f, false, noViews).Status; }, "x;\r\ny;"},
        {"read leaves a file that reads so as it is", "a.c", "//<-R->True</-R->\r\nx\ny",
         [&](const std::string& f) { return SetReadMarker(f, true, noViews).Status; }, "//<-R->True</-R->\r\nx\ny"},
        {"rename-type finds a marker with other delimiters", "a.pas", "x\n" + MarkerLine("a", "T\\", "//", "") + "\n",
         [](const std::string&) { return TypeRenamed("T\\", "N\\"); }, "x\n" + MarkerLine("a", "N\\", "//", "") + "\n"},
        {"rename-type stores _13_10 as the line reads it", "a.pas", a + "\n",
         [](const std::string&) { return TypeRenamed("T\\", "N_13_10L\\"); }, MarkerLine("a", "N_13_10L\\") + "\n"},
        {"rename-type stores a lone CR as the line reads it", "a.pas", a + "\n",
         [](const std::string&) { return TypeRenamed("T\\", "CR\rX\\"); }, MarkerLine("a", "CR_13_10X\\") + "\n"},
        {"rename-type keeps titles in other letters on their lines", "a.pas", ABC + "\n" + abc + "\n",
         [](const std::string&) { return TypeRenamed("T\\", "N\\"); },
         MarkerLine("ABC", "N\\") + "\n" + MarkerLine("abc", "N\\") + "\n"},
        {"remove keeps a line comment that goes on after the marker a comment", "a.c",
         "x; " + MarkerLine("a", "T\\", "//", "") + " note\n",
         [](const std::string& f) {
             TMarkerViews none;
             return RemoveMarker(*MarkerAtLine(f, 1), true, none).Status;
         },
         "x; // note\n"},
        {"rename changes the marker's text where it stands, beside its code", "a.c",
         "x; " + MarkerLine("a", "T\\", "//", "") + " note\n",
         [](const std::string& f) {
             TMarkerViews none;
             return RenameMarker(*MarkerAtLine(f, 1), "b", none).Status;
         },
         "x; " + MarkerLine("b", "T\\", "//", "") + " note\n"},
        {"rename-type keeps the comment after the marker", "a.c", "x; " + MarkerLine("a", "T\\", "//", "") + " note\n",
         [](const std::string&) { return TypeRenamed("T\\", "N\\"); },
         "x; " + MarkerLine("a", "N\\", "//", "") + " note\n"},
        {"unread keeps the comment after the read marker", "a.c", "//<-R->True</-R-> note\nx;\n",
         [&](const std::string& f) { return SetReadMarker(f, false, noViews).Status; }, "// note\nx;\n"},
        {"a page renames the marker, not the same title above it in other letters", "a.pas", abc + "\n" + ABC + "\n",
         [](const std::string& f) {
             TPageViews page = PageOf(f);
             return RenameMarker(*MarkerAtLine(f, 2), "new", page).Status;
         },
         abc + "\n" + MarkerLine("new") + "\n"},
        {"unread through a page cuts the read markers the page shows", "a.pas",
         "{<-R->False</-R->}\n{<-R->True</-R->}\nx; {<-R->True</-R->}\n",
         [](const std::string& f) {
             TPageViews page = PageOf(f);
             return SetReadMarker(f, false, page).Status;
         },
         "x; \n"},
        {"an empty title is refused for a favourite too", "a.pas", MarkerLine("-fav") + "\n",
         [](const std::string& f) {
             auto m = MarkerAtLine(f, 1);
             TCodeInfoObj edited = *m;
             edited.Title.clear();
             TMarkerViews none;
             return ChangeMarkerProperties(*m, edited, none).Status;
         },
         MarkerLine("-fav") + "\n", S::Refused},
        {"a title typed with the favourite mark makes a favourite", "a.pas", MarkerLine("x") + "\n",
         [](const std::string& f) {
             TMarkerViews none;
             return RenameMarker(*MarkerAtLine(f, 1), "-x", none).Status;
         },
         MarkerLine("-x") + "\n"},
        {"a favourite takes a title that begins with the mark", "a.pas", MarkerLine("-x") + "\n",
         [](const std::string& f) {
             TMarkerViews none;
             return RenameMarker(*MarkerAtLine(f, 1), "-x", none).Status;
         },
         MarkerLine("--x") + "\n"},
        {"remove of the first of two markers on a line leaves the second, in the library too", "a.c",
         MarkerLine("b1", "T\\", "//", "") + MarkerLine("b2", "T\\", "//", "") + "\n", RemoveAt(1),
         MarkerLine("b2", "T\\", "//", "") + "\n"},
        {"remove of the first of two block comments on a line", "a.pas",
         MarkerLine("b1") + " " + MarkerLine("b2") + "\n", RemoveAt(1), " " + MarkerLine("b2") + "\n"},
        {"remove of the first of twins on a line leaves the other", "a.c",
         "x; " + MarkerLine("b", "T\\", "//", "") + " " + MarkerLine("b", "T\\", "//", "") + "\n", RemoveAt(1),
         "x;  " + MarkerLine("b", "T\\", "//", "") + "\n"},
        {"the marker left first on its line takes the form a scan gives it", "a.c",
         MarkerLine("b1", "T\\", "//", "") + "//<-M-><-T->T</-T-><-C->b2</-C-></-M->\n", RemoveAt(1),
         MarkerLine("b2", "T\\", "//", "") + "\n"},
        {"rename refuses a closing tag text instead of storing what the line reads back", "a.pas",
         MarkerLine("A") + "\n",
         [](const std::string& f) {
             TMarkerViews none;
             return RenameMarker(*MarkerAtLine(f, 1), "x</-M->y", none).Status;
         },
         MarkerLine("A") + "\n", S::Refused},
        {"rename-type finds a type ending in two backslashes", "a.pas", MarkerLine("a", "Trail\\\\") + "\n",
         [](const std::string&) { return TypeRenamed("Trail\\\\", "Good"); }, MarkerLine("a", "Good\\") + "\n"},
        {"rename-type finds a type read back from _13_10, named either way", "a.pas",
         MarkerLine("a", "A_13_10B\\") + "\n" + MarkerLine("b", "C_13_10D\\") + "\n",
         [](const std::string&) {
             const S first = TypeRenamed("A_13_10B", "X");
             return first == S::Done ? TypeRenamed("C\r\nD\\", "Y") : first;
         },
         MarkerLine("a", "X\\") + "\n" + MarkerLine("b", "Y\\") + "\n"},
        {"rename-type refuses a new type without a name though no marker has the old one", "a.pas", a + "\n",
         [](const std::string&) { return TypeRenamed("None\\", "A\\\\"); }, a + "\n", S::Refused},
        {"rename-type refuses a tag text in the new type though no marker has the old one", "a.pas", a + "\n",
         [](const std::string&) { return TypeRenamed("None\\", "x</-T->"); }, a + "\n", S::Refused},
        {"a favourite titled -x is not the favourite x", "a.pas", MarkerLine("-x") + "\n",
         [](const std::string& f) {
             TCodeInfoObj m("", &LibraryFactory());
             m.Title = "--x";
             m.TypePath = "T\\";
             m.OwnerFile = f;
             TMarkerViews none;
             return NewMarker(m, 1, none).Status;
         },
         MarkerLine("-x") + "\n" + MarkerLine("--x") + "\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string dir = Src.File("case" + std::to_string(n++));
        std::filesystem::create_directories(dir);
        const std::string file = dir + "/" + c.File;
        WriteBytes(file, c.Before);
        ASSERT_TRUE(LibraryFactory().ClearLibrary());
        ReloadPathQuietly(dir);
        ASSERT_EQ(ReadBytes(file), c.Before) << "the scan rewrote the file";
        EXPECT_EQ(c.Run(file), c.Status);
        EXPECT_EQ(ReadBytes(file), c.After);
        const Library library = LibraryNow(), scan = ScanOf(dir);
        EXPECT_EQ(library, scan) << "the library holds" << Describe(library) << "\na scan stores" << Describe(scan);
    }
}

// A page shows every read marker line but the file's first as text. A file
// whose first read marker says false and a later one true reads unread;
// saved from its page as unread (or changed by a command through that page)
// it still reads unread: a first line says so.
TEST_F(CommandModelTest, APageSavedUnreadLeavesTheFileUnread) {
    const std::string before = "{<-R->False</-R->}\n{<-R->True</-R->}\n" + MarkerLine("a") + "\n";
    const std::function<void(const std::string&)> saves[] = {
        [](const std::string& f) {
            TFileVersion version;
            const TPageText page = LoadPageFile(f, &version);
            SavePageFile(f, page.Text + "typed;\n", page.IsRead, page.LineBreak, &version);
        },
        [](const std::string& f) {
            TPageViews page = PageOf(f);
            RenameMarker(*MarkerAtLine(f, 3), "b", page);
        },
    };
    int n = 0;
    for (const auto& save : saves) {
        const std::string dir = Src.File("open" + std::to_string(n++));
        std::filesystem::create_directories(dir);
        const std::string file = dir + "/a.pas";
        WriteBytes(file, before);
        ASSERT_TRUE(LibraryFactory().ClearLibrary());
        ReloadPathQuietly(dir);
        save(file);
        EXPECT_EQ(LibraryNow(), ScanOf(dir)) << ReadBytes(file);
    }
}

}  // namespace
}  // namespace pinlore::test
