/*
 * Tests marker editing on string lists and on files. Line operations find, insert, replace and
 * remove marker text in a TStringList, matching the line this operation's own delimiters would
 * compose. File operations take the delimiters from the [FileType] entries of a settings file the
 * fixture writes; each entry gives masks, comment start, comment finish and an enabled flag.
 * ListMarkersOfFile returns a record per marker and rewrites non-canonical marker lines in place,
 * using the file's first line break throughout. A file is written only when its text changes, and
 * failures raise errors that name the file.
 */
#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "markers/FileTypes.h"
#include "base/IniFile.h"
#include "support/TestSupport.h"

namespace pinlore {
namespace {

using Op = TTextSourceFileOperation;
using test::FileSizeLimit;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Canonical brace form of title A and type B\; the listing and file tests compare against it.
const std::string kA = "{<-M-><-C->A</-C-><-T->B\\</-T-><-H-></-H-></-M->}";  // canonical with '{' '}'

// OwnerFile is the file the file-level calls open and the source of the extension that picks the
// delimiters.
TCodeInfoObj Record(std::string title, std::string type, std::string hint = "", std::string owner = "") {
    TCodeInfoObj r;
    r.Title = std::move(title);
    r.TypePath = std::move(type);
    r.Hint = std::move(hint);
    r.OwnerFile = std::move(owner);
    return r;
}

Op Braces() {
    Op op;
    op.CommentStart = "{";
    op.CommentFinish = "}";
    return op;
}

// --- line operations -------------------------------------------------------

TEST(MarkerLines, FindAndRemoveMarkerText) {
    TStringList lines = {"begin", "  " + kA, "x := 1; " + kA + " // more", AsciiLowerCase(kA)};
    int index = -1;
    EXPECT_FALSE(Op::FindMarkerLine("", lines, index));
    EXPECT_FALSE(Op::FindMarkerLine("absent", lines, index));
    // The search ignores case and stops at the first line containing the text, so index 1 wins
    // over the code line at 2 and the lower-case line at 3.
    ASSERT_TRUE(Op::FindMarkerLine(AsciiUpperCase(kA), lines, index));
    EXPECT_EQ(index, 1);

    // Removal runs from the highest index down so each earlier index still names its line. A line
    // that is the text alone, in any case, is deleted; any other keeps what is left of it.
    Op::RemoveMarkerText(kA, lines, 3);  // the line is the text in another case: deleted
    Op::RemoveMarkerText(kA, lines, 2);  // code shares the line: only the text goes
    Op::RemoveMarkerText(kA, lines, 1);  // leading blanks stay
    EXPECT_EQ(lines, (TStringList{"begin", "  ", "x := 1;  // more"}));
    // Three lines remain, so index 3 is past the end.
    EXPECT_THROW(Op::RemoveMarkerText(kA, lines, 3), std::out_of_range);
}

TEST(MarkerLines, InsertRemoveReplace) {
    Op op = Braces();
    TCodeInfoObj a = Record("A", "B\\"), n = Record("New", "T\\", "h");
    const std::string newLine = "{<-M-><-C->New</-C-><-T->T\\</-T-><-H->h</-H-></-M->}";

    TStringList lines = {"one", "two"};
    // The composed line goes before the given index; an index equal to the count appends, and
    // anything beyond throws.
    op.InsertMarker(a, lines, 1);
    EXPECT_EQ(lines, (TStringList{"one", kA, "two"}));
    op.InsertMarker(a, lines, 3);
    EXPECT_EQ(lines.back(), kA);
    EXPECT_THROW(op.InsertMarker(a, lines, 5), std::out_of_range);

    lines = {"one", kA, "two"};
    op.ReplaceMarker(a, n, lines);  // a line of its own: the new line takes its place
    EXPECT_EQ(lines, (TStringList{"one", newLine, "two"}));

    lines = {"x := 1; " + kA + " y := 2;"};
    op.ReplaceMarker(a, n, lines);  // shared with code: its text changes where it stands
    EXPECT_EQ(lines, (TStringList{"x := 1; " + newLine + " y := 2;"}));

    lines = {"one", "//<-M-><-C->A</-C-><-T->B\\</-T-><-H-></-H-></-M->"};
    TStringList before = lines;
    // Both calls look for the line composed with this operation's braces, so a "//" marker is not
    // seen.
    op.ReplaceMarker(a, n, lines);  // other delimiters: not found, nothing changes
    op.RemoveMarker(a, lines);
    EXPECT_EQ(lines, before);

    lines = {kA, "two"};
    op.RemoveMarker(a, lines);
    EXPECT_EQ(lines, (TStringList{"two"}));
}

TEST(MarkerLines, RemoveAllMarkerLinesTakesCodeAlong) {
    TStringList lines = {"x := 1; " + kA, "keep", "<-M-></-M->", "</-M-> <-M->", "<-m-></-m->"};
    // Every line IsMarkerLine accepts is deleted whole, code included; a close before an open and
    // lower-case tags are not markers and stay.
    Op::RemoveAllMarkerLines(lines);
    EXPECT_EQ(lines, (TStringList{"keep", "</-M-> <-M->", "<-m-></-m->"}));
}

TEST(MarkerLines, LineIndexOfText) {
    TStringList lines = {"alpha", "beta", "gamma"};
    struct Case {
        std::string text;
        int index;
    };
    // The lines are searched case-sensitively as one text joined by CR LF, and the result is the
    // line where the match starts. So "ta\r\ngam" gives 1, "a\r\n" gives 0 from the end of alpha,
    // and empty text gives -1.
    const Case cases[] = {{"alpha", 0}, {"mma", 2}, {"ta\r\ngam", 1}, {"a\r\n", 0},
                          {"Beta", -1}, {"", -1},   {"delta", -1}};
    for (const auto& c : cases) EXPECT_EQ(Op::LineIndexOfText(lines, c.text), c.index) << c.text;
    EXPECT_EQ(Op::LineIndexOfText({}, "a"), -1);
}

TEST(MarkerLines, FindReadMarker) {
    // Only the first read marker counts: IsRead comes from its value, so a later True cannot
    // override an earlier False; without one, LineIndex is -1.
    auto info = Op::FindReadMarker({"code", "{<-R->True</-R->}", "{<-R->False</-R->}"});
    EXPECT_TRUE(info.Found);
    EXPECT_TRUE(info.IsRead);
    EXPECT_EQ(info.LineIndex, 1);
    info = Op::FindReadMarker({"{<-R->False</-R->}", "{<-R->True</-R->}"});
    EXPECT_TRUE(info.Found);
    EXPECT_FALSE(info.IsRead);
    EXPECT_EQ(info.LineIndex, 0);
    info = Op::FindReadMarker({"code"});
    EXPECT_FALSE(info.Found);
    EXPECT_FALSE(info.IsRead);
    EXPECT_EQ(info.LineIndex, -1);
}

// --- listing a file --------------------------------------------------------

struct Fixture : test::FileTypeSettingsFile {
    // Entries read name=masks|start|finish|flag: .pas and .dpr use braces, .c and .h line
    // comments, and .txt is listed but disabled.
    Fixture()
        : FileTypeSettingsFile(
              "[FileType]\nBraces=*.pas;*.dpr|{|}|True\nSlashes=*.c;*.h|//||True\nOff=*.txt|#||False\n") {}
    // Writes a file and dates it back, so that any write shows in its time.
    std::string File(const std::string& name, const std::string& bytes) {
        std::string path = Dir.File(name);
        WriteBytes(path, bytes);
        // Access and modification times go to the same fixed second, so Untouched can tell whether
        // anything wrote the file afterwards.
        timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path;
    }
    static bool Untouched(const std::string& path) {
        struct stat st {};
        // A failed stat counts as touched.
        return ::stat(path.c_str(), &st) == 0 && st.st_mtim.tv_sec == 1000000000;
    }
};

struct Listed {
    std::string title, prefix, type, hint;
};

TEST(ListMarkers, NormalisesNonCanonicalLinesWithTheFilesOwnLineBreak) {
    struct Case {
        const char* name;
        std::string file, before, after;  // after empty: the file is never written
        std::vector<Listed> markers;
        bool read = false;
    };
    // Differs from kA only by the missing backslash after the type, which listing adds.
    const std::string nonCanonical = "{<-M-><-C->A</-C-><-T->B</-T-><-H-></-H-></-M->}";
    const std::vector<Listed> a = {{"A", "", "B\\", ""}};
    // A rewrite uses the file's first line break for every line and ends the file with one. Only
    // markers wrapped in the file type's delimiters are replaced, and those delimiters are empty
    // for an unknown or disabled type. Extra body text is dropped, NUL bytes are kept, and already
    // canonical files are not written.
    const Case cases[] = {
        {"no markers", "p.pas", "begin\nend.", "", {}},
        {"canonical, CR LF", "p.pas", "x\r\n" + kA + "\r\ny", "", a},
        {"canonical, LF", "p.pas", kA + "\nx\n", "", a},
        {"type without backslash, CR LF", "p.pas", "x\r\n" + nonCanonical + "\r\ny", "x\r\n" + kA + "\r\ny\r\n", a},
        {"type without backslash, LF", "p.pas", nonCanonical + "\nx\n", kA + "\nx\n", a},
        {"mixed breaks take the first", "p.pas", "x\n" + nonCanonical + "\r\ny\rz", "x\n" + kA + "\ny\nz\n", a},
        {"code around the comment", "p.pas", "x := 1; " + nonCanonical + " // c\n", "x := 1; " + kA + " // c\n", a},
        {"a '<' before the comment, and a later line",
         "p.pas",
         "if a<b then " + nonCanonical + "\n" + nonCanonical + "\n",
         "if a<b then " + kA + "\n" + kA + "\n",
         {a[0], a[0]}},
        {"other delimiters are not replaced", "p.pas", "//<-M-><-C->A</-C-><-T->B</-T-></-M->\n", "", a},
        {"empty title, tags out of order, favourite",
         "p.dpr",
         "<-M-><-T->Net</-T-><-H->h_13_10i</-H-><-C->-</-C-></-M->\n{<-M-></-M->}\n",
         "<-M-><-T->Net</-T-><-H->h_13_10i</-H-><-C->-</-C-></-M->\n"
         "{<-M-><-C->Unname</-C-><-T->UnDefine\\</-T-><-H-></-H-></-M->}\n",
         {{"Unname", "-", "Net\\", "h\r\ni"}, {"Unname", "", "UnDefine\\", ""}}},
        {"canonical favourite with a two-line hint",
         "p.pas",
         "{<-M-><-C->-A</-C-><-T->B\\</-T-><-H->x_13_10y</-H-></-M->}\n",
         "",
         {{"A", "-", "B\\", "x\r\ny"}}},
        {"lone favourite mark",
         "p.pas",
         "{<-M-><-C->-</-C-><-T->B\\</-T-><-H-></-H-></-M->}\n",
         "{<-M-><-C->-Unname</-C-><-T->B\\</-T-><-H-></-H-></-M->}\n",
         {{"Unname", "-", "B\\", ""}}},
        {"extra text inside the body", "p.pas", "{<-M-><-C->A</-C-><-T->B\\</-T-><-H-></-H->x</-M->}\n", kA + "\n", a},
        {"line comments", "m.C", "//<-M-><-C->A</-C-><-T->B</-T-></-M->\n",
         "//<-M-><-C->A</-C-><-T->B\\</-T-><-H-></-H-></-M->\n", a},
        {"no file type: bare lines", "n.java", "<-M-><-C->A</-C-><-T->B\\</-T-><-H-></-H-></-M->\n", "", a},
        {"disabled type: bare lines", "n.txt", "<-M-><-C->A</-C-><-T->B</-T-><-H-></-H-></-M->\n",
         "<-M-><-C->A</-C-><-T->B\\</-T-><-H-></-H-></-M->\n", a},
        {"NUL bytes survive", "z.pas", std::string("a\0b\n", 4) + nonCanonical + std::string("\nc\0d", 4),
         std::string("a\0b\n", 4) + kA + std::string("\nc\0d\n", 5), a},
        {"read markers: the first counts", "r.pas", "{<-R->True</-R->}\n{<-R->False</-R->}\n", "", {}, true},
        {"binary with canonical marker", "b.pas",
         std::string("\x7f"
                     "ELF\0\r\x01\n\r\xff",
                     10) +
             kA,
         "", a},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fx;
        std::string path = fx.File(c.file, c.before);
        // read starts opposite to the expected value, so the check proves the listing sets it
        // either way.
        bool read = !c.read;
        auto list = ListMarkersOfFile(path, read);
        EXPECT_EQ(read, c.read);
        ASSERT_EQ(list->Count(), static_cast<int>(c.markers.size()));
        for (int i = 0; i < list->Count(); ++i) {
            auto* r = list->ItemAs<TCodeInfoObj>(i);
            EXPECT_EQ(r->Title, c.markers[i].title);
            EXPECT_EQ(r->TitlePrefix, c.markers[i].prefix);
            EXPECT_EQ(r->TypePath, c.markers[i].type);
            EXPECT_EQ(r->Hint, c.markers[i].hint);
            // Each record names its file and extension and starts with no Id, no Factory and state
            // dosNew.
            EXPECT_EQ(r->OwnerFile, path);
            EXPECT_EQ(r->FileExt, ExtractFileExt(c.file));
            EXPECT_TRUE(r->Id.empty());
            EXPECT_EQ(r->Factory, nullptr);
            EXPECT_EQ(r->State, dosNew);
        }
        // Equal bytes plus the untouched time show the file was not written at all, not merely
        // rewritten with the same text.
        if (c.after.empty()) {
            EXPECT_EQ(ReadBytes(path), c.before);
            EXPECT_TRUE(Fixture::Untouched(path));
        } else {
            EXPECT_EQ(ReadBytes(path), c.after);
        }
        // Listing again changes nothing.
        std::string now = ReadBytes(path);
        // Normalised text leaves nothing to rewrite on a second listing.
        ListMarkersOfFile(path, read);
        EXPECT_EQ(ReadBytes(path), now);
    }
}

// Unlike RemoveMarkerFromFile, listing does not throw for an empty name, a missing file or a
// folder; it gives no markers and sets read to false.
TEST(ListMarkers, EmptyNameMissingFileOrFolderGiveAnEmptyList) {
    Fixture fx;
    std::filesystem::create_directory(fx.Dir.File("dir.pas"));
    for (const std::string& name : {std::string(), fx.Dir.File("missing.pas"), fx.Dir.File("dir.pas")}) {
        bool read = true;
        EXPECT_EQ(ListMarkersOfFile(name, read)->Count(), 0) << name;
        EXPECT_FALSE(read);
    }
}

TEST(ListMarkers, FailedWriteBackKeepsTheFileAndNamesIt) {
    Fixture fx;
    // The rewritten file is one byte longer than the size limit allows.
    std::string text = "{<-M-><-C->A</-C-><-T->B</-T-><-H-></-H-></-M->}\n";
    // The marker line is 49 bytes with its LF, so 4046 x's and a final LF make 4096; the rewrite
    // adds one backslash for 4097.
    text += std::string(4096 - text.size() - 1, 'x') + "\n";
    std::string path = fx.File("p.pas", text);
    bool read = false;
    std::string message;
    try {
        // The limit object lives only inside the try block, around the listing.
        FileSizeLimit limit(4096);
        ListMarkersOfFile(path, read);
    } catch (const EFileError& e) {
        message = e.what();
    }
    EXPECT_EQ(message.rfind("Cannot create file \"" + path + "\". ", 0), 0u) << message;
    EXPECT_EQ(ReadBytes(path), text);
    // Only the file and the settings remain, so the failed write left no other file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fx.Dir.Path()), {}), 2);  // the file and the settings
}

TEST(ListMarkers, InvalidFileTypeFlagStopsWithTheEntryNamed) {
    Fixture fx;
    // This entry is for *.x, not .pas, yet any entry whose flag is neither True nor False stops
    // the listing before the file is written.
    fx.Ini.WriteString("FileType", "Broken", "*.x|{|}|maybe");
    std::string path = fx.File("p.pas", "{<-M-><-C->A</-C-></-M->}\n");
    bool read = false;
    try {
        ListMarkersOfFile(path, read);
        ADD_FAILURE();
    } catch (const EInvalidFileTypeFlag& e) {
        EXPECT_NE(std::string(e.what()).find("Broken=*.x|{|}|maybe"), std::string::npos);
    }
    EXPECT_TRUE(Fixture::Untouched(path));
}

// --- file-level operations -------------------------------------------------

TEST(FileOperations, DelimitersFollowTheFileType) {
    Fixture fx;
    struct Case {
        std::string ext, start, finish;
    };
    // Extension lookup ignores case; a disabled type, an unknown extension and no extension all
    // give empty delimiters.
    const Case cases[] = {{".pas", "{", "}"}, {".PAS", "{", "}"}, {".h", "//", ""},
                          {".txt", "", ""},   {".java", "", ""},  {"", "", ""}};
    for (const auto& c : cases) {
        const auto op = OperationForExt(c.ext);
        EXPECT_EQ(op.CommentStart, c.start) << c.ext;
        EXPECT_EQ(op.CommentFinish, c.finish) << c.ext;
    }
    // Each lookup is a value of its own: a later one leaves it as it was.
    const auto pas = OperationForExt(".pas");
    const auto h = OperationForExt(".h");
    EXPECT_EQ(pas.CommentStart + pas.CommentFinish + "|" + h.CommentStart, "{}|//");
    // The delimiters come from the extension of OwnerFile, .Pas matching *.pas, and an unknown
    // extension gives bare tags.
    EXPECT_EQ(ComposeMarkerLineFor(Record("A", "B\\", "", "/x/y.Pas")), kA);
    EXPECT_EQ(ComposeMarkerLineFor(Record("A", "B\\", "", "/x/y.unknown")),
              "<-M-><-C->A</-C-><-T->B\\</-T-><-H-></-H-></-M->");
    // With the settings cleared, no extension has delimiters.
    SetFileTypeSettings(nullptr);
    EXPECT_EQ(OperationForExt(".pas").CommentStart, "");
}

TEST(FileOperations, SettingsChangedOnDiskCountOutsideAHoldOnly) {
    Fixture fx;
    auto rewrite = [&](const std::string& pasFlag) {
        // Another program edits the settings file (a new size, so the change shows).
        WriteBytes(fx.Dir.File("pinlore.INI"), "[FileType]\nBraces=*.pas|(*|*)|" + pasFlag + "\n");
    };
    // Outside a hold a lookup sees what is on disk.
    EXPECT_EQ(OperationForExt(".pas").CommentStart, "{");
    {
        TFileTypeSettingsHold hold;
        EXPECT_EQ(OperationForExt(".pas").CommentStart, "{");
        rewrite("True");
        EXPECT_EQ(OperationForExt(".pas").CommentStart, "{");  // held as they were
    }
    // Once the hold ends, the next lookup reloads the changed file.
    EXPECT_EQ(OperationForExt(".pas").CommentStart, "(*");
    {
        TFileTypeSettingsHold hold;  // a new hold looks once more
        rewrite("False");
        // The hold was made before this rewrite yet sees it, so a hold fixes the settings at its
        // first lookup, not at its creation.
        EXPECT_EQ(OperationForExt(".pas").CommentStart, "");
    }
}

TEST(FileOperations, RemoveAndReplaceInFiles) {
    Fixture fx;
    const std::string newLine = "{<-M-><-C->New</-C-><-T->T\\</-T-><-H-></-H-></-M->}";
    std::string crlf = fx.File("a.pas", "one\r\n" + kA + "\r\ntwo\r\n");
    std::string lf = fx.File("b.pas", "x := 1; " + kA + "\nlast");
    // The marker's own line goes, and the CR LF breaks of the rest stay.
    RemoveMarkerFromFile(Record("A", "B\\", "", crlf));
    EXPECT_EQ(ReadBytes(crlf), "one\r\ntwo\r\n");
    // A marker sharing its line with code is replaced in place, and the rewritten file gains a
    // final LF.
    ReplaceMarkerInFile(Record("A", "B\\", "", lf), Record("New", "T\\"));
    EXPECT_EQ(ReadBytes(lf), "x := 1; " + newLine + "\nlast\n");

    // A marker that is not there leaves the file byte for byte, mixed line
    // breaks and missing last break included.
    std::string mixed = fx.File("c.pas", "one\r\ntwo\nthree\rfour");
    RemoveMarkerFromFile(Record("Gone", "B\\", "", mixed));
    ReplaceMarkerInFile(Record("Gone", "B\\", "", mixed), Record("New", "T\\"));
    EXPECT_EQ(ReadBytes(mixed), "one\r\ntwo\nthree\rfour");
}

TEST(FileOperations, UnreadableFilesStopWithTheFileNamed) {
    Fixture fx;
    std::filesystem::create_directory(fx.Dir.File("dir.pas"));
    // Opening fails for a missing file and for a folder alike; neither call creates the file or
    // changes the folder.
    for (const std::string& name : {fx.Dir.File("missing.pas"), fx.Dir.File("dir.pas")}) {
        try {
            RemoveMarkerFromFile(Record("A", "B\\", "", name));
            ADD_FAILURE() << name;
        } catch (const EFileError& e) {
            EXPECT_EQ(e.FileName, name);
            EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + name + "\". ", 0), 0u) << e.what();
        }
        EXPECT_THROW(ReplaceMarkerInFile(Record("A", "B\\", "", name), Record("N", "T\\")), EFileError);
    }
    EXPECT_FALSE(std::filesystem::exists(fx.Dir.File("missing.pas")));
    EXPECT_TRUE(std::filesystem::is_directory(fx.Dir.File("dir.pas")));
}

// Read-only binds whoever runs the program, root included. A listing that
// takes the failed rewrite gives the markers as the file holds them.
TEST(FileOperations, ReadOnlyFileIsNotWritten) {
    Fixture fx;
    // The first marker has no type, so listing would rewrite it with UnDefine\; the second is
    // canonical.
    const std::string text = "{<-M-><-C->A</-C-></-M->}\n" + kA + "\n";
    std::string path = fx.File("ro.pas", text);
    ::chmod(path.c_str(), 0444);
    bool read = false;
    // Mode 0444 makes that rewrite fail, so listing throws, and removal fails the same way.
    EXPECT_THROW(ListMarkersOfFile(path, read), EFileError);
    EXPECT_THROW(RemoveMarkerFromFile(Record("A", "B\\", "", path)), EFileError);
    EXPECT_EQ(ReadBytes(path), text);

    std::optional<EFileError> failure;
    // With RewriteError given, the failure is stored instead of thrown, and the markers come back
    // as read, the first with its default type.
    auto list = ListMarkersOfFile(path, read, {.RewriteError = &failure});
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->FileName, path);
    EXPECT_EQ(failure->ErrorCode, EACCES);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->ItemAs<TCodeInfoObj>(0)->TypePath, "UnDefine\\");
    EXPECT_EQ(list->ItemAs<TCodeInfoObj>(1)->TypePath, "B\\");
    EXPECT_EQ(ReadBytes(path), text);

    // Made writable, the file is normalised and gets the owner's write bit;
    // a later listing that writes nothing leaves the bits alone.
    list = ListMarkersOfFile(path, read, {.MakeWritable = true, .RewriteError = &failure});
    EXPECT_FALSE(failure.has_value());
    EXPECT_EQ(ReadBytes(path), "{<-M-><-C->A</-C-><-T->UnDefine\\</-T-><-H-></-H-></-M->}\n" + kA + "\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ::chmod(path.c_str(), 0444);
    // The text is canonical now, so nothing is written and the 0444 bits stay.
    ListMarkersOfFile(path, read, {.MakeWritable = true});
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

}  // namespace
}  // namespace pinlore

namespace pinlore {
namespace {

// Cutting a tagged comment out of a line keeps the code beside it; a line
// left with only blanks and delimiters goes.
TEST(LineWithoutTag, KeepsTheCodeBesideTheComment) {
    // A null Rest means LineWithoutTag returns no value and the line goes.
    struct Case {
        const char* Start;
        const char* Finish;
        const char* Line;
        const char* Rest;  // null: the line goes
    } cases[] = {
        {"//", "", "int a = 1; //<-M-><-C->A</-C-></-M->", "int a = 1; "},
        {"//", "", "//<-M-><-C->A</-C-></-M->", nullptr},
        // A line comment going on after the tags keeps its start, unless
        // another comment starts there.
        {"//", "", "x; //<-M->a</-M-> note", "x; // note"},
        {"//", "", "x; //<-M->a</-M-> //note", "x;  //note"},
        {"{", "}", "x := 1; {<-M-><-C->A</-C-></-M->} y := 2;", "x := 1;  y := 2;"},
        {"{", "}", "  {<-M-><-C->A</-C-></-M->}  ", nullptr},
        {"/*", "*/", "int x = 1; /* <-M->a</-M-> */ int y = 2;", "int x = 1;  int y = 2;"},
        {"/*", "*/", "/* <-M->a</-M-> */ /*<-M->b</-M->*/", nullptr},
        {"<!--", "-->", "<p><!--<-M->a</-M->--></p>", "<p></p>"},
        {"{", "}", "no tags here", "no tags here"},
    };
    for (const Case& c : cases) {
        // Each case needs its own delimiters, because those around the tags are cut along with
        // them, as the block-comment and HTML cases show.
        TTextSourceFileOperation op;
        op.CommentStart = c.Start;
        op.CommentFinish = c.Finish;
        // A line without the tag comes back unchanged, not as no value.
        const auto rest = op.LineWithoutTag(c.Line, kMarkerTag);
        if (!c.Rest)
            EXPECT_FALSE(rest) << c.Line;
        else
            EXPECT_EQ(rest.value_or("(gone)"), c.Rest) << c.Line;
    }
}

}  // namespace
}  // namespace pinlore
