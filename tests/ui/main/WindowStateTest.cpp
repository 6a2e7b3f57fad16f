/*
 * Checks that EncodeStateText and DecodeStateText give back any string, that plain text is stored
 * unchanged, and that text with line breaks, control bytes, edge spaces or a leading quote is
 * stored in another form. Stored values that are not a well-formed quoted form decode to
 * themselves.
 */
#include "ui/main/WindowState.h"

#include <gtest/gtest.h>

using namespace pinlore;

TEST(WindowStateText, EveryTextReadsBackAndPlainOnesStayPlain) {
    struct Case {
        std::string text;
        bool plain;
    };
    const Case cases[] = {
        {"", true},
        {"Parsing\\Lexer\\", true},
        {"/home/u/src", true},
        {"a \"quoted\" word", true},
        {"two\nlines", false},
        {"crlf\r\nend\\n", false},
        {"tab\there", false},
        {std::string("nul\0bell\x07", 9), false},
        {" padded ", false},
        {"\"starts with a quote", false},
        {"\"\"", false},
        {"\\", true},
    };
    for (const Case& c : cases) {
        const std::string stored = EncodeStateText(c.text);
        SCOPED_TRACE(stored);
        // The stored form equals the text exactly when the case is marked plain, so "tab\there"
        // must be changed and "\\" must not.
        EXPECT_EQ(stored == c.text, c.plain);
        // A stored value never holds CR or LF, and never starts or ends with a space or control
        // byte, so a line-based store keeps it whole.
        EXPECT_EQ(stored.find_first_of("\r\n"), std::string::npos);
        if (!stored.empty()) {
            EXPECT_GT(static_cast<unsigned char>(stored.front()), ' ');
            EXPECT_GT(static_cast<unsigned char>(stored.back()), ' ');
        }
        EXPECT_EQ(DecodeStateText(stored), c.text);
    }
}

TEST(WindowStateText, ValuesNotWrittenQuotedAreTakenAsTheyAre) {
    for (const char* stored : {"\"", "\"open", "\"bad\\q\"", "\"end\\\"", "\"in\"side\"", "\"\\x4\"", "plain\\n"})
        EXPECT_EQ(DecodeStateText(stored), stored) << stored;
    // Inside a well-formed quoted value, \x41 reads as 'A' and a doubled backslash as one
    // backslash.
    EXPECT_EQ(DecodeStateText("\"a\\x41\\\\\""), "aA\\");
}
