// The marker commands over a real library and real files: the library, the
// file and the views change together, or none of them does.
#include <sys/stat.h>

#include "ServiceFixture.h"
#include "library/AbsDataObjSource.h"
#include "library/CodeLibDataUnit.h"
#include "markers/SourceFileOperation.h"
#include "service/MarkerCommands.h"

namespace pinlore::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Records what the commands told the views; can hand out a page's text.
class TRecordingViews : public TMarkerViews {
public:
    // Hands back the same Page whatever file is asked for. Tests set Page.Source to make a command
    // use the page's text, abandon, or read the disk. The request is logged so Changes can leave
    // it out.
    TWorkText TextOfFile(const std::string& fileName) override {
        Calls.push_back("text " + fileName);
        return Page;
    }
    // Each view call is logged as one line, so the tests check both which calls came and their
    // order.
    void FileWritten(const std::string& f) override { Calls.push_back("written " + f); }
    void MarkerAdded(const TCodeInfoObj& m) override { Calls.push_back("added " + m.Title); }
    // The prefix is logged with the title, so favouring shows up as "changed -Star".
    void MarkerChanged(const TCodeInfoObj& m) override { Calls.push_back("changed " + m.TitlePrefix + m.Title); }
    void MarkerRemoved(const TCodeInfoObj& m) override { Calls.push_back("removed " + m.Title); }
    void MarkersOfFileRemoved(const std::string& f) override { Calls.push_back("all removed " + f); }
    void ReadStateChanged(const std::string& f, bool r) override {
        Calls.push_back(std::string(r ? "read " : "unread ") + f);
    }
    // Only the calls that change a view.
    std::vector<std::string> Changes() const {
        std::vector<std::string> out;
        for (const auto& c : Calls)
            if (!c.starts_with("text ")) out.push_back(c);
        return out;
    }
    TWorkText Page;
    std::vector<std::string> Calls;
};

// Builds a marker line as it stands in a Braces-commented file: the title, type and hint in their
// tags inside "{" and "}". Expected types are passed with their trailing "\\", as the commands
// store them.
std::string PasLine(const std::string& title, const std::string& type, const std::string& hint = "") {
    return "{<-M-><-C->" + title + "</-C-><-T->" + type + "</-T-><-H->" + hint + "</-H-></-M->}";
}

class MarkerCommandsTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // Pas is a ".pas" file, written with Braces comments in the tests below. The Web type lets
        // a test use "<!--" and "-->" comments in ".html" files.
        test::SetFileTypes(Settings(), {test::kBracesType, {"Web", "*.html|<!--|-->|True"}});
        Pas = Src.File("a.pas");
    }

    // A file with the given lines (LF breaks) whose markers are in the library.
    void Import(const std::string& file, const std::string& text) {
        WriteBytes(file, text);
        // Drops the file's earlier entries, so importing again does not double them. The saved
        // rows get new ids, which the stale-row test relies on.
        DeleteMarkersOfFile(file);
        bool isRead = false;
        auto list = ListMarkersOfFile(file, isRead);
        for (int i = 0; i < list->Count(); ++i) {
            auto* m = list->ItemAs<TCodeInfoObj>(i);
            // The parsed markers are bound to the library factory before Save stores them.
            m->Factory = &LibraryFactory();
            m->Save();
        }
        // The read state comes from the file's read marker as parsed above.
        AddFileRecord(file, isRead);
    }

    std::unique_ptr<TCodeInfoObj> Stored(const std::string& title) {
        // Finds the first marker whose Title, without its prefix, matches, so Stored("Fav") finds
        // "-Fav". Returns nullptr when none does.
        auto list = LoadList(TCodeInfoObj::ClassRef);
        for (int i = 0; i < list->Count(); ++i) {
            if (list->ItemAs<TCodeInfoObj>(i)->Title == title) {
                // Takes the items out of the list, so the returned marker outlives it; the other
                // items are freed with the vector.
                auto items = list->Release();
                return std::unique_ptr<TCodeInfoObj>(
                    static_cast<TCodeInfoObj*>(items[static_cast<std::size_t>(i)].release()));
            }
        }
        return nullptr;
    }

    // "title|type|hint|prefix" of every stored marker.
    std::vector<std::string> Library() {
        std::vector<std::string> out;
        auto list = LoadList(TCodeInfoObj::ClassRef);
        for (int i = 0; i < list->Count(); ++i) {
            auto* m = list->ItemAs<TCodeInfoObj>(i);
            out.push_back(m->TitlePrefix + m->Title + "|" + m->TypePath + "|" + m->Hint);
        }
        return out;
    }

    // False both when the file has no row and when its row is not flagged read.
    bool FileIsRead(const std::string& file) {
        auto list = LoadList(TFileInfoObj::ClassRef, FileCondition(lib::kFullPath, file));
        return list->Count() > 0 && list->ItemAs<TFileInfoObj>(0)->IsRead;
    }

    std::unique_ptr<TCodeInfoObj> Fresh(const std::string& title, const std::string& type, const std::string& hint = "",
                                        const std::string& file = "") {
        // An empty id marks it as new. Its owner defaults to Pas.
        auto m = std::make_unique<TCodeInfoObj>("", &LibraryFactory());
        m->Title = title;
        m->TypePath = type;
        m->Hint = hint;
        m->OwnerFile = file.empty() ? Pas : file;
        return m;
    }

    TempDir Src;
    std::string Pas;
    TRecordingViews Views;
};

TEST_F(MarkerCommandsTest, NewMarkerGoesAboveTheLineAndRemembersTheTypeOfItsFileType) {
    Import(Pas, "begin\nend.\n");
    // No marker has been made in a Braces file yet, so the type offered is the file type's name,
    // with no trailing delimiter.
    EXPECT_EQ(OfferedTypePath(Pas), "Braces");  // no marker made in a Braces file yet

    auto m = Fresh("Start", "Braces");
    // Index 1 is zero-based, so the marker goes above "end.", the second line.
    TCommandResult r = NewMarker(*m, 1, Views);
    ASSERT_EQ(r.Status, TCommandStatus::Done) << r.Message;
    // The type "Braces" is stored and written with "\\" added.
    EXPECT_EQ(ReadBytes(Pas), "begin\n" + PasLine("Start", "Braces\\") + "\nend.\n");
    // The command fills in the id and the file's extension.
    EXPECT_FALSE(m->Id.empty());
    EXPECT_EQ(m->FileExt, ".pas");
    EXPECT_THAT(Library(), ElementsAre("Start|Braces\\|"));
    // The file is written before the views hear of the new marker.
    EXPECT_THAT(Views.Changes(), ElementsAre("written " + Pas, "added Start"));
    // Another ".pas" file is offered the type just used, so the type is remembered per file type.
    EXPECT_EQ(OfferedTypePath(Src.File("other.pas")), "Braces\\");

    // Line 1, and the line after the last one.
    auto first = Fresh("First", "T");
    ASSERT_TRUE(NewMarker(*first, 0, Views).Ok());
    auto last = Fresh("Last", "T");
    ASSERT_TRUE(NewMarker(*last, 4, Views).Ok());
    EXPECT_EQ(ReadBytes(Pas), PasLine("First", "T\\") + "\nbegin\n" + PasLine("Start", "Braces\\") + "\nend.\n" +
                                  PasLine("Last", "T\\") + "\n");
    // The offered type follows the latest marker made.
    EXPECT_EQ(OfferedTypePath(Pas), "T\\");

    auto outside = Fresh("Far", "T");
    r = NewMarker(*outside, 6, Views);
    EXPECT_EQ(r.Status, TCommandStatus::Refused);
    EXPECT_THAT(r.Message, HasSubstr("Line 7 is not in the file"));
}

TEST_F(MarkerCommandsTest, NewMarkerInAnOpenPageKeepsItsUnsavedEditsAndWritesItsReadMarkerFirst) {
    Import(Pas, "begin\n{<-R->True</-R->}\nend.\n");
    Views.Page.Source = TWorkText::FromPage;
    Views.Page.Text = "begin\n  edited;\nend.\n";  // not saved yet
    Views.Page.IsRead = true;
    auto m = Fresh("Here", "T\\");
    ASSERT_TRUE(NewMarker(*m, 2, Views).Ok());
    EXPECT_EQ(ReadBytes(Pas), "{<-R->True</-R->}\nbegin\n  edited;\n" + PasLine("Here", "T\\") + "\nend.\n");
    EXPECT_TRUE(FileIsRead(Pas));

    // The user chose not to go on.
    Views.Page.Source = TWorkText::Abandon;
    auto other = Fresh("Other", "T\\");
    // With Abandon nothing is written or stored.
    EXPECT_EQ(NewMarker(*other, 0, Views).Status, TCommandStatus::Unchanged);
    EXPECT_THAT(Library(), ElementsAre("Here|T\\|"));

    // A page's text is changed as the file's own would be: when a line
    // changes, every line is written followed by the text's first break.
    Import(Pas, "a\r\nb\nc");
    // A page with the same text as the disk and no recorded version.
    Views.Page = {TWorkText::FromPage, "a\r\nb\nc", false, std::nullopt, {}};
    auto mixed = Fresh("Mixed", "T\\");
    ASSERT_TRUE(NewMarker(*mixed, 1, Views).Ok());
    // The first break is "\r\n", so "b" (which had "\n") and the last line "c" (which had none)
    // both end in "\r\n".
    EXPECT_EQ(ReadBytes(Pas), "a\r\n" + PasLine("Mixed", "T\\") + "\r\nb\r\nc\r\n");
    Import(Pas, "a\nb");
    Views.Page = {TWorkText::FromPage, "a\nb", false, std::nullopt, {}};
    auto plain = Fresh("Plain", "T\\");
    ASSERT_TRUE(NewMarker(*plain, 1, Views).Ok());
    // Here the first break is "\n", and the last line "b" gains one.
    EXPECT_EQ(ReadBytes(Pas), "a\n" + PasLine("Plain", "T\\") + "\nb\n");
}

TEST_F(MarkerCommandsTest, SameMarkerClashesAndADifferentHintIsEnough) {
    Import(Pas, "x\n");
    auto a = Fresh("Same", "T\\", "h");
    ASSERT_TRUE(NewMarker(*a, 0, Views).Ok());
    // "T" is stored as "T\\", so with the same title and hint this matches a.
    auto b = Fresh("Same", "T", "h");
    TCommandResult r = NewMarker(*b, 0, Views);
    EXPECT_EQ(r.Status, TCommandStatus::Clash);
    // The message is compared exactly as written.
    EXPECT_EQ(r.Message, "The same caption of Marker allready exist.Please rename it.");
    b->Hint = "other";
    // Only the hint changed, and that makes it a different marker.
    EXPECT_TRUE(NewMarker(*b, 0, Views).Ok());
    EXPECT_EQ(Library().size(), 2u);
}

TEST_F(MarkerCommandsTest, TextsThatWouldEndTheCommentOrHoldATagAreRefused) {
    const std::string html = Src.File("p.html");
    Import(Pas, "x\n");
    Import(html, "x\n");
    struct Case {
        // In each case one text would end the comment it sits in or would hold a tag: "}" in a
        // Braces file, "-->" in an html file, or the marker and read tags.
        std::string Title, Type, Hint, File, Message;
    } cases[] = {
        {"", "T", "", Pas, "The Title of Marker not be empty!"},
        {"A", "", "", Pas, "The Type of Marker not be empty!"},
        {"a}b", "T", "", Pas, "The Title of Marker must not contain \"}\""},
        {"A", "T", "see </-M-> here", Pas, "The Hint of Marker must not contain \"</-M->\""},
        {"A", "Web-->Page", "", html, "The Type of Marker must not contain \"-->\""},
        {"A", "T", "<-R->", Pas, "The Hint of Marker must not contain \"<-R->\""},
    };
    for (const auto& c : cases) {
        const std::string before = ReadBytes(c.File);
        auto m = Fresh(c.Title, c.Type, c.Hint, c.File);
        TCommandResult r = NewMarker(*m, 0, Views);
        EXPECT_EQ(r.Status, TCommandStatus::Refused) << c.Title << c.Type << c.Hint;
        EXPECT_THAT(r.Message, HasSubstr(c.Message));
        // A refused check leaves the file as it was.
        EXPECT_EQ(ReadBytes(c.File), before);
    }
    EXPECT_THAT(Library(), IsEmpty());
    // Views.Calls is empty, not only Changes: the checks ran before the page text was asked for.
    EXPECT_THAT(Views.Calls, IsEmpty());
    // Blanks are text, and "}" is harmless where comments end at the line's end.
    EXPECT_TRUE(CheckMarkerTexts(" ", " ", "", Pas).Ok());
    EXPECT_TRUE(CheckMarkerTexts("a}b", "T", "", Src.File("a.c")).Ok());
}

TEST_F(MarkerCommandsTest, RenameKeepsTheFavouriteMarkAndRefusesEmptyAndClashingTitles) {
    Import(Pas, "begin\n" + PasLine("-Fav", "T\\") + "\n" + PasLine("Other", "T\\") + "\nend.\n");
    auto fav = Stored("Fav");
    ASSERT_TRUE(fav);
    // The new name keeps the "-" prefix, as the expected line shows.
    TCommandResult r = RenameMarker(*fav, "Renamed", Views);
    ASSERT_EQ(r.Status, TCommandStatus::Done) << r.Message;
    EXPECT_EQ(ReadBytes(Pas), "begin\n" + PasLine("-Renamed", "T\\") + "\n" + PasLine("Other", "T\\") + "\nend.\n");
    EXPECT_THAT(Library(), ElementsAre("-Renamed|T\\|", "Other|T\\|"));
    // The file is written first, then the views are told the title with its prefix.
    EXPECT_THAT(Views.Changes(), ElementsAre("written " + Pas, "changed -Renamed"));

    const std::string before = ReadBytes(Pas);
    EXPECT_EQ(RenameMarker(*fav, "", Views).Message, "The Title of Marker not be empty!");
    EXPECT_EQ(RenameMarker(*fav, "Other", Views).Status, TCommandStatus::Clash);
    // The refused renames left the in-memory marker and the file as they were.
    EXPECT_EQ(fav->Title, "Renamed");
    EXPECT_EQ(ReadBytes(Pas), before);

    // The line was changed outside: reported, nothing written or stored.
    WriteBytes(Pas, "begin\nend.\n");
    r = RenameMarker(*fav, "Again", Views);
    // The stored marker line is not found in the rewritten file, so nothing is written or stored.
    EXPECT_EQ(r.Status, TCommandStatus::NotInFile);
    EXPECT_THAT(r.Message, HasSubstr("is no longer in the file \"" + Pas + "\""));
    EXPECT_EQ(fav->Title, "Renamed");
    EXPECT_EQ(ReadBytes(Pas), "begin\nend.\n");
    EXPECT_THAT(Library(), ElementsAre("-Renamed|T\\|", "Other|T\\|"));
}

TEST_F(MarkerCommandsTest, PropertiesWriteNothingWhenUnchangedAndTheNewValuesOtherwise) {
    Import(Pas, "x := 1; " + PasLine("Code", "A\\", "h") + "\n");
    auto m = Stored("Code");
    TCodeInfoObj edited = *m;
    // An unchanged copy gives Unchanged without asking for the page text or telling any view.
    EXPECT_EQ(ChangeMarkerProperties(*m, edited, Views).Status, TCommandStatus::Unchanged);
    EXPECT_THAT(Views.Calls, IsEmpty());

    // A type without the trailing delimiter and a hint that spans two lines.
    edited.TypePath = "B\\C";
    edited.Hint = "two\r\nlines";
    ASSERT_TRUE(ChangeMarkerProperties(*m, edited, Views).Ok());
    // The marker shares its line with code: its text changes where it stands.
    EXPECT_EQ(ReadBytes(Pas), "x := 1; " + PasLine("Code", "B\\C\\", "two_13_10lines") + "\n");
    // The library keeps the hint's CR LF as given, while the file line holds "_13_10" in their
    // place.
    EXPECT_THAT(Library(), ElementsAre("Code|B\\C\\|two\r\nlines"));
    // The caller's marker is updated with the stored form of the type.
    EXPECT_EQ(m->TypePath, "B\\C\\");
}

TEST_F(MarkerCommandsTest, FavouriteMarksTheLineAndTheLibraryAndUnfavouriteTakesItAway) {
    Import(Pas, PasLine("Star", "T\\") + "\n");
    auto m = Stored("Star");
    // Favouring writes "-" before the title in the line and flags the library entry.
    ASSERT_TRUE(SetFavourite(*m, true, Views).Ok());
    EXPECT_EQ(ReadBytes(Pas), PasLine("-Star", "T\\") + "\n");
    EXPECT_EQ(LoadFavourites()->Count(), 1);
    // Favouring an already favoured marker changes nothing.
    EXPECT_EQ(SetFavourite(*m, true, Views).Status, TCommandStatus::Unchanged);

    ASSERT_TRUE(SetFavourite(*m, false, Views).Ok());
    EXPECT_EQ(ReadBytes(Pas), PasLine("Star", "T\\") + "\n");
    EXPECT_EQ(LoadFavourites()->Count(), 0);
    // Each change writes the file, then tells the views.
    EXPECT_THAT(Views.Changes(), ElementsAre("written " + Pas, "changed -Star", "written " + Pas, "changed Star"));

    // A title that itself begins with the mark cannot lose the favourite:
    // the line would still read back as one.
    Import(Pas, PasLine("--x", "T\\") + "\n");
    // The line's "--x" is stored as the prefix "-" and the title "-x".
    auto dashed = Stored("-x");
    ASSERT_TRUE(dashed && dashed->IsFavourite());
    const TCommandResult r = SetFavourite(*dashed, false, Views);
    EXPECT_EQ(r.Status, TCommandStatus::Refused);
    EXPECT_THAT(r.Message, HasSubstr("rename the marker first"));
    EXPECT_EQ(ReadBytes(Pas), PasLine("--x", "T\\") + "\n");
    EXPECT_EQ(LoadFavourites()->Count(), 1);
}

TEST_F(MarkerCommandsTest, NewMarkerInAFileTheLibraryDoesNotListGivesItsFileRow) {
    // A file outside the search paths, read as its read marker says.
    const std::string other = Src.File("other.pas");
    // The file is not imported, so the library has neither its markers nor a row for it.
    WriteBytes(other, "{<-R->True</-R->}\nbegin\n");
    auto m = Fresh("There", "T\\", "", other);
    // Index 2 in a two-line file appends. The command adds the file's row, read as the read marker
    // says.
    ASSERT_TRUE(NewMarker(*m, 2, Views).Ok());
    EXPECT_TRUE(FileIsRead(other));
    EXPECT_EQ(LoadList(TFileInfoObj::ClassRef, FileCondition(lib::kFullPath, other))->Count(), 1);
    auto second = Fresh("Again", "T\\", "", other);
    ASSERT_TRUE(NewMarker(*second, 0, Views).Ok());
    // A second marker in the same file does not add a second row.
    EXPECT_EQ(LoadList(TFileInfoObj::ClassRef, FileCondition(lib::kFullPath, other))->Count(), 1);
}

TEST_F(MarkerCommandsTest, AMarkerGoneFromItsPageOrFileIsSaidToBeGoneFromThere) {
    Import(Pas, PasLine("Gone", "T\\") + "\nbegin\n");
    auto m = Stored("Gone");
    Views.Page.Source = TWorkText::FromPage;
    // The page, not the disk, lacks the line, and the message says so.
    Views.Page.Text = "begin\n";  // the line was deleted in the page, not saved
    TCommandResult r = RenameMarker(*m, "New", Views);
    EXPECT_EQ(r.Status, TCommandStatus::NotInFile);
    EXPECT_THAT(r.Message, HasSubstr("no longer in the page of"));

    // The same missing line read from disk gets different wording, and the file is left alone.
    Views.Page.Source = TWorkText::FromDisk;
    WriteBytes(Pas, "begin\n");
    r = RenameMarker(*m, "New", Views);
    EXPECT_EQ(r.Status, TCommandStatus::NotInFile);
    EXPECT_THAT(r.Message, HasSubstr("the file changed since the library read it"));
    EXPECT_EQ(ReadBytes(Pas), "begin\n");
}

TEST_F(MarkerCommandsTest, RemoveWithAndWithoutItsLine) {
    Import(Pas, "a\n" + PasLine("One", "T\\") + "\n" + PasLine("Two", "T\\") + "\nb\n");
    auto one = Stored("One");
    // Without its line, only the library entry goes: the file is unchanged and no "written" is
    // logged.
    ASSERT_TRUE(RemoveMarker(*one, false, Views).Ok());
    EXPECT_EQ(ReadBytes(Pas), "a\n" + PasLine("One", "T\\") + "\n" + PasLine("Two", "T\\") + "\nb\n");
    EXPECT_THAT(Library(), ElementsAre("Two|T\\|"));

    auto two = Stored("Two");
    // With its line, the marker's line is cut from the file too.
    ASSERT_TRUE(RemoveMarker(*two, true, Views).Ok());
    EXPECT_EQ(ReadBytes(Pas), "a\n" + PasLine("One", "T\\") + "\nb\n");
    EXPECT_THAT(Library(), IsEmpty());
    EXPECT_THAT(Views.Changes(), ElementsAre("removed One", "written " + Pas, "removed Two"));

    // A line no longer in the file: the library entry goes, the file stays.
    Import(Pas, PasLine("Gone", "T\\") + "\n");
    auto gone = Stored("Gone");
    // The marker line is gone from the file before the remove.
    WriteBytes(Pas, "a\n");
    TCommandResult r = RemoveMarker(*gone, true, Views);
    EXPECT_EQ(r.Status, TCommandStatus::Done);
    // The entry is still removed and Done is given, while the message notes the line was already
    // gone and the file is not written.
    EXPECT_THAT(r.Message, HasSubstr("was no longer in the file"));
    EXPECT_EQ(ReadBytes(Pas), "a\n");
    EXPECT_THAT(Library(), IsEmpty());
}

TEST_F(MarkerCommandsTest, ReadMarkerBecomesLineOneAndGoesAgain) {
    Import(Pas, "a\n{<-R->False</-R->}\nb\n");
    ASSERT_TRUE(SetReadMarker(Pas, true, Views).Ok());
    EXPECT_EQ(ReadBytes(Pas), "{<-R->True</-R->}\na\nb\n");
    EXPECT_TRUE(FileIsRead(Pas));
    // Marking unread takes the read marker out rather than writing False.
    ASSERT_TRUE(SetReadMarker(Pas, false, Views).Ok());
    EXPECT_EQ(ReadBytes(Pas), "a\nb\n");
    EXPECT_FALSE(FileIsRead(Pas));
    EXPECT_THAT(Views.Changes(), ElementsAre("written " + Pas, "read " + Pas, "written " + Pas, "unread " + Pas));
}

TEST_F(MarkerCommandsTest, RemoveAllMarkersKeepsTheOtherLines) {
    // Markers stand on lines of their own, and one stands beside code.
    Import(Pas, "a\n" + PasLine("1", "T\\") + "\nb; " + PasLine("2", "T\\") + "\n" + PasLine("3", "T\\") + "\nc\n");
    Import(Src.File("b.pas"), PasLine("Stays", "T\\") + "\n");
    ASSERT_TRUE(RemoveAllMarkers(Pas, Views).Ok());
    EXPECT_EQ(ReadBytes(Pas), "a\nb; \nc\n") << "the code beside a marker stays";
    EXPECT_THAT(Library(), ElementsAre("Stays|T\\|"));
    // One "all removed" is logged for the file, not one call per marker.
    EXPECT_THAT(Views.Changes(), ElementsAre("written " + Pas, "all removed " + Pas));

    // With no marker lines and no entries left, the second call reports NotInFile.
    EXPECT_EQ(RemoveAllMarkers(Pas, Views).Status, TCommandStatus::NotInFile);

    // Lines gone outside, entries still stored: they go, the file is not written.
    Import(Pas, PasLine("Old", "T\\") + "\n");
    // The file is replaced with text that holds no marker, while its entry is still stored.
    WriteBytes(Pas, "edited\r\n");
    TCommandResult r = RemoveAllMarkers(Pas, Views);
    EXPECT_EQ(r.Status, TCommandStatus::Done);
    EXPECT_THAT(r.Message, HasSubstr("holds no marker line any more"));
    EXPECT_EQ(ReadBytes(Pas), "edited\r\n");
    EXPECT_THAT(Library(), ElementsAre("Stays|T\\|"));
}

// Every command that writes the file, on a file whose owner may not write it
// (also when the tests run as root): refused naming the file and the reason;
// the library, the file and the views are as they were.
TEST_F(MarkerCommandsTest, AReadOnlyFileLeavesLibraryFileAndViewsAlone) {
    const std::string text = "a\n" + PasLine("-Fav", "T\\") + "\n" + PasLine("Plain", "T\\") + "\n";
    Import(Pas, text);
    ::chmod(Pas.c_str(), 0444);
    // The library is copied so each case can be compared with it.
    const auto library = Library();
    struct Case {
        const char* Name;
        std::function<TCommandResult()> Run;
    };
    auto fav = Stored("Fav");
    auto plain = Stored("Plain");
    // One case for each command that writes the file. Every one must fail with the same message,
    // naming the file and the reason.
    std::vector<Case> cases = {
        {"new",
         [&] {
             auto m = Fresh("New", "T");
             return NewMarker(*m, 0, Views);
         }},
        {"rename", [&] { return RenameMarker(*plain, "Renamed", Views); }},
        {"properties",
         [&] {
             TCodeInfoObj e = *plain;
             e.Hint = "h";
             return ChangeMarkerProperties(*plain, e, Views);
         }},
        {"favourite", [&] { return SetFavourite(*plain, true, Views); }},
        {"unfavourite", [&] { return SetFavourite(*fav, false, Views); }},
        {"remove", [&] { return RemoveMarker(*plain, true, Views); }},
        {"read", [&] { return SetReadMarker(Pas, true, Views); }},
        {"clear", [&] { return RemoveAllMarkers(Pas, Views); }},
    };
    for (const auto& c : cases) {
        TCommandResult r = c.Run();
        EXPECT_EQ(r.Status, TCommandStatus::Failed) << c.Name;
        EXPECT_EQ(r.Message, "Cannot create file \"" + Pas + "\". Permission denied. Nothing was changed.") << c.Name;
        EXPECT_EQ(ReadBytes(Pas), text) << c.Name;
        EXPECT_EQ(Library(), library) << c.Name;
    }
    // No case told any view anything.
    EXPECT_THAT(Views.Changes(), IsEmpty());
    // The in-memory markers kept their title and favourite mark too.
    EXPECT_EQ(plain->Title, "Plain");
    EXPECT_TRUE(fav->IsFavourite());

    // Removing the entry only does not touch the file.
    EXPECT_TRUE(RemoveMarker(*plain, false, Views).Ok());

    // A vanished file.
    ::chmod(Pas.c_str(), 0644);
    std::filesystem::remove(Pas);
    // A missing file fails at opening, so the message says "open" where the read-only cases said
    // "create".
    TCommandResult r = SetFavourite(*fav, false, Views);
    EXPECT_EQ(r.Message, "Cannot open file \"" + Pas + "\". No such file or directory. Nothing was changed.");
}

TEST_F(MarkerCommandsTest, AFailingLibraryStatementLeavesTheFileAndTheMarkerAlone) {
    const std::string text = PasLine("Keep", "T\\") + "\n";
    Import(Pas, text);
    auto m = Stored("Keep");
    // The trigger aborts every update on the table the rename changes, so the library step fails
    // after the new line is ready.
    ASSERT_TRUE(LibrarySource().ExecuteSQL(
        "CREATE TRIGGER refuse BEFORE UPDATE ON 代码信息表 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    TCommandResult r = RenameMarker(*m, "Changed", Views);
    EXPECT_EQ(r.Status, TCommandStatus::Failed);
    // The file keeps its text, and the marker keeps its title.
    EXPECT_EQ(ReadBytes(Pas), text);
    EXPECT_EQ(m->Title, "Keep");
    EXPECT_THAT(Library(), ElementsAre("Keep|T\\|"));
    EXPECT_THAT(Views.Changes(), IsEmpty());
    EXPECT_FALSE(Report.Errors.empty());  // the statement was reported

    // The transaction is over: the next command works.
    ASSERT_TRUE(LibrarySource().ExecuteSQL("DROP TRIGGER refuse"));
    // After the trigger goes, the same marker object renames without error.
    EXPECT_TRUE(RenameMarker(*m, "Changed", Views).Ok());
}

// A page's unsaved text goes into the file only over the file the page
// loaded: a change saved meanwhile by another program stays, and the
// command says so.
TEST_F(MarkerCommandsTest, APageTextIsNotWrittenOverAChangeSavedElsewhere) {
    Import(Pas, "begin\nend.\n");
    TFileVersion loaded;
    // Records the file's version as the page would have loaded it.
    ReadFileBytes(Pas, &loaded);
    WriteBytes(Pas, "begin\n  theirs;\nend.\n");  // saved by another editor
    Views.Page.Source = TWorkText::FromPage;
    Views.Page.Text = "begin\n  mine;\nend.\n";
    // The page claims it was loaded from that older version.
    Views.Page.Version = loaded;
    auto m = Fresh("Here", "T\\");
    const TCommandResult result = NewMarker(*m, 1, Views);
    EXPECT_EQ(result.Status, TCommandStatus::Failed);
    EXPECT_THAT(result.Message, HasSubstr("changed while Pinlore was writing it"));
    // The other editor's saved text stays, and nothing is stored or told.
    EXPECT_EQ(ReadBytes(Pas), "begin\n  theirs;\nend.\n");
    EXPECT_THAT(Library(), IsEmpty());
    EXPECT_THAT(Views.Changes(), IsEmpty());
}

// Rows the caller listed that another program renumbered or changed (a full
// reload from a shell) are not acted on: nothing changes and the caller
// hears that its rows are out of date.
TEST_F(MarkerCommandsTest, ACommandOnARowThatChangedInTheLibraryChangesNothing) {
    const std::string text = "begin\n" + PasLine("One", "T\\") + "\n" + PasLine("Two", "T\\") + "\nend.\n";
    Import(Pas, text);
    auto one = Stored("One");
    auto two = Stored("Two");
    // Importing again deletes the rows and saves them anew, so one and two now hold stale ids.
    Import(Pas, text);  // the same rows again, under new ids
    for (int command = 0; command < 3; ++command) {
        SCOPED_TRACE(command);
        // Each command gets a copy of a stale row and must report Vanished, leaving the file and
        // the library as they were.
        TCodeInfoObj listed = command == 0 ? *one : *two;
        const TCommandResult result = command == 0   ? RemoveMarker(listed, true, Views)
                                      : command == 1 ? SetFavourite(listed, true, Views)
                                                     : RenameMarker(listed, "Renamed", Views);
        EXPECT_EQ(result.Status, TCommandStatus::Vanished);
        EXPECT_THAT(result.Message, HasSubstr("no longer in the library"));
        EXPECT_EQ(ReadBytes(Pas), text);
        EXPECT_THAT(Library(), ElementsAre("One|T\\|", "Two|T\\|"));
    }
    EXPECT_THAT(Views.Changes(), IsEmpty());
    // The rows as the library holds them now work.
    EXPECT_TRUE(RemoveMarker(*Stored("One"), true, Views).Ok());
    EXPECT_EQ(ReadBytes(Pas), "begin\n" + PasLine("Two", "T\\") + "\nend.\n");
}

// Read and unread cut every read marker out, keeping the code on its line,
// and the file then reads as the command said, whatever markers it held.
TEST_F(MarkerCommandsTest, ReadMarkersGoWithoutTheCodeBesideThem) {
    const std::string read = "{<-R->True</-R->}", unread = "{<-R->False</-R->}";
    struct Case {
        std::string Before;
        bool IsRead;
        std::string After;
    } cases[] = {
        {"x := 1; " + unread + " y := 2;\nend.\n", true, read + "\nx := 1;  y := 2;\nend.\n"},
        {"x := 1; " + unread + " y := 2;\nend.\n", false, "x := 1;  y := 2;\nend.\n"},
        {unread + "\n" + read + "\nend.\n", false, "end.\n"},
        {unread + "\n" + read + "\nend.\n", true, read + "\nend.\n"},
        {"begin\n  " + read + "  \nend.\n", false, "begin\nend.\n"},
    };
    for (const Case& c : cases) {
        Import(Pas, c.Before);
        ASSERT_TRUE(SetReadMarker(Pas, c.IsRead, Views).Ok()) << c.Before;
        EXPECT_EQ(ReadBytes(Pas), c.After) << c.Before;
        // Starts from the opposite value, so ListMarkersOfFile must set it from the file as the
        // command left it.
        bool isRead = !c.IsRead;
        ListMarkersOfFile(Pas, isRead);
        EXPECT_EQ(isRead, c.IsRead) << c.Before;
        EXPECT_EQ(FileIsRead(Pas), c.IsRead) << c.Before;
    }
}

}  // namespace
}  // namespace pinlore::test
