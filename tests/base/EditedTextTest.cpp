// A text edited where it stands gives the bytes that cutting it into lines,
// editing those and writing them back (each line with the file's break)
// gives, whatever its breaks.
#include "base/EditedText.h"

#include <gtest/gtest.h>

#include "base/FileIO.h"

namespace pinlore {
namespace {

std::string Joined(const std::vector<std::string_view>& pieces) {
    std::string out;
    for (auto p : pieces) out += p;
    return out;
}

TEST(EditedText, EditsGiveWhatTheLinesWouldGive) {
    // Long texts of LF lines too, counted eight bytes at a time: bytes near
    // an LF's value (0x8A, 0x0B, 0x09), no multiple of eight, no final break.
    std::string longText;
    for (int i = 0; i < 900; ++i)
        longText += std::string(static_cast<std::size_t>(i % 37), "x\x8a\x0b\x09"[i % 4]) + "\n";
    longText += "tail";
    const std::string texts[] = {"",          "a",      "a\n",  "a\nb\nc\n", "a\r\nb\r\nc\r\n", "a\nb\r\nc",
                                 "a\rb\rc\r", "\n\n\n", "a\nb", longText,    longText + "\n"};
    struct Edit {
        const char* What;
        void (*OnText)(TEditedText&);
        void (*OnLines)(TStringList&);
    };
    const Edit edits[] = {
        {"nothing", [](TEditedText&) {}, [](TStringList&) {}},
        {"insert first", [](TEditedText& t) { t.InsertBefore(0, "new"); },
         [](TStringList& l) { l.insert(l.begin(), "new"); }},
        {"insert last", [](TEditedText& t) { t.InsertBefore(t.LineCount(), "new"); },
         [](TStringList& l) { l.push_back("new"); }},
        {"remove first, insert two before the last",
         [](TEditedText& t) {
             if (t.LineCount() == 0) return;
             const int last = t.LineCount() - 1;
             t.Replace(0, {});
             if (last > 0) t.Replace(last, {"x", "y", std::string(t.LineAt(last))});
         },
         [](TStringList& l) {
             if (l.empty()) return;
             const std::size_t last = l.size() - 1;
             if (last > 0) l.insert(l.begin() + static_cast<long>(last), {"x", "y"});
             l.erase(l.begin());
         }},
    };
    for (const std::string& text : texts) {
        for (const Edit& edit : edits) {
            TEditedText edited(text);
            TStringList lines = SplitLines(text);
            EXPECT_EQ(edited.LineCount(), static_cast<int>(lines.size())) << text;
            edit.OnText(edited);
            edit.OnLines(lines);
            std::string scratch;
            const std::string got = Joined(edited.Pieces(scratch));
            if (!edited.Changed()) continue;  // nothing to write
            EXPECT_EQ(got, JoinLines(lines, LineBreakOf(text))) << edit.What << " in \"" << text << "\"";
        }
    }
}

TEST(EditedText, FindsLinesAsRead) {
    TEditedText t("one\r\ntwo\rthree\nfour");
    int index = -1;
    ASSERT_TRUE(t.FindLine([](std::string_view l) { return l == "three"; }, index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(t.LineAt(3), "four");
    EXPECT_EQ(t.LinesWhere([](std::string_view l) { return l.size() == 3; }), (std::vector<int>{0, 1}));
    EXPECT_THROW(t.LineAt(4), std::out_of_range);
}

}  // namespace
}  // namespace pinlore
