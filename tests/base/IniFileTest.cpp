/*
 * Tests TIniFile, which reads and writes a named INI file as Windows profile files behave. Section
 * and key lookups ignore case, and surrounding spaces are trimmed. A line without '=' is skipped,
 * and only the first match of a name is used. A missing file reads as empty. A write rewrites the
 * file in place and keeps its comments, order, line ends and leading byte order mark. Every call
 * reads the file anew, so changes by other objects or programs are seen. Bad names or values throw
 * std::invalid_argument and leave the file as it was, while a folder at the path gives an
 * EFileError naming it.
 */
#include "base/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"

namespace pinlore {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Nothing is created by reads; the first write makes the file with "\n" line ends.
TEST(IniFile, MissingFileReadsEmptyAndFirstWriteCreatesIt) {
    TempDir dir;
    TIniFile ini(dir.File("pinlore.INI"));
    EXPECT_EQ(ini.ReadString("Setup", "LastFileName", "none"), "none");
    EXPECT_TRUE(ini.ReadSectionValues("FileType").empty());
    EXPECT_FALSE(std::filesystem::exists(dir.File("pinlore.INI")));
    ini.WriteString("Setup", "LastFileName", "/a/b.pas");
    EXPECT_EQ(ReadBytes(dir.File("pinlore.INI")), "[Setup]\nLastFileName=/a/b.pas\n");
}

TEST(IniFile, ReadsLikeWindowsProfiles) {
    TempDir dir;
    // The second "lastfilename" line in the same section is ignored, "junk line" has no '=' and is
    // skipped, and the spaces around key and value are trimmed.
    WriteBytes(dir.File("s.ini"),
               "; comment\r\n"
               "[Setup]\r\n"
               "  LastFileName =  /home/u/x.pas  \r\n"
               "lastfilename=second\r\n"
               "junk line\r\n"
               "\r\n"
               "[FileType]\r\n"
               "Braces=*.pas;*.dpr|{|}|True\r\n"
               "Slashes=*.c;*.h|//||True\r\n"
               "Empty=\r\n"
               "[setup]\r\n"
               "Other=1\r\n");
    TIniFile ini(dir.File("s.ini"));
    EXPECT_EQ(ini.ReadString("SETUP", "lastFILEname", ""), "/home/u/x.pas");
    EXPECT_EQ(ini.ReadString("setup", "Other", "d"), "d");  // only the first section of a name counts
    EXPECT_EQ(ini.ReadString("FileType", "Empty", "d"), "");
    EXPECT_EQ(ini.ReadSectionValues("filetype"),
              (TStringList{"Braces=*.pas;*.dpr|{|}|True", "Slashes=*.c;*.h|//||True", "Empty="}));
    // Only the first spelling of the duplicated key is listed, with its case as written.
    EXPECT_EQ(ini.ReadSection("Setup"), (TStringList{"LastFileName"}));
    // Every header is listed as written, the later "setup" included, although lookups use only the
    // first.
    EXPECT_EQ(ini.ReadSections(), (TStringList{"Setup", "FileType", "setup"}));
    EXPECT_TRUE(ini.ValueExists("FILETYPE", "braces"));
    EXPECT_FALSE(ini.ValueExists("FileType", "Plain"));
}

TEST(IniFile, WritesKeepOrderCommentsAndLineBreaks) {
    TempDir dir;
    std::string f = dir.File("s.ini");
    // The file uses "\r\n", and the expected text shows that new lines get the same ending.
    WriteBytes(f, "; keep me\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    TIniFile ini(f);
    // "a"/"X" finds "[A]"/"x" regardless of case, and the line is rewritten with the new key
    // spelling "X".
    ini.WriteString("a", "X", "10");   // replace in place
    // " 3 " is stored trimmed as "3" and goes before the blank line that ends section A.
    ini.WriteString("A", "z", " 3 ");  // new key after the section's last entry
    // The new section is appended after [B] with no blank line added.
    ini.WriteString("C", "k", "v");    // new section at the end
    EXPECT_EQ(ReadBytes(f), "; keep me\r\n[A]\r\nX=10\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nk=v\r\n");
    EXPECT_EQ(ini.ReadString("A", "Z", ""), "3");

    // The erase takes B's header and entries but leaves the blank line before them.
    ini.EraseSection("b");
    ini.DeleteKey("A", "x");
    EXPECT_EQ(ReadBytes(f), "; keep me\r\n[A]\r\nz=3\r\n\r\n[C]\r\nk=v\r\n");

    ini.WriteInteger("C", "n", -5);
    ini.WriteBool("C", "b", true);
    EXPECT_EQ(ini.ReadInteger("C", "n", 0), -5);
    EXPECT_TRUE(ini.ReadBool("C", "b", false));
    // "v" is not a number, so the default comes back.
    EXPECT_EQ(ini.ReadInteger("C", "k", 7), 7);  // not a number
}

// Some editors save the file with a UTF-8 byte order mark: the first section
// must still be found, and the mark stays when the file is written.
TEST(IniFile, ByteOrderMarkIsSkippedAndKept) {
    TempDir dir;
    std::string f = dir.File("s.ini");
    const std::string bom = "\xEF\xBB\xBF";
    WriteBytes(f, bom + "[FileType]\r\nBraces=*.pas|{|}|True\r\n[Setup]\r\nk=v\r\n");
    TIniFile ini(f);
    EXPECT_EQ(ini.ReadSections(), (TStringList{"FileType", "Setup"}));
    EXPECT_EQ(ini.ReadSectionValues("FileType"), (TStringList{"Braces=*.pas|{|}|True"}));
    // The new key goes after Braces and before the next header.
    ini.WriteString("FileType", "Slashes", "*.c|//||True");
    EXPECT_EQ(ReadBytes(f), bom + "[FileType]\r\nBraces=*.pas|{|}|True\r\nSlashes=*.c|//||True\r\n[Setup]\r\nk=v\r\n");

    // Only a mark at the very start is one.
    WriteBytes(f, "[S]\n" + bom + "k=v\n");
    // The same object sees the rewritten file; a mark that is not at the file start becomes part
    // of the key name.
    EXPECT_EQ(ini.ReadString("S", "k", "none"), "none");
    EXPECT_EQ(ini.ReadString("S", bom + "k", "none"), "v");
}

TEST(IniFile, SeesChangesMadeByOthers) {
    TempDir dir;
    std::string f = dir.File("s.ini");
    TIniFile first(f), second(f);
    first.WriteString("S", "k", "one");
    EXPECT_EQ(second.ReadString("S", "k", ""), "one");
    second.WriteString("S", "k", "two");
    EXPECT_EQ(first.ReadString("S", "k", ""), "two");
    // A longer value written from outside is read whole.
    WriteBytes(f, "[S]\nk=three and longer\n");
    EXPECT_EQ(first.ReadString("S", "k", ""), "three and longer");
}

TEST(IniFile, BadInputIsRefusedAndTheFileStays) {
    TempDir dir;
    std::string f = dir.File("s.ini");
    WriteBytes(f, "[S]\nk=v\n");
    TIniFile ini(f);
    // Each write is rejected: a newline in the value, '=' in the key, an empty key, ']' in the
    // section, and a CR in the key.
    EXPECT_THROW(ini.WriteString("S", "k", "two\nlines"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("S", "a=b", "v"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("S", "", "v"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("S]x", "k", "v"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("S", "k\r", "v"), std::invalid_argument);
    EXPECT_EQ(ReadBytes(f), "[S]\nk=v\n");

    // A folder in place of the file: a clear error naming it.
    std::filesystem::create_directory(dir.File("folder.ini"));
    // Construction does not throw; the error comes with the first access.
    TIniFile bad(dir.File("folder.ini"));
    EXPECT_THROW(bad.ReadString("S", "k", ""), EFileError);
    try {
        bad.WriteString("S", "k", "v");
        ADD_FAILURE();
    } catch (const EFileError& e) {
        // The message contains the full path of the folder.
        EXPECT_NE(std::string(e.what()).find(dir.File("folder.ini")), std::string::npos);
    }
}

}  // namespace
}  // namespace pinlore
