// ListMarkers is a single pass over the file's bytes that looks only near
// tags. This test holds it against a plain reading of the listing, line by
// line, over a few thousand generated files full of awkward marker lines.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"
#include "support/TestSupport.h"

namespace pinlore {
namespace {

using Op = TTextSourceFileOperation;
using namespace std::string_literals;

// --- the plain listing -------------------------------------------------------

struct PlainRecord {
    // Compared as a whole through the defaulted ==, so every field must agree.
    std::string Title, TitlePrefix, TypePath, Hint, OwnerFile, FileExt;
    bool operator==(const PlainRecord&) const = default;
};

// Holds what a listing can be seen to do: the records read, the file's read flag, whether the file
// was rewritten and its bytes afterwards.
struct PlainListing {
    std::vector<PlainRecord> Records;
    bool IsRead = false;
    bool Written = false;
    std::string Bytes;  // the file afterwards
};

// CR, LF and CRLF each count as one break. A final line with no break is kept, but a trailing
// break adds no empty line, so "a\r\nb\r" gives {"a", "b"} and "" gives no lines.
TStringList PlainSplit(const std::string& text) {
    TStringList lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(line);
            line.clear();
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += text[i];
        }
    }
    if (!text.empty() && text.back() != '\r' && text.back() != '\n') lines.push_back(line);
    return lines;
}

// The first break decides the style for the whole file; a file with no break gets "\n".
std::string PlainFirstBreak(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') return "\n";
        if (text[i] == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? "\r\n" : "\r";
    }
    return "\n";
}

// Case is significant here, and the closing tag is searched from the opening tag's position on, so
// "</-M-><-M->" is not a pair.
bool PlainHasPair(const std::string& line, const std::string& tag) {
    std::size_t p = line.find("<" + tag + ">");
    return p != std::string::npos && line.find("</" + tag + ">", p) != std::string::npos;
}

// The search resumes just past the inserted CR LF, so "_13_10_13_10" becomes two pairs.
std::string PlainUnescape(std::string value) {
    for (std::size_t p = value.find("_13_10"); p != std::string::npos; p = value.find("_13_10", p + 2))
        value.replace(p, 6, "\r\n");
    return value;
}

// Bytes up to space are trimmed from both ends before the case-free compare, so " true " and
// "\ttrue\t" are true while "true_13_10" is not.
bool PlainIsTrue(std::string value) {
    while (!value.empty() && static_cast<unsigned char>(value.back()) <= ' ') value.pop_back();
    std::size_t b = 0;
    while (b < value.size() && static_cast<unsigned char>(value[b]) <= ' ') ++b;
    return SameText(value.substr(b), "true");
}

// The record a marker line reads as (no owner, no extension).
PlainRecord PlainRead(const std::string& line) {
    // The fields come from inside the M body. A leading "-" moves to TitlePrefix before the
    // "Unname" default applies, so "--x" gives prefix "-" and title "-x", and "-" gives title
    // "Unname".
    std::string body = Op::ExtractTagValue("-M-", line);
    PlainRecord r;
    r.Title = PlainUnescape(Op::ExtractTagValue("-C-", body));
    r.TypePath = PlainUnescape(Op::ExtractTagValue("-T-", body));
    r.Hint = PlainUnescape(Op::ExtractTagValue("-H-", body));
    if (!r.Title.empty() && r.Title[0] == '-') {
        r.TitlePrefix = "-";
        r.Title.erase(0, 1);
    }
    if (r.TypePath.empty()) r.TypePath = "UnDefine";
    if (r.TypePath.back() != '\\') r.TypePath += '\\';
    if (r.Title.empty()) r.Title = "Unname";
    return r;
}

// What the read marker of a line says: none, not read, read.
int PlainReadState(const std::string& line) {
    // Used to require that a rewrite neither adds, removes nor flips a line's read marker.
    if (!PlainHasPair(line, "-R-")) return 0;
    return PlainIsTrue(Op::ExtractTagValue("-R-", line)) ? 2 : 1;
}

// The listing of the file fileName holding bytes.
PlainListing PlainList(const std::string& fileName, const std::string& bytes, const std::string& ext,
                       const std::string& start, const std::string& finish) {
    // Only the first line holding an R pair sets the read flag, even when its value is not true;
    // later R lines are ignored.
    PlainListing out;
    TStringList lines = PlainSplit(bytes);
    for (const auto& line : lines) {
        if (PlainHasPair(line, "-R-")) {
            out.IsRead = PlainIsTrue(Op::ExtractTagValue("-R-", line));
            break;
        }
    }
    Op op;
    op.CommentStart = start;
    op.CommentFinish = finish;
    bool changed = false;
    // Every line with an M pair yields a record, in line order, whether or not the line is
    // rewritten.
    for (auto& line : lines) {
        if (!PlainHasPair(line, "-M-")) continue;
        std::string body = Op::ExtractTagValue("-M-", line);
        PlainRecord r = PlainRead(line);
        out.Records.push_back(r);
        out.Records.back().OwnerFile = fileName;
        out.Records.back().FileExt = ext;

        TCodeInfoObj record;
        record.Title = r.Title;
        record.TitlePrefix = r.TitlePrefix;
        record.TypePath = r.TypePath;
        record.Hint = r.Hint;
        // A line is rewritten only when the stored marker, rewrapped in this kind's delimiters,
        // differs from the composed one other than in letter case, and when replacing it actually
        // changes the line.
        std::string composed = op.ComposeMarkerLine(record);
        std::string stored = op.WrapComment(Op::WrapTag("-M-", body));
        if (SameText(stored, composed)) continue;
        std::string replaced = ReplaceText(line, stored, composed);
        if (replaced == line) continue;
        // The new line must read as the old one did and stay as it is at the
        // next listing; otherwise the line is left alone.
        if (!PlainHasPair(replaced, "-M-") || !(PlainRead(replaced) == r) ||
            PlainReadState(replaced) != PlainReadState(line))
            continue;
        // Reading the rewritten line again must give text that would not be rewritten a second
        // time, which keeps a listing at a fixed point.
        std::string storedAgain = op.WrapComment(Op::WrapTag("-M-", Op::ExtractTagValue("-M-", replaced)));
        if (!SameText(storedAgain, composed) && ReplaceText(replaced, storedAgain, composed) != replaced) continue;
        line = replaced;
        changed = true;
    }
    out.Written = changed;
    // A rewritten file ends every line, the last one included, with the first break's style, so
    // mixed breaks become one style and a missing final break is added.
    if (changed) {
        const std::string lineBreak = PlainFirstBreak(bytes);
        for (const auto& line : lines) out.Bytes += line + lineBreak;
    } else {
        out.Bytes = bytes;
    }
    return out;
}

// --- generated files ---------------------------------------------------------

struct Kind {
    const char* Name;  // file name, its extension decides the type
    const char* Ext;
    const char* Start;
    const char* Finish;
};

// Delimiters as the settings below give them.
const Kind kKinds[] = {
    {"a.pas", ".pas", "{", "}"}, {"b.PAS", ".PAS", "{", "}"},   {"c.Pas", ".Pas", "{", "}"},
    {"d.c", ".c", "//", ""},     {"e.bas", ".bas", "REM:", ""}, {"f.htm", ".htm", "<!--", "-->"},
    {"g.txt", ".txt", "", ""},   {"h.xyz", ".xyz", "", ""},     {"noext", "", "", ""},
};
const char* kSettings =
    "[FileType]\n"
    "Braces=*.pas;*.dpr|{|}|True\n"
    "Slashes=*.c;*.h|//||True\n"
    "Basic=*.bas|REM:||True\n"
    "Markup=*.htm|<!--|-->|True\n"
    "Off=*.txt|#||False\n";

// Everything comes from one mt19937, so the same seed repeats the same files in the same order and
// a failing file number can be found again.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : Rng_(seed) {}

    // Most files hold only lines that need no rewrite: every rewrite is synced
    // to disk, and they keep the run short.
    std::string File(const Kind& kind) {
        // Files have 0 to 7 or 0 to 12 lines, so an empty file is possible. Each line but the last
        // gets a break from the mix, and the last one gets a break 70% of the time.
        const bool quiet = Chance(80);
        std::string text;
        const int count = Below(quiet ? 8 : 13);
        for (int i = 0; i < count; ++i) {
            text += quiet ? QuietLine(kind) : Line(kind);
            if (i + 1 < count || Below(10) < 7) text += Pick({"\n"s, "\n"s, "\r\n"s, "\r\n"s, "\r"s});
        }
        return text;
    }

private:
    // Returns a uniform value in 0..n-1; n must be positive.
    int Below(int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(Rng_)); }
    bool Chance(int percent) { return Below(100) < percent; }
    std::string Pick(std::initializer_list<std::string> choices) {
        return *(choices.begin() + Below(static_cast<int>(choices.size())));
    }

    std::string Line(const Kind& kind) {
        // Half the lines are markers, and the rest are code, fragments, read lines or canonical
        // markers.
        switch (Below(10)) {
            case 0:
            case 1:
                return Code();
            case 2:
                return Fragments();
            case 3:
                return ReadLine(kind);
            case 4:
                return Canonical(kind);
            default: {
                std::string line = Marker(kind);
                // One marker in eight is followed by the same marker or a new one, with or without
                // a space between them.
                if (Chance(12)) line += Pick({" "s, ""s}) + (Chance(50) ? line : Marker(kind));
                if (Chance(8)) line = ReadLine(kind) + line;
                return line;
            }
        }
    }

    std::string QuietLine(const Kind& kind) {
        switch (Below(4)) {
            case 0:
                return Code();
            case 1:
                return ReadLine(kind);
            default:
                return Canonical(kind);
        }
    }

    // The s literals keep embedded NUL bytes. The list includes near-tags, invalid UTF-8 and a
    // bare "<" to test how tags are found.
    std::string Code() {
        return Pick({"begin"s, "x := a < b;"s, "if (a</b) { c = d / e; }"s, "// a comment"s, ""s, "   "s, "}"s,
                     "{ not a marker }"s, "\x80\xfe\xff broken \xc3"s, "nul\0inside\0"s, "<"s, "<-M"s, "<-M-"s,
                     "</-M->"s, "<-R->"s, "\xc3\xa9t\xc3\xa9 <-\xc3\xa9->"s});
    }

    // Tag pieces and odd bytes strung together.
    std::string Fragments() {
        std::string line;
        for (int n = 1 + Below(7); n > 0; --n)
            line +=
                Pick({"<-M->"s,  "</-M->"s, "<-C->"s,  "</-C->"s, "<-T->"s, "</-T->"s, "<-H->"s, "</-H->"s, "<-R->"s,
                      "</-R->"s, "<-m->"s,  "</-c->"s, "<-"s,     "-M->"s,  "<"s,      "/"s,     "x"s,      "\\"s,
                      "-"s,      "_13_10"s, "true"s,   "{"s,      "}"s,     "//"s,     " "s,     "\0"s,     "\xff"s});
        return line;
    }

    // Cases 7 to 11 use the kind's own delimiters; the others use none, foreign ones, lowercased
    // ones, extra spaces or code around the text.
    std::string Delimited(const Kind& kind, const std::string& text) {
        switch (Below(12)) {
            case 0:
                return text;
            case 1:
                return "//" + text;
            case 2:
                return "{" + text + "}";
            case 3:
                return std::string(kind.Start) + "  " + text + kind.Finish;
            case 4:
                return AsciiLowerCase(kind.Start) + text + AsciiLowerCase(kind.Finish);
            case 5:
                return "x := 1; " + std::string(kind.Start) + text + kind.Finish + " // more";
            case 6:
                return "  " + std::string(kind.Start) + text + kind.Finish;
            default:
                return kind.Start + text + kind.Finish;
        }
    }

    std::string ReadLine(const Kind& kind) {
        std::string value = Pick({"True"s, " true "s, "TRUE"s, "\ttrue\t"s, "False"s, ""s, "yes"s, "true_13_10"s});
        std::string text = "<-R->" + value + (Chance(90) ? "</-R->" : "");
        // One read line in ten puts the closing tag first, which is not a pair.
        if (Chance(10)) text = "</-R->" + value + "<-R->";
        return Delimited(kind, text);
    }

    std::string Title() {
        return Pick({"A"s, "Parse header"s, ""s, "-"s, "--x"s, "-Fav"s, "a_13_10b"s, "_13_10"s, "x<y/z{"s,
                     "\xc3\xa9t\xc3\xa9"s, "\x80\xff"s, "n\0l"s, " spaced "s, "TITLE"s});
    }
    std::string Type() {
        return Pick(
            {""s, "Net"s, "Net\\"s, "A\\B"s, "A\\B\\"s, "UnDefine\\"s, "\\"s, "a_13_10b\\"s, "\xe8\\"s, "net\\"s});
    }
    std::string Hint() {
        return Pick({""s, "h"s, "first_13_10second"s, "<"s, "a/b"s, "x</-T->y"s, "</-C->"s, "<-C->z"s, "H"s});
    }

    // A record as reading a marker line leaves it.
    TCodeInfoObj Record() {
        TCodeInfoObj r;
        r.Title = Title();
        r.TypePath = Type();
        r.Hint = Hint();
        r.SplitTitlePrefix();
        if (r.Title.empty()) r.Title = "Unname";
        if (r.TypePath.empty() || r.TypePath.back() != '\\') r.TypePath += '\\';
        return r;
    }

    // A marker line as the program writes it, or one that differs from it only
    // in the letter case of an empty hint's tags, or one in other delimiters.
    std::string Canonical(const Kind& kind) {
        Op op;
        op.CommentStart = kind.Start;
        op.CommentFinish = kind.Finish;
        TCodeInfoObj r = Record();
        std::string line = op.ComposeMarkerLine(r);
        if (Chance(20)) line = ReplaceAll(line, "<-H-></-H->", "<-h-></-h->");  // reads as an empty hint
        if (Chance(20))
            line = Delimited(kind, line.substr(op.CommentStart.size(),
                                               line.size() - op.CommentStart.size() - op.CommentFinish.size()));
        return line;
    }

    std::string Tag(const std::string& letter, const std::string& value) {
        const std::string open = "<-" + letter + "->", close = "</-" + letter + "->";
        // 13 of 20 tags are well formed; the rest use lowercase letters, lack one side, swap
        // sides, lose a dash or repeat the tag.
        switch (Below(20)) {
            case 0:
                return "<-" + AsciiLowerCase(letter) + "->" + value + "</-" + AsciiLowerCase(letter) + "->";
            case 1:
                return open + value;
            case 2:
                return value + close;
            case 3:
                return close + value + open;
            case 4:
                return "<" + letter + ">" + value + "</" + letter + ">";
            case 5:
                return "<-" + letter + "-" + value + close;
            case 6:
                return open + value + close + open + "again" + close;
            default:
                return open + value + close;
        }
    }

    std::string Marker(const Kind& kind) {
        std::vector<std::string> pieces;
        if (Chance(90)) pieces.push_back(Tag("C", Title()));
        if (Chance(85)) pieces.push_back(Tag("T", Type()));
        if (Chance(85)) pieces.push_back(Tag("H", Hint()));
        // Shuffling draws from the same generator, so it too repeats with the seed.
        if (Chance(30)) std::shuffle(pieces.begin(), pieces.end(), Rng_);
        std::string body;
        for (const auto& piece : pieces) {
            if (Chance(10)) body += Pick({"x"s, " "s, "<"s, "junk/"s, "\xff"s, "\0"s});
            body += piece;
        }
        std::string text;
        // Most markers are well formed; the rest lack a closing tag, swap sides, use lowercase, or
        // have a doubled or mixed-case tag.
        switch (Below(20)) {
            case 0:
                text = "<-M->" + body;
                break;
            case 1:
                text = "</-M->" + body + "<-M->";
                break;
            case 2:
                text = "<-m->" + body + "</-m->";
                break;
            case 3:
                text = "<-M->" + body + "</-M-></-M->";
                break;
            case 4:
                text = "<-M-><-M->" + body + "</-M->";
                break;
            case 5:
                text = "<-M->" + body + "</-m->";
                break;
            default:
                text = "<-M->" + body + "</-M->";
        }
        return Delimited(kind, text);
    }

    std::mt19937 Rng_;
};

// --- comparison --------------------------------------------------------------

std::string Escaped(const std::string& bytes) {
    // Printable ASCII is written as it is, CR, LF and backslash are escaped, and every other byte
    // shows as \xNN, so 0xC3 prints as "\xc3" and NUL as "\x00".
    std::ostringstream out;
    for (unsigned char c : bytes) {
        if (c == '\r')
            out << "\\r";
        else if (c == '\n')
            out << "\\n";
        else if (c == '\\')
            out << "\\\\";
        else if (c >= 0x20 && c < 0x7f)
            out << c;
        else {
            static const char* hex = "0123456789abcdef";
            out << "\\x" << hex[c >> 4] << hex[c & 15];
        }
    }
    return out.str();
}

std::string Describe(const PlainRecord& r) {
    return "Title='" + Escaped(r.Title) + "' TitlePrefix='" + Escaped(r.TitlePrefix) + "' TypePath='" +
           Escaped(r.TypePath) + "' Hint='" + Escaped(r.Hint) + "' OwnerFile='" + Escaped(r.OwnerFile) + "' FileExt='" +
           Escaped(r.FileExt) + "'";
}

// What differs between the expected and the actual listing; empty when nothing.
std::string Difference(const PlainListing& want, const PlainListing& got) {
    std::ostringstream out;
    if (want.Records.size() != got.Records.size())
        out << "records: expected " << want.Records.size() << ", got " << got.Records.size() << "\n";
    // Walks up to the longer list, printing "none" for a side that has run out.
    for (std::size_t i = 0; i < std::max(want.Records.size(), got.Records.size()); ++i) {
        bool w = i < want.Records.size(), g = i < got.Records.size();
        if (w && g && want.Records[i] == got.Records[i]) continue;
        out << "record " << i << ":\n  expected " << (w ? Describe(want.Records[i]) : "none") << "\n  got      "
            << (g ? Describe(got.Records[i]) : "none") << "\n";
    }
    if (want.IsRead != got.IsRead) out << "read flag: expected " << want.IsRead << ", got " << got.IsRead << "\n";
    if (want.Written != got.Written) out << "written: expected " << want.Written << ", got " << got.Written << "\n";
    if (want.Bytes != got.Bytes)
        out << "bytes afterwards:\n  expected '" << Escaped(want.Bytes) << "'\n  got      '" << Escaped(got.Bytes)
            << "'\n";
    return out.str();
}

// A fixed past time, so any rewrite moves the modification time off it.
constexpr std::time_t kOldTime = 1000000000;

void DateBack(const std::string& path) {
    // Sets both access and modification time.
    timespec times[2] = {{kOldTime, 0}, {kOldTime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A run over generated files: the seed, how many files, and how many of them
// the listing must at least rewrite and how many markers it must read, so the
// generator keeps reaching both paths.
struct GeneratedRun {
    // The seed that makes the files reproducible.
    std::uint32_t Seed;
    int Files;
    // Both minimums are exclusive bounds for EXPECT_GT.
    int MinWritten;
    int MinMarkers;
};

// What the checks of a run saw.
struct Tally {
    int Written = 0;
    int Markers = 0;
};

// The file types of kSettings, from a settings file in a temporary folder.
class ListMarkersDifferential : public ::testing::Test {
protected:
    using Check = std::function<void(int n, const Kind& kind, const std::string& path, const std::string& original,
                                     Tally& tally)>;

    // Writes the run's files one after the other under their kind's name and
    // hands each to check; stops at the first fatal failure.
    void Generate(const GeneratedRun& run, const Check& check) {
        // File n uses kKinds[n mod 9], and each kind keeps one path that is overwritten each time
        // it comes round.
        Generator generate(run.Seed);
        Tally tally;
        for (int n = 0; n < run.Files && !HasFatalFailure(); ++n) {
            const Kind& kind = kKinds[n % std::size(kKinds)];
            const std::string path = Types.Dir.File(kind.Name);
            const std::string original = generate.File(kind);
            test::WriteBytes(path, original);
            check(n, kind, path, original, tally);
        }
        if (HasFatalFailure()) return;
        EXPECT_GT(tally.Written, run.MinWritten);
        EXPECT_GT(tally.Markers, run.MinMarkers);
    }

    // Copies the items in list order into the form PlainList produces.
    static std::vector<PlainRecord> Records(const TDataObjList& list) {
        std::vector<PlainRecord> out;
        for (int i = 0; i < list.Count(); ++i) {
            auto* r = static_cast<const TCodeInfoObj*>(list.Item(i));
            out.push_back({r->Title, r->TitlePrefix, r->TypePath, r->Hint, r->OwnerFile, r->FileExt});
        }
        return out;
    }

    // Supplies the types of kSettings, and its folder also holds the generated files.
    test::FileTypeSettingsFile Types{kSettings};
};

TEST_F(ListMarkersDifferential, AgreesWithAPlainListingOnGeneratedFiles) {
    Generate({20240611, 3000, 300, 3000},
             [](int n, const Kind& kind, const std::string& path, const std::string& original, Tally& tally) {
                 // The expectation is computed from the original bytes before the real listing
                 // touches the file.
                 PlainListing want = PlainList(path, original, kind.Ext, kind.Start, kind.Finish);
                 // With the file dated back, a rewrite shows either as a new modification time or
                 // as a new inode when the file is replaced.
                 DateBack(path);
                 struct stat before {};
                 ASSERT_EQ(::stat(path.c_str(), &before), 0);

                 PlainListing got;
                 got.Records = Records(*ListMarkersOfFile(path, got.IsRead));
                 struct stat after {};
                 ASSERT_EQ(::stat(path.c_str(), &after), 0);
                 got.Written = after.st_mtim.tv_sec != kOldTime || after.st_ino != before.st_ino;
                 got.Bytes = test::ReadBytes(path);

                 std::string difference = Difference(want, got);
                 ASSERT_TRUE(difference.empty()) << "file #" << n << " " << kind.Name << " ('" << kind.Start << "' '"
                                                 << kind.Finish << "'):\n'" << Escaped(original) << "'\n"
                                                 << difference;
                 // The tallies count the expected listing, so the minimums show that the generator
                 // reached both the rewrite and the read paths.
                 tally.Written += want.Written;
                 tally.Markers += static_cast<int>(want.Records.size());
             });
}

// A listing reaches a fixed point at once: listing again what the first
// listing wrote changes no byte and reads the same markers.
TEST_F(ListMarkersDifferential, ASecondListingChangesNothing) {
    Generate({7031, 2000, 200, 2000},
             [](int n, const Kind&, const std::string& path, const std::string& original, Tally& tally) {
                 bool readFirst = false, readSecond = false;
                 auto first = Records(*ListMarkersOfFile(path, readFirst));
                 const std::string once = test::ReadBytes(path);
                 // A file counts as written when the first listing changed its bytes.
                 tally.Written += once != original;
                 tally.Markers += static_cast<int>(first.size());
                 auto second = Records(*ListMarkersOfFile(path, readSecond));
                 ASSERT_EQ(test::ReadBytes(path), once) << "file #" << n << ": '" << Escaped(original) << "'";
                 ASSERT_TRUE(first == second) << "file #" << n << ": '" << Escaped(original) << "'";
                 ASSERT_EQ(readFirst, readSecond) << "file #" << n;
             });
    if (HasFatalFailure()) return;

    // Values holding tag texts: the canonical line would read otherwise, so
    // the line stays as it stands.
    const std::string grows = "{<-M-><-C->see <-T-> below</-C-><-T->Net</-T-></-M->}\n";
    for (const std::string& text :
         {grows, "{<-M-><-C->a</-M->b</-C-></-M->}\n"s, "{<-M-><-H->x</-R-></-H-><-C-><-R->true</-C-></-M->}\n"s}) {
        // Each case reuses one .pas file, so it gets the brace delimiters.
        const std::string path = Types.Dir.File("t.pas");
        test::WriteBytes(path, text);
        bool read = false;
        ListMarkersOfFile(path, read);
        EXPECT_EQ(test::ReadBytes(path), text) << Escaped(text);
    }
}

}  // namespace
}  // namespace pinlore
