// Marker changes on a text as an editor holds it: the text that comes out,
// for files of a type with a closing delimiter ({ }) and of a line comment (//).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ServiceFixture.h"
#include "service/MarkerTextEdits.h"

namespace pinlore::test {
namespace {

class MarkerTextEdits : public ServiceTest {};

const std::string kPas = "/src/a.pas";
const std::string kC = "/src/a.c";
const std::string kLoop = "{<-M-><-C->Loop</-C-><-T->Flow\\</-T-><-H->h</-H-></-M->}";

TEST_F(MarkerTextEdits, NewMarkerGoesAboveTheLineWithTheTextsOwnBreak) {
    TMarkerValues marker;
    marker.TypePath = "Flow\\";
    EXPECT_EQ(TextWithNewMarker(kPas, "a\r\nb\r\n", 1, marker),
              "a\r\n{<-M-><-C-></-C-><-T->Flow\\</-T-><-H-></-H-></-M->}\r\nb\r\n");
    EXPECT_EQ(TextWithNewMarker(kC, "a\n", 1, marker), "a\n//<-M-><-C-></-C-><-T->Flow\\</-T-><-H-></-H-></-M->\n");
}

TEST_F(MarkerTextEdits, RemovalTakesTheMarkerAndLeavesCodeBesideIt) {
    EXPECT_EQ(TextWithoutMarker(kPas, "a\n" + kLoop + "\nb\n", 1), "a\nb\n");
    EXPECT_EQ(TextWithoutMarker(kPas, "x := 1; " + kLoop + "\n", 0), "x := 1; \n");
    // Written as the type does not write it: the marker's comment goes all the same.
    EXPECT_EQ(TextWithoutMarker(kPas, "{<-M-><-C->Loop</-C-><-T->Flow\\</-T-></-M->} x\nb\n", 0), " x\nb\n");
    EXPECT_EQ(TextWithoutMarker(kPas, "a\n" + kLoop + "\n", 0), std::nullopt);
    EXPECT_EQ(TextWithoutMarker(kPas, "a\n", 5), std::nullopt);
}

TEST_F(MarkerTextEdits, FavouriteMarkChangesTheTitleWhereItStands) {
    const std::string favourite = "x; {<-M-><-C->-Loop</-C-><-T->Flow\\</-T-><-H->h</-H-></-M->} // y\n";
    EXPECT_EQ(TextWithFavourite(kPas, "x; " + kLoop + " // y\n", 0, true), favourite);
    EXPECT_EQ(TextWithFavourite(kPas, favourite, 0, false), "x; " + kLoop + " // y\n");
    EXPECT_EQ(TextWithFavourite(kPas, favourite, 0, true), std::nullopt);
    // A favourite titled "-Loop" would still read as a favourite without its mark.
    EXPECT_EQ(TextWithFavourite(kPas, "{<-M-><-C->--Loop</-C-><-T->Flow\\</-T-><-H-></-H-></-M->}\n", 0, false),
              std::nullopt);
}

TEST_F(MarkerTextEdits, ReadStateKeepsOneReadMarkerFirst) {
    const std::string read = "{<-R->True</-R->}";
    EXPECT_EQ(TextWithReadState(kPas, "a\nb; {<-R->False</-R->}\n", true), read + "\na\nb; \n");
    EXPECT_EQ(TextWithReadState(kPas, read + "\na\n", false), "a\n");
    EXPECT_TRUE(TextIsRead(read + "\na\n"));
    EXPECT_FALSE(TextIsRead("a\n{<-R->False</-R->}\n"));
}

TEST_F(MarkerTextEdits, MarkerLineChecks) {
    struct TCase {
        std::string File, Line;
        TMarkerLineCheck::TKind Kind;
        std::optional<std::string> Fixed;
    };
    const TCase cases[] = {
        {kPas, kLoop, TMarkerLineCheck::Fine, std::nullopt},
        {kPas, "x;", TMarkerLineCheck::Fine, std::nullopt},
        // Tags in another order, no hint, a type without its backslash.
        {kPas, "a; {<-M-><-T->Flow</-T-><-C->Loop</-C-></-M->} b", TMarkerLineCheck::NotCanonical,
         "a; {<-M-><-C->Loop</-C-><-T->Flow\\</-T-><-H-></-H-></-M->} b"},
        {kC, "//<-M-><-C-></-C-><-T->Flow\\</-T-><-H-></-H-></-M->", TMarkerLineCheck::NotCanonical,
         "//<-M-><-C->Unname</-C-><-T->Flow\\</-T-><-H-></-H-></-M->"},
        // The comment's end inside a value ends the comment early.
        {kPas, "{<-M-><-C->a}b</-C-><-T->Flow\\</-T-><-H-></-H-></-M->}", TMarkerLineCheck::UnsafeValue,
         "{<-M-><-C->ab</-C-><-T->Flow\\</-T-><-H-></-H-></-M->}"},
        {kC, "//<-M-><-C->a</-T->b</-C-><-T->Flow\\</-T-><-H-></-H-></-M->", TMarkerLineCheck::UnsafeValue,
         "//<-M-><-C->ab</-C-><-T->Flow\\</-T-><-H-></-H-></-M->"},
    };
    for (const TCase& c : cases) {
        const TMarkerLineCheck check = CheckMarkerLine(c.File, c.Line);
        EXPECT_EQ(check.Kind, c.Kind) << c.Line;
        EXPECT_EQ(check.Fixed, c.Fixed) << c.Line;
        if (check.Fixed) {
            EXPECT_EQ(CheckMarkerLine(c.File, *check.Fixed).Kind, TMarkerLineCheck::Fine) << c.Line;
        }
    }
}

}  // namespace
}  // namespace pinlore::test
