// Exported markers read back by real JSON and CSV readers (python3's json and
// csv modules), and the Markdown table's grouping and escapes.
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "service/MarkerExport.h"
#include "support/TestSupport.h"

namespace pinlore::test {
namespace {

using ::testing::HasSubstr;

// Texts that break naive writers: separators, quotes, line breaks, a tab, a
// backslash, a control character, UTF-8 and one byte that is no UTF-8.
std::vector<TMarkerRecord> TrickyRecords() {
    return {
        {"/src/a b/\"quoted\" 'single', comma.c", 12, "Parse, then \"lex\"", "Parsing\\Lexer\\",
         "line one\r\nline two\ttab", true, false},
        {"/src/ü.py", 0, "back\\slash \x01 ctl", "Net\\", "", false, true},
        {"/src/latin1.c", 3, "caf\xE9", "Net\\", "ok", false, false},
    };
}

// Runs a python3 script over a file; its standard output.
std::string Python(const TempDir& dir, const std::string& script, const std::string& input) {
    WriteBytes(dir.File("script.py"), script);
    std::string command = "python3 " + dir.File("script.py") + " " + input + " >" + dir.File("py.out") + " 2>&1";
    int status = std::system(command.c_str());
    std::string out = ReadBytes(dir.File("py.out"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    return out;
}

// Each record as the reader saw it: its fields' bytes (UTF-8 for text) in hex,
// one record a line; the same form built here from the records.
const char* kDumpFields =
    "def dump(rows):\n"
    "    for r in rows:\n"
    "        print(' '.join(str(f).encode('utf-8', 'surrogateescape').hex() for f in r))\n";

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

std::string Expected(const std::vector<TMarkerRecord>& records, bool json) {
    std::string out;
    for (const auto& r : records) {
        const std::string& title = r.Title;
        auto flag = [&](bool b) { return Hex(json ? (b ? "True" : "False") : (b ? "true" : "false")); };
        out += Hex(r.File) + " " + Hex(std::to_string(r.Line)) + " " + Hex(title) + " " + Hex(r.Type) + " " +
               Hex(r.Hint) + " " + flag(r.Favourite) + " " + flag(r.FileRead) + "\n";
    }
    return out;
}

TEST(MarkerExport, JsonAndJsonLinesReadBackByAJsonReader) {
    TempDir dir;
    auto records = TrickyRecords();
    WriteBytes(dir.File("m.json"), ExportMarkers(records, TExportFormat::Json));
    WriteBytes(dir.File("m.jsonl"), ExportMarkers(records, TExportFormat::JsonLines));
    const std::string fields = "['file', 'line', 'title', 'type', 'hint', 'favourite', 'read']";
    // A text that is not UTF-8 comes with its bytes in base64 right after it;
    // the reader takes them for the text, which it sees with U+FFFD.
    std::string script = std::string("import base64, json, sys\n") + kDumpFields + "F = " + fields +
                         "\n"
                         "data = open(sys.argv[1], 'rb').read().decode('utf-8')\n"  // strict: must be UTF-8
                         "rows = json.loads(data) if sys.argv[1].endswith('.json') else "
                         "[json.loads(l) for l in data.splitlines()]\n"
                         "for r in rows:\n"
                         "    assert [k for k in r if not k.endswith('_base64')] == F, list(r)\n"
                         "    for k in [k for k in r if k.endswith('_base64')]:\n"
                         "        keys = list(r)\n"
                         "        assert keys[keys.index(k) - 1] == k[:-7], keys\n"
                         "        assert '\\ufffd' in r[k[:-7]]\n"
                         "        r[k[:-7]] = base64.b64decode(r[k]).decode('utf-8', 'surrogateescape')\n"
                         "dump([[r[k] for k in F] for r in rows])\n";
    EXPECT_EQ(Python(dir, script, dir.File("m.json")), Expected(records, true));
    EXPECT_EQ(Python(dir, script, dir.File("m.jsonl")), Expected(records, true));
    EXPECT_EQ(ExportMarkers({}, TExportFormat::Json), "[]\n");
    EXPECT_EQ(ExportMarkers({}, TExportFormat::JsonLines), "");
}

TEST(MarkerExport, CsvReadBackByACsvReaderWithItsHeader) {
    TempDir dir;
    auto records = TrickyRecords();
    std::string csv = ExportMarkers(records, TExportFormat::Csv);
    WriteBytes(dir.File("m.csv"), csv);
    std::string script = std::string("import csv, sys\n") + kDumpFields +
                         "with open(sys.argv[1], newline='', encoding='utf-8', errors='surrogateescape') as f:\n"
                         "    rows = list(csv.reader(f, strict=True))\n"
                         "assert rows[0] == ['file', 'line', 'title', 'type', 'hint', 'favourite', 'read'], rows[0]\n"
                         "dump(rows[1:])\n";
    EXPECT_EQ(Python(dir, script, dir.File("m.csv")), Expected(records, false));
    // RFC 4180: every record ends with CR LF; a field is quoted only when needed.
    EXPECT_THAT(csv, HasSubstr("\r\n/src/latin1.c,3,caf\xE9,Net\\,ok,false,false\r\n"));
    EXPECT_EQ(CsvField("a\"b"), "\"a\"\"b\"");
}

TEST(MarkerExport, AJsonPathThatIsNotUtf8ComesWithItsBytes) {
    EXPECT_EQ(JsonPathMembers("file", "/src/\xC3\xBC.c"), "\"file\":\"/src/\xC3\xBC.c\"");
    EXPECT_EQ(JsonPathMembers("file", "/a/caf\xE9.c"),
              "\"file\":\"/a/caf\xEF\xBF\xBD.c\",\"file_base64\":\"L2EvY2Fm6S5j\"");
    // Padding of the last group.
    EXPECT_THAT(JsonPathMembers("p", "\xFF"), HasSubstr("\"p_base64\":\"/w==\""));
    EXPECT_THAT(JsonPathMembers("p", "\xFF\xFE"), HasSubstr("\"p_base64\":\"//4=\""));
}

TEST(MarkerExport, CsvCellsASpreadsheetWouldRunAsFormulasAreGuarded) {
    const struct {
        const char* text;
        const char* guarded;
    } cases[] = {
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "'+1"},
        {"-x", "'-x"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tcmd", "'\tcmd"},
        {"\rx", "\"'\rx\""},
        {"a=b", "a=b"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CsvField(c.text), c.guarded) << c.text;
    std::ostringstream raw;
    TMarkerExportWriter writer(raw, TExportFormat::Csv, true);
    writer.Add({"/src/a.c", 1, "=1+1", "T\\", "-h", false, false});
    writer.Finish();
    EXPECT_THAT(raw.str(), HasSubstr("\r\n/src/a.c,1,=1+1,T\\,-h,false,false\r\n"));
}

TEST(MarkerExport, MarkdownGroupsByTypeAndEscapesCells) {
    auto records = TrickyRecords();
    records.push_back({"/src/b.c", 1, "a|b", "net\\", "", false, false});
    std::string md = ExportMarkers(records, TExportFormat::Markdown);
    // Groups in type order ignoring case, rows in their order inside a group.
    auto net = md.find("## Net\\\\\n"), lower = md.find("## net\\\\\n"), parsing = md.find("## Parsing\\\\Lexer\\\\\n");
    ASSERT_NE(net, std::string::npos) << md;
    ASSERT_NE(lower, std::string::npos) << md;
    ASSERT_NE(parsing, std::string::npos) << md;
    EXPECT_LT(net, lower);
    EXPECT_LT(lower, parsing);
    EXPECT_LT(md.find("ü.py"), md.find("latin1.c"));
    EXPECT_THAT(md, HasSubstr("| /src/b.c | 1 | a\\|b |  |  |  |\n"));
    EXPECT_THAT(md, HasSubstr("| line one<br>line two\ttab | yes |  |\n"));
    EXPECT_EQ(ExportMarkers({}, TExportFormat::Markdown), "# Markers\n\nNo markers.\n");
}

TEST(MarkerExport, FormatsByNameAndByFileExtension) {
    EXPECT_EQ(ExportFormatByName("JSON"), TExportFormat::Json);
    EXPECT_EQ(ExportFormatByName("markdown"), TExportFormat::Markdown);
    EXPECT_EQ(ExportFormatByName("xml"), std::nullopt);
    EXPECT_EQ(ExportFormatOfFileName("/a.b/markers.CSV"), TExportFormat::Csv);
    EXPECT_EQ(ExportFormatOfFileName("out.md"), TExportFormat::Markdown);
    EXPECT_EQ(ExportFormatOfFileName("out.jsonl"), TExportFormat::JsonLines);
    EXPECT_EQ(ExportFormatOfFileName("/a.json/markers"), std::nullopt);
    EXPECT_EQ(ExportFormatOfFileName(".csv"), std::nullopt);
}

}  // namespace
}  // namespace pinlore::test
