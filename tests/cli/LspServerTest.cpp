// The language server driven in-process: messages in, messages out, on a
// program folder and a source tree of its own.
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/LspMarkers.h"
#include "cli/LspServer.h"
#include "cli/LspText.h"
#include "cli/LspTransport.h"
#include "service/SearchPaths.h"
#include "service/uPublicUnit.h"
#include "support/TestSupport.h"

namespace pinlore::test {
namespace {

using cli::TJson;
using ::testing::HasSubstr;

const std::string kLoop = "{<-M-><-C->Loop</-C-><-T->Flow\\Inner\\</-T-><-H->first_13_10second</-H-></-M->}";
const std::string kFav = "{<-M-><-C->-Parse</-C-><-T->Flow\\</-T-><-H-></-H-></-M->}";

// Messages for the server, its answers once the input has ended.
class LspSession {
public:
    // Each call only appends a framed message to Input. Nothing reaches the server until Run, so a
    // test queues its whole conversation first and checks the answers afterwards.
    void Request(int id, const std::string& method, TJson params = TJson::object()) {
        Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
    }
    // A notification carries no id, so the server sends no answer to it. Its effect shows only in
    // later answers or in messages the server sends on its own.
    void Notify(const std::string& method, TJson params = TJson::object()) {
        Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
    }
    void Send(const TJson& message) { Raw(message.dump()); }
    // Frames the body as the transport reads it: a Content-Length header counting the body's
    // bytes, a blank line, then the body with no trailing break. Tests use Raw directly to queue
    // bodies that are not valid JSON or that no TJson could produce.
    void Raw(const std::string& body) { Input += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body; }

    // Runs the server once over the whole of Input with ReadAllFirst set and keeps its exit status
    // and log. It then reads frames back from the output and parses each body as JSON.
    void Run() {
        std::istringstream in(Input);
        std::ostringstream out, log;
        cli::TLspServerOptions options;
        options.ReadAllFirst = true;
        Status = cli::RunLspServer(in, out, log, options);
        Log = log.str();
        std::istringstream answers(out.str());
        for (;;) {
            cli::TLspFrame frame = cli::ReadLspFrame(answers);
            // Stops at the first frame that is not a message, which is how the end of the output
            // shows up.
            if (frame.Kind != cli::TLspFrame::Message) break;
            Output.push_back(TJson::parse(frame.Body));
        }
    }
    // The answer to request id.
    TJson Answer(int id) const {
        // A response has an id but no method. Requests the server sends to the client carry a
        // method, so they are skipped even when their id matches. If two answers share an id, the
        // first in output order wins.
        for (const TJson& m : Output)
            if (!m.contains("method") && m.contains("id") && m["id"] == id) return m;
        // The failure is non-fatal and an empty object comes back, so the test goes on to its
        // other checks.
        ADD_FAILURE() << "no answer to " << id;
        return TJson::object();
    }
    // Collects, in output order, every message whose method matches, notifications and server
    // requests alike. A message without a method counts as "", so it matches only an empty name.
    std::vector<TJson> Sent(const std::string& method) const {
        std::vector<TJson> found;
        for (const TJson& m : Output)
            if (m.value("method", "") == method) found.push_back(m);
        return found;
    }

    // Input holds the framed messages queued so far; Log and Output are filled only by Run.
    std::string Input, Log;
    std::vector<TJson> Output;
    // Stays -1 until Run stores the server's exit status.
    int Status = -1;
};

// The text after a WorkspaceEdit's edits of one document.
std::string Applied(const std::string& text, const TJson& edit, const std::string& uri) {
    // Versioned edits are taken from the first documentChanges entry, others from the changes map
    // under uri. Edits for any other document are ignored.
    std::string out = text;
    const TJson& edits =
        edit.contains("documentChanges") ? edit["documentChanges"].at(0).at("edits") : edit.at("changes").at(uri);
    // From the last to the first, so that the earlier positions hold.
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        // Line starts are cut afresh from the text as edited so far. Because edits are applied
        // last to first, each earlier range still points at text no later edit has moved.
        const cli::TTextLines lines(out);
        const TJson& r = (*it)["range"];
        // Positions are turned into byte offsets by TTextLines, so the result is right only for
        // positions counted the way Offset counts them.
        const std::size_t from = lines.Offset(r["start"]["line"], r["start"]["character"]);
        const std::size_t to = lines.Offset(r["end"]["line"], r["end"]["character"]);
        // Replaces the bytes from..to with newText; an empty range makes it a pure insertion.
        out.replace(from, to - from, (*it)["newText"].get<std::string>());
    }
    return out;
}

// Fixture shared by the server tests: each test gets its own program home and source tree, with
// a.pas written in SetUp.
class LspServer : public ::testing::Test {
protected:
    void SetUp() override {
        Text = "begin\n" + kLoop + "\nx;\n" + kFav + "\nend.\n";
        File = Src.File("a.pas");
        WriteBytes(File, Text);
        Uri = cli::UriOfPath(File);
    }
    // Builds initialize params that name Src as the only workspace folder. The import flag goes
    // into the importWorkspace option, and capabilities is passed through as the client's own.
    TJson Initialize(bool import = true, TJson capabilities = TJson::object()) {
        return {{"processId", nullptr},
                {"capabilities", std::move(capabilities)},
                {"workspaceFolders", {{{"uri", cli::UriOfPath(Src.Path().string())}, {"name", "src"}}}},
                {"initializationOptions", {{"importWorkspace", import}}}};
    }
    // initialize, initialized and the file opened as the editor holds it.
    void Open(LspSession& s, const std::string& text) {
        // Id 1 is taken by initialize, so tests that use Open number their own requests from 2.
        s.Request(1, "initialize", Initialize());
        s.Notify("initialized");
        s.Notify("textDocument/didOpen",
                 {{"textDocument", {{"uri", Uri}, {"languageId", "pascal"}, {"version", 1}, {"text", text}}}});
    }
    // A position at character 0 of the given line in a.pas.
    TJson At(int line) { return {{"textDocument", {{"uri", Uri}}}, {"position", {{"line", line}, {"character", 0}}}}; }
    // An empty range at the start of the line, with no diagnostics in the context. This is the
    // smallest codeAction request, so Range(n) asks what is offered on line n.
    TJson Range(int line) {
        TJson at = {{"line", line}, {"character", 0}};
        return {{"textDocument", {{"uri", Uri}}},
                {"range", {{"start", at}, {"end", at}}},
                {"context", {{"diagnostics", TJson::array()}}}};
    }
    // Keeps the order of the actions, so tests can compare what is offered as an ordered list.
    std::vector<std::string> Titles(const TJson& actions) {
        std::vector<std::string> titles;
        for (const TJson& a : actions) titles.push_back(a["title"]);
        return titles;
    }

    // Home.Open, called after a run, reads back the search paths the server saved.
    TProgramHome Home;
    TempDir Src;
    std::string Text, File, Uri;
};

TEST_F(LspServer, AnswersAboutTheMarkersOfAnImportedTree) {
    LspSession s;
    Open(s, Text);
    // The upper-case "PARS" must still find "Parse". Matching ignores case, and the favourite mark
    // is not part of the symbol's name.
    s.Request(2, "workspace/symbol", {{"query", "PARS"}});
    // No title contains "inner", so Loop is found only through its type path Flow\Inner\.
    s.Request(3, "workspace/symbol", {{"query", "inner"}});
    s.Request(4, "textDocument/documentSymbol", {{"textDocument", {{"uri", Uri}}}});
    s.Request(5, "textDocument/hover", At(1));
    s.Request(6, "textDocument/hover", At(2));
    // Shutdown followed by exit is the orderly end that makes the status 0. In the protocol test,
    // where the input just ends, the status is 1.
    s.Request(7, "shutdown");
    s.Notify("exit");
    s.Run();
    EXPECT_EQ(s.Status, 0) << s.Log;

    const TJson init = s.Answer(1)["result"]["capabilities"];
    EXPECT_EQ(init["textDocumentSync"]["change"], 1);
    EXPECT_TRUE(init["workspaceSymbolProvider"]);

    // The workspace folder became a search path, its markers symbols.
    Home.Open();
    // Importing saved the workspace folder as a search path, so the program home reopened after
    // the run lists Src and nothing else.
    EXPECT_EQ(SearchPathNames(), std::vector<std::string>{Src.Path().string()});
    const TJson parse = s.Answer(2)["result"];
    ASSERT_EQ(parse.size(), 1u);
    EXPECT_EQ(parse[0]["name"], "Parse");
    EXPECT_EQ(parse[0]["containerName"], "Flow\\");
    EXPECT_EQ(parse[0]["location"]["uri"], Uri);
    EXPECT_EQ(parse[0]["location"]["range"]["start"]["line"], 3);
    ASSERT_EQ(s.Answer(3)["result"].size(), 1u);
    EXPECT_EQ(s.Answer(3)["result"][0]["name"], "Loop");

    // Flow > {Inner > Loop, Parse}
    const TJson tree = s.Answer(4)["result"];
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0]["name"], "Flow");
    EXPECT_EQ(tree[0]["range"]["start"]["line"], 1);
    EXPECT_EQ(tree[0]["range"]["end"]["line"], 3);
    ASSERT_EQ(tree[0]["children"].size(), 2u);
    EXPECT_EQ(tree[0]["children"][0]["name"], "Inner");
    EXPECT_EQ(tree[0]["children"][0]["children"][0]["name"], "Loop");
    EXPECT_EQ(tree[0]["children"][0]["children"][0]["range"]["start"]["line"], 1);
    EXPECT_EQ(tree[0]["children"][1]["name"], "Parse");

    const std::string hover = s.Answer(5)["result"]["contents"]["value"];
    EXPECT_THAT(hover, HasSubstr("Loop"));
    EXPECT_THAT(hover, HasSubstr("Flow\\Inner\\"));
    EXPECT_THAT(hover, HasSubstr("\n    first\n    second"));
    EXPECT_THAT(hover, HasSubstr("Favourite: no"));
    // The fixture file carries no read tag, so the hover reports it as unread.
    EXPECT_THAT(hover, HasSubstr("File: unread"));
    EXPECT_TRUE(s.Answer(6)["result"].is_null());
}

TEST_F(LspServer, CodeActionsEditTheBufferAsTheEditorHoldsIt) {
    // An unsaved line above the markers: the edits count it.
    const std::string buffer = "unsaved;\n" + Text;
    LspSession s;
    Open(s, buffer);
    s.Request(2, "textDocument/codeAction", Range(2));
    s.Request(3, "textDocument/codeAction", Range(0));
    s.Request(4, "textDocument/codeAction",
              {{"textDocument", {{"uri", Uri}}},
               {"range", Range(4)["range"]},
               {"context", {{"diagnostics", TJson::array()}, {"only", {"source"}}}}});
    s.Run();
    const TJson onMarker = s.Answer(2)["result"];
    EXPECT_THAT(Titles(onMarker),
                ::testing::ElementsAre("Add marker above", "Remove marker", "Make favourite", "Mark file as read"));
    auto result = [&](const TJson& action) { return Applied(buffer, action["edit"], Uri); };
    // Adding above inserts a marker titled "New marker" with the same type as the marker on the
    // line and an empty hint, placed before kLoop.
    EXPECT_EQ(result(onMarker[0]),
              "unsaved;\nbegin\n{<-M-><-C->New marker</-C-><-T->Flow\\Inner\\</-T-><-H-></-H-></-M->}\n" + kLoop +
                  "\nx;\n" + kFav + "\nend.\n");
    // Removing takes the marker line and its break, and nothing else.
    EXPECT_EQ(result(onMarker[1]), "unsaved;\nbegin\nx;\n" + kFav + "\nend.\n");
    EXPECT_THAT(result(onMarker[2]), HasSubstr("<-C->-Loop</-C->"));
    // Marking as read inserts a read tag as a new first line, ahead of even the unsaved line.
    EXPECT_EQ(result(onMarker[3]), "{<-R->True</-R->}\n" + buffer);
    EXPECT_THAT(Titles(s.Answer(3)["result"]), ::testing::ElementsAre("Add marker above", "Mark file as read"));
    // With only "source" actions requested, the line-level marker actions are left out and only
    // the file-level action remains.
    EXPECT_THAT(Titles(s.Answer(4)["result"]), ::testing::ElementsAre("Mark file as read"));
    // The file on disk stays as it was.
    EXPECT_EQ(ReadBytes(File), Text);
}

TEST_F(LspServer, MarkerLinesOutOfFormGetDiagnosticsAndTheirFix) {
    // The tags are out of canonical order, the type lacks a trailing backslash, and there is no
    // hint section. The server reports this with severity 4, the LSP hint level, and offers a
    // rewrite.
    const std::string loose = "{<-M-><-T->Flow</-T-><-C->Loose</-C-></-M->}";
    // The title holds "}", which in Pascal closes a brace comment. This line is reported with
    // severity 2, the LSP warning level.
    const std::string unsafe = "{<-M-><-C->a}b</-C-><-T->Flow\\</-T-><-H-></-H-></-M->}";
    const std::string buffer = "begin\n" + loose + "\n" + unsafe + "\n";
    LspSession s;
    Open(s, buffer);
    s.Request(2, "textDocument/codeAction", Range(1));
    s.Run();
    const std::vector<TJson> published = s.Sent("textDocument/publishDiagnostics");
    // One publish for the opened document, carrying both findings in line order.
    ASSERT_EQ(published.size(), 1u);
    const TJson diagnostics = published[0]["params"]["diagnostics"];
    ASSERT_EQ(diagnostics.size(), 2u);
    EXPECT_EQ(diagnostics[0]["range"]["start"]["line"], 1);
    EXPECT_EQ(diagnostics[0]["severity"], 4);
    EXPECT_EQ(diagnostics[1]["range"]["start"]["line"], 2);
    EXPECT_EQ(diagnostics[1]["severity"], 2);
    const TJson actions = s.Answer(2)["result"];
    // The rewrite puts the title before the type, ends the type with a backslash and adds an empty
    // hint. The "}" line below is left as it was.
    ASSERT_EQ(actions[1]["title"], "Rewrite the marker line canonically");
    EXPECT_EQ(Applied(buffer, actions[1]["edit"], Uri),
              "begin\n{<-M-><-C->Loose</-C-><-T->Flow\\</-T-><-H-></-H-></-M->}\n" + unsafe + "\n");
}

TEST_F(LspServer, AFileOutsideEverySearchPathGetsNoMarkerAnswers) {
    TempDir other;
    // Both files sit in a temporary folder that is not a search path, and the .xyz extension is
    // not one the server treats as source.
    const std::string outside = other.File("b.pas"), unknown = other.File("b.xyz");
    WriteBytes(outside, Text);
    WriteBytes(unknown, Text);
    LspSession s;
    Open(s, Text);
    auto doc = [](const std::string& path) { return TJson{{"uri", cli::UriOfPath(path)}}; };
    TJson at = {{"line", 1}, {"character", 0}};
    TJson range = {{"start", at}, {"end", at}};
    s.Request(2, "textDocument/documentSymbol", {{"textDocument", doc(outside)}});
    s.Request(3, "textDocument/hover", {{"textDocument", doc(outside)}, {"position", at}});
    s.Request(4, "textDocument/codeAction",
              {{"textDocument", doc(outside)}, {"range", range}, {"context", TJson::object()}});
    s.Request(5, "textDocument/codeAction",
              {{"textDocument", doc(unknown)}, {"range", range}, {"context", TJson::object()}});
    s.Request(6, "textDocument/hover", {{"textDocument", {{"uri", "untitled:Untitled-1"}}}, {"position", at}});
    s.Run();
    EXPECT_EQ(s.Answer(2)["result"], TJson::array());
    EXPECT_TRUE(s.Answer(3)["result"].is_null());
    // Outside every search path only adding a marker is offered, with no remove, favourite or read
    // action.
    EXPECT_THAT(Titles(s.Answer(4)["result"]), ::testing::ElementsAre("Add marker above"));
    // For the unknown extension not even adding a marker is offered.
    EXPECT_EQ(s.Answer(5)["result"], TJson::array());
    EXPECT_TRUE(s.Answer(6)["result"].is_null());
}

TEST_F(LspServer, ProtocolErrorsAreAnsweredAndTheServerGoesOn) {
    LspSession s;
    // A request before initialize gets -32002, the LSP "server not initialized" code, and the
    // server goes on reading.
    s.Request(1, "workspace/symbol", {{"query", ""}});  // before initialize
    // Without the import the folder stays outside the library, which is why the later "loop" query
    // finds nothing.
    s.Request(2, "initialize", Initialize(false));
    // The first raw body is cut off mid-object and gets a parse error, -32700. The second is valid
    // JSON but an array, not a request object, and gets invalid request, -32600. Neither id could
    // be read, so both answers carry a null id.
    s.Raw("{\"jsonrpc\": \"2.0\", \"id\": 3, \"method\": ");
    s.Raw("[1, 2]");
    // The server does not serve rename, so the answer is method not found, -32601.
    s.Request(4, "textDocument/rename", {{"textDocument", {{"uri", Uri}}}});
    // A hover without a position gets invalid params, -32602.
    s.Request(5, "textDocument/hover", {{"textDocument", {{"uri", Uri}}}});  // no position
    s.Request(6, "workspace/symbol", {{"query", "loop"}});
    // The cancel for 6 arrives in the same input, so 6 is answered with -32800, request cancelled.
    // Request 7, with the same query, is answered normally.
    s.Notify("$/cancelRequest", {{"id", 6}});
    s.Request(7, "workspace/symbol", {{"query", "loop"}});
    s.Run();
    EXPECT_EQ(s.Status, 1);  // the input ended without shutdown and exit
    EXPECT_EQ(s.Answer(1)["error"]["code"], -32002);
    int parseErrors = 0, invalid = 0;
    for (const TJson& m : s.Output) {
        // Only error answers with a null id are counted, that is, the two bodies whose id was
        // never read.
        if (!m.contains("error") || !m["id"].is_null()) continue;
        parseErrors += m["error"]["code"] == -32700;
        invalid += m["error"]["code"] == -32600;
    }
    EXPECT_EQ(parseErrors, 1);
    EXPECT_EQ(invalid, 1);
    EXPECT_EQ(s.Answer(4)["error"]["code"], -32601);
    EXPECT_EQ(s.Answer(5)["error"]["code"], -32602);
    EXPECT_EQ(s.Answer(6)["error"]["code"], -32800);
    // Without the import the tree is no part of the library.
    EXPECT_EQ(s.Answer(7)["result"], TJson::array());
}

TEST_F(LspServer, ImportReportsProgressAndSavesReachTheLibrary) {
    LspSession first;
    // The client declares workDoneProgress support, so the import is reported through a created
    // progress token, from begin to end.
    first.Request(1, "initialize", Initialize(true, {{"window", {{"workDoneProgress", true}}}}));
    first.Notify("initialized");
    first.Run();
    const std::vector<TJson> progress = first.Sent("$/progress");
    // At least a begin and an end report are required; any reports in between are not counted.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(first.Sent("window/workDoneProgress/create").size(), 1u);
    EXPECT_EQ(progress.front()["params"]["value"]["kind"], "begin");
    EXPECT_EQ(progress.back()["params"]["value"]["kind"], "end");

    // Written by the editor, then saved: the library follows.
    WriteBytes(File, "{<-M-><-C->Fresh</-C-><-T->New\\</-T-><-H-></-H-></-M->}\n" + Text);
    LspSession second;
    // This session imports nothing, but Src is already a search path saved in Home by the first
    // session.
    second.Request(1, "initialize", Initialize(false, {{"window", {{"workDoneProgress", true}}}}));
    // Before the save notice the library still holds the old contents, so "fresh" finds nothing.
    second.Request(2, "workspace/symbol", {{"query", "fresh"}});
    // No didOpen was sent, so the server has no open buffer for the file, and the save makes it
    // read the file from disk.
    second.Notify("textDocument/didSave", {{"textDocument", {{"uri", Uri}}}});
    second.Request(3, "workspace/symbol", {{"query", "fresh"}});
    second.Request(4, "workspace/symbol", {{"query", "parse"}});
    second.Run();
    EXPECT_TRUE(second.Sent("$/progress").empty());  // nothing to import
    EXPECT_EQ(second.Answer(2)["result"], TJson::array());
    ASSERT_EQ(second.Answer(3)["result"].size(), 1u);
    EXPECT_EQ(second.Answer(3)["result"][0]["location"]["range"]["start"]["line"], 0);
    EXPECT_EQ(second.Answer(4)["result"][0]["location"]["range"]["start"]["line"], 4);
}

TEST_F(LspServer, SymbolsComeBestFirstUpToTheConfiguredNumber) {
    // Builds five markers. The query "sort" matches four of them: "Sort" exactly, "a sortable"
    // inside its title, "by type" through its type Sorting\, and "by hint" only through its hint.
    // "other" matches nothing.
    std::string text;
    for (const char* title : {"a sortable", "Sort", "other"})
        text += std::string("{<-M-><-C->") + title + "</-C-><-T->Misc\\</-T-><-H-></-H-></-M->}\n";
    text += "{<-M-><-C->by type</-C-><-T->Sorting\\</-T-><-H-></-H-></-M->}\n";
    text += "{<-M-><-C->by hint</-C-><-T->Misc\\</-T-><-H->to sort</-H-></-M->}\n";
    WriteBytes(File, text);
    LspSession s;
    TJson init = Initialize();
    // With maxSymbols at 3, only the best three of the four matches come back.
    init["initializationOptions"]["maxSymbols"] = 3;
    s.Request(1, "initialize", init);
    s.Request(2, "workspace/symbol", {{"query", "sort"}});
    s.Run();
    std::vector<std::string> names;
    const TJson symbols = s.Answer(2)["result"];
    for (const TJson& symbol : symbols) names.push_back(symbol["name"]);
    // The exact title comes first, then the title that contains the query, then the type match.
    // "by hint", matched only in its hint, is the one cut.
    EXPECT_THAT(names, ::testing::ElementsAre("Sort", "a sortable", "by type"));
}

// Every message a fuzzer found harmful: refused with a clear error, the open
// text and the library left as they were, and the next request answered.
TEST_F(LspServer, MalformedMessagesAreRefusedAndChangeNothing) {
    LspSession s;
    Open(s, Text);
    // Every malformed change names version 2; none of them may take effect.
    const TJson doc = {{"uri", Uri}, {"version", 2}};
    // Each batch pairs a valid whole-text change with a bad ranged one. The bad ranges are: no
    // fields at all, a start without a character, a negative line and a fractional line. Applying
    // the first change alone would turn the text into "whole", so the whole batch must be refused.
    for (const TJson& range :
         {TJson::object(), TJson{{"start", {{"line", 0}}}, {"end", {{"line", 0}, {"character", 0}}}},
          TJson{{"start", {{"line", -1}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}},
          TJson{{"start", {{"line", 0.5}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}})
        s.Notify("textDocument/didChange",
                 {{"textDocument", doc}, {"contentChanges", {{{"text", "whole"}}, {{"range", range}, {"text", "x"}}}}});
    // A change whose range is null and which has no text.
    s.Notify("textDocument/didChange", {{"textDocument", doc}, {"contentChanges", {{{"range", nullptr}}}}});
    // A didOpen whose uri is a number. Being a notification, it gets no answer.
    s.Notify("textDocument/didOpen", {{"textDocument", {{"uri", 5}}}});
    // Each request from here through 7 has malformed params, and each must get invalid params,
    // -32602. Request 2 lacks a character; 3 has a line of 1e300, beyond any int; 4 has a range
    // without an end; 5 has a textDocument that is an array; 6 has params that are an array; 7 has
    // a numeric query.
    s.Request(2, "textDocument/hover", {{"textDocument", {{"uri", Uri}}}, {"position", {{"line", 1}}}});
    s.Request(3, "textDocument/hover",
              {{"textDocument", {{"uri", Uri}}}, {"position", {{"line", 1e300}, {"character", 0}}}});
    s.Request(4, "textDocument/codeAction", {{"textDocument", {{"uri", Uri}}}, {"range", {{"start", {{"line", 1}}}}}});
    s.Request(5, "textDocument/documentSymbol", {{"textDocument", TJson::array()}});
    s.Request(6, "workspace/symbol", TJson::array({1}));
    s.Request(7, "workspace/symbol", {{"query", 7}});
    // Nested far deeper than any message: refused before it is parsed (or
    // copied, or written back, each of which recurses over the value).
    const int depth = 100000;
    // The query itself is valid, but an extra member nests 100000 arrays. The message is refused
    // as an invalid request with a null id, counted as tooDeep below.
    s.Raw("{\"jsonrpc\":\"2.0\",\"id\":10,\"method\":\"workspace/symbol\",\"params\":{\"query\":\"x\",\"a\":" +
          std::string(depth, '[') + std::string(depth, ']') + "}}");
    // The string value holds an escaped quote followed by 100 "[". A depth count that took the
    // escaped quote as the end of the string would count these as nesting. Instead the message
    // gets method not found, -32601, since no method "x" exists.
    s.Raw("{\"jsonrpc\":\"2.0\",\"id\":8,\"method\":\"x\",\"params\":{\"a\":\"\\\"" + std::string(100, '[') + "\"}}");
    s.Request(9, "textDocument/documentSymbol", {{"textDocument", {{"uri", Uri}}}});
    s.Run();
    for (int id : {2, 3, 4, 5, 6, 7}) EXPECT_EQ(s.Answer(id)["error"]["code"], -32602) << id;
    int tooDeep = 0;
    for (const TJson& m : s.Output) tooDeep += m.contains("error") && m["id"].is_null() && m["error"]["code"] == -32600;
    EXPECT_EQ(tooDeep, 1);
    // Brackets inside strings do not count as nesting.
    EXPECT_EQ(s.Answer(8)["error"]["code"], -32601);
    // No change of a malformed batch was applied: the text is the one opened.
    const TJson tree = s.Answer(9)["result"];
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0]["range"]["start"]["line"], 1);
    // All the refusals were answered without a single line written to the log.
    EXPECT_THAT(s.Log, ::testing::IsEmpty());
}

// A stream buffer that counts its flushes.
class CountingBuffer : public std::stringbuf {
public:
    // How many times the stream was flushed through this buffer.
    int Syncs = 0;

protected:
    // Counts the flush, then defers to stringbuf, so the written text is kept as usual.
    int sync() override {
        ++Syncs;
        return std::stringbuf::sync();
    }
};

TEST_F(LspServer, OnlyTheWriterFlushesTheOutput) {
    // The log is tied to the output, as standard error is to standard output;
    // a line logged must not flush the output outside the writer's lock.
    LspSession s;
    s.Request(1, "initialize", Initialize(false));
    // A 5000-character header line with no Content-Length. The server logs it as an unreadable
    // message header.
    s.Input += "X-Long: " + std::string(5000, 'x') + "\r\n\r\n";
    std::istringstream in(s.Input);
    CountingBuffer buffer;
    std::ostream out(&buffer);
    std::ostringstream log;
    // While log is tied to out, any write to log would first flush out. The checks below require
    // each flush of out to match one written frame, and the tie to be found in place afterwards.
    log.tie(&out);
    // Runs the server directly, without LspSession and without ReadAllFirst.
    cli::RunLspServer(in, out, log);
    EXPECT_THAT(log.str(), HasSubstr("unreadable message header"));
    std::istringstream answers(buffer.str());
    int frames = 0;
    while (cli::ReadLspFrame(answers).Kind == cli::TLspFrame::Message) ++frames;
    // Two frames come out, and the flush count must equal that number: one flush per frame.
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(buffer.Syncs, frames);
    EXPECT_EQ(log.tie(), &out);  // given back as it was
}

TEST_F(LspServer, PathsLeadingOutOfASearchPathReachNothingOutside) {
    TempDir other;
    // The two temporary folders must be siblings, so that "../name" from Src leads into other.
    ASSERT_EQ(other.Path().parent_path(), Src.Path().parent_path());
    std::filesystem::create_directory(Src.Path() / "sub");
    // Not in canonical form: a scan would rewrite it.
    const std::string loose = "{<-M-><-T->Flow</-T-><-C->Victim</-C-></-M->}\n";
    const std::string victim = other.File("victim.pas");
    WriteBytes(victim, loose);
    const std::string src = Src.Path().string(), name = other.Path().filename().string();
    LspSession s;
    s.Request(1, "initialize", Initialize());
    s.Notify("initialized");
    // Four ways out of Src: a plain "..", a percent-encoded "%2e%2e", a subfolder climbed out of
    // twice, and mixed-case encoding plus a "." segment. Each is sent both as a save and as a
    // changed-file notice.
    for (const std::string& uri :
         {"file://" + src + "/../" + name + "/victim.pas", "file://" + src + "/%2e%2e/" + name + "/victim.pas",
          "file://" + src + "/sub/../../" + name + "/victim.pas",
          "file://" + src + "/sub/%2E%2E/%2e%2e/" + name + "/./victim.pas"}) {
        s.Notify("textDocument/didSave", {{"textDocument", {{"uri", uri}}}});
        s.Notify("workspace/didChangeWatchedFiles", {{"changes", {{{"uri", uri}, {"type", 2}}}}});
    }
    // The search path's parent as a folder: nothing twice, nothing outside.
    s.Notify("workspace/didChangeWatchedFiles", {{"changes", {{{"uri", "file://" + src + "/.."}, {"type", 2}}}}});
    s.Request(2, "workspace/symbol", {{"query", ""}});
    s.Run();
    EXPECT_EQ(ReadBytes(victim), loose);
    std::vector<std::string> files;
    const TJson symbols = s.Answer(2)["result"];
    for (const TJson& symbol : symbols) files.push_back(symbol["location"]["uri"]);
    // Only the two markers of a.pas come back, with nothing from victim.pas and nothing from a.pas
    // counted twice.
    EXPECT_THAT(files, ::testing::ElementsAre(Uri, Uri));
    Home.Open();
    // The parent folder was not added as a search path either.
    EXPECT_EQ(SearchPathNames(), std::vector<std::string>{src});
}

TEST_F(LspServer, AHeaderPromisingMoreThanWillComeDoesNotDeafenTheServer) {
    LspSession s;
    s.Request(1, "initialize", Initialize(false));
    // This frame claims about 10^18 bytes, though only a short body and two more frames follow.
    // The server must still answer request 3, end with status 0, and send a message quoting the
    // claimed size.
    s.Input += "Content-Length: 999999999999999999\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"shutdown\"}";
    s.Request(3, "shutdown");
    s.Notify("exit");
    s.Run();
    EXPECT_EQ(s.Status, 0);
    EXPECT_TRUE(s.Answer(3)["result"].is_null());
    EXPECT_THAT(s.Sent("window/showMessage").at(0)["params"]["message"].get<std::string>(),
                HasSubstr("999999999999999999 bytes"));
}

TEST_F(LspServer, EditsAreBoundToTheVersionTheyWereComputedOn) {
    // The client declares it accepts documentChanges, so each edit comes with the document version
    // it was computed on.
    const TJson versioned = {{"workspace", {{"workspaceEdit", {{"documentChanges", true}}}}}};
    LspSession s;
    s.Request(1, "initialize", Initialize(true, versioned));
    s.Notify("textDocument/didOpen",
             {{"textDocument", {{"uri", Uri}, {"languageId", "pascal"}, {"version", 1}, {"text", Text}}}});
    // A line typed above: the action asked before the change was handled is
    // not offered.
    s.Request(2, "textDocument/codeAction", Range(1));
    s.Notify("textDocument/didChange",
             {{"textDocument", {{"uri", Uri}, {"version", 2}}},
              {"contentChanges",
               {{{"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
                 {"text", "typed;\n"}}}}});
    s.Request(4, "textDocument/codeAction", Range(2));
    // A folder is no document.
    s.Request(5, "textDocument/codeAction",
              {{"textDocument", {{"uri", cli::UriOfPath(Src.Path().string())}}},
               {"range", Range(0)["range"]},
               {"context", TJson::object()}});
    s.Run();
    EXPECT_EQ(s.Answer(2)["result"], TJson::array());
    const TJson actions = s.Answer(4)["result"];
    ASSERT_EQ(Titles(actions)[1], "Remove marker");
    const TJson change = actions[1]["edit"]["documentChanges"][0];
    // The edit names the uri and version 2, so an editor holding any other version can tell the
    // edit does not fit.
    EXPECT_EQ(change["textDocument"], (TJson{{"uri", Uri}, {"version", 2}}));
    EXPECT_EQ(Applied("typed;\n" + Text, actions[1]["edit"], Uri), "typed;\nbegin\nx;\n" + kFav + "\nend.\n");
    EXPECT_EQ(s.Answer(5)["result"], TJson::array());
}

TEST_F(LspServer, AnEditIsAsSmallAsTheChangeInAFileWithoutAFinalBreak) {
    // There is no break after kLoop, so the marker line is the last line of the file.
    const std::string buffer = "begin\n" + kLoop;
    LspSession s;
    Open(s, buffer);
    s.Request(2, "textDocument/codeAction", Range(1));
    s.Request(3, "textDocument/codeAction", Range(2));
    s.Run();
    const TJson actions = s.Answer(2)["result"];
    ASSERT_THAT(Titles(actions),
                ::testing::ElementsAre("Add marker above", "Remove marker", "Make favourite", "Mark file as read"));
    // The marker line alone, no break added.
    const TJson favourite = actions[2]["edit"]["changes"][Uri];
    ASSERT_EQ(favourite.size(), 1u);
    // The favourite edit spans only the marker line, from 0 to kLoop.size(), adding no break and
    // touching none. For ASCII text, bytes and UTF-16 units agree.
    EXPECT_EQ(favourite[0]["range"],
              (TJson{{"start", {{"line", 1}, {"character", 0}}}, {"end", {{"line", 1}, {"character", kLoop.size()}}}}));
    // Characters 0 to 10 are the opening tags "{<-M-><-C->", so the "-" goes in just before the
    // title.
    EXPECT_EQ(favourite[0]["newText"], kLoop.substr(0, 11) + "-" + kLoop.substr(11));
    struct TCase {
        TJson Action;
        std::string After;
    };
    const std::string added = "{<-M-><-C->New marker</-C-><-T->Flow\\Inner\\</-T-><-H-></-H-></-M->}";
    for (const TCase& c :
         {TCase{actions[1], "begin"}, TCase{actions[2], "begin\n" + kLoop.substr(0, 11) + "-" + kLoop.substr(11)},
          TCase{actions[0], "begin\n" + added + "\n" + kLoop},
          TCase{s.Answer(3)["result"][0], "begin\n" + kLoop + "\n" + added}})
        EXPECT_EQ(Applied(buffer, c.Action["edit"], Uri), c.After) << c.Action["title"];
}

TEST_F(LspServer, AnOpenFileIsNeverRewrittenBehindTheEditor) {
    // This first session imports Src, so the second session, run without import, already has it as
    // a search path.
    LspSession import;
    import.Request(1, "initialize", Initialize());
    import.Notify("initialized");
    import.Run();
    // Saved by the editor out of canonical form; the other file by anyone.
    const std::string loose = "{<-M-><-T->Flow</-T-><-C->Loose</-C-></-M->}\n";
    // b.pas is never opened in the editor.
    const std::string closed = Src.File("b.pas");
    // Both files are saved out of canonical form.
    WriteBytes(File, loose);
    WriteBytes(closed, loose);
    LspSession s;
    s.Request(1, "initialize", Initialize(false));
    // a.pas is open with the same loose text. It must stay as it is on disk and get a diagnostic
    // and a rewrite action instead.
    s.Notify("textDocument/didOpen",
             {{"textDocument", {{"uri", Uri}, {"languageId", "pascal"}, {"version", 1}, {"text", loose}}}});
    s.Notify("textDocument/didSave", {{"textDocument", {{"uri", Uri}}}});
    // In LSP, change type 2 means changed and type 1 means created.
    s.Notify("workspace/didChangeWatchedFiles",
             {{"changes", {{{"uri", Uri}, {"type", 2}}, {{"uri", cli::UriOfPath(closed)}, {"type", 1}}}}});
    s.Request(2, "workspace/symbol", {{"query", "loose"}});
    s.Request(3, "textDocument/codeAction", Range(0));
    s.Run();
    EXPECT_EQ(ReadBytes(File), loose);
    // b.pas is not open, so the scan rewrites it on disk in canonical form.
    EXPECT_EQ(ReadBytes(closed), "{<-M-><-C->Loose</-C-><-T->Flow\\</-T-><-H-></-H-></-M->}\n");
    // Both loose markers are in the library, the open file's included.
    EXPECT_EQ(s.Answer(2)["result"].size(), 2u);
    EXPECT_EQ(Titles(s.Answer(3)["result"])[1], "Rewrite the marker line canonically");
    ASSERT_EQ(s.Sent("textDocument/publishDiagnostics").size(), 1u);
}

TEST_F(LspServer, PositionsCountBytesWhenTheClientTakesUtf8) {
    // "ü" is two bytes and one UTF-16 unit; "𝄞" four bytes and two units.
    const std::string line = "{<-M-><-C->ü𝄞</-C-><-T->Flow\\</-T-><-H-></-H-></-M->}";
    // Both the file and the opened text hold only this marker line.
    WriteBytes(File, line + "\n");
    for (const bool utf8 : {false, true}) {
        LspSession s;
        // The client offers one encoding per round, and the server must answer with that encoding
        // as its positionEncoding.
        TJson capabilities = {{"general", {{"positionEncodings", utf8 ? TJson{"utf-8"} : TJson{"utf-16"}}}}};
        s.Request(1, "initialize", Initialize(true, capabilities));
        s.Notify("textDocument/didOpen",
                 {{"textDocument", {{"uri", Uri}, {"languageId", "pascal"}, {"version", 1}, {"text", line + "\n"}}}});
        // The title's last character goes: its position counted as the client counts.
        const int end = utf8 ? 17 : 14, start = utf8 ? 13 : 12;
        // The title "ü𝄞" starts at 11 in both counts. 𝄞 runs from byte 13 to byte 17, or from unit
        // 12 to unit 14. Deleting it leaves the title "ü".
        s.Notify(
            "textDocument/didChange",
            {{"textDocument", {{"uri", Uri}, {"version", 2}}},
             {"contentChanges",
              {{{"range", {{"start", {{"line", 0}, {"character", start}}}, {"end", {{"line", 0}, {"character", end}}}}},
                {"text", ""}}}}});
        s.Request(2, "textDocument/hover", At(0));
        s.Run();
        EXPECT_EQ(s.Answer(1)["result"]["capabilities"]["positionEncoding"], utf8 ? "utf-8" : "utf-16");
        // The hover range ends at the end of the line after the deletion. In bytes that is
        // line.size() - 4. In UTF-16 units it is line.size() minus 3 for the two characters' extra
        // bytes, minus 2 for the deleted units: line.size() - 5.
        EXPECT_EQ(s.Answer(2)["result"]["range"]["end"]["character"], utf8 ? line.size() - 4 : line.size() - 5) << utf8;
        EXPECT_THAT(s.Answer(2)["result"]["contents"]["value"].get<std::string>(), HasSubstr("Marker: ü\n")) << utf8;
    }
}

TEST_F(LspServer, AWorkspaceFolderIsImportedUnaskedOnlyWhenItIsARepository) {
    TempDir repository;
    // A .git subfolder is what makes this folder count as a repository.
    std::filesystem::create_directory(repository.Path() / ".git");
    WriteBytes(repository.File("r.pas"), kFav + "\n");
    LspSession s;
    TJson init = Initialize();
    // Without any importWorkspace option, whether a folder is imported depends on it being a
    // repository, and Src has no .git.
    init["initializationOptions"] = TJson::object();
    s.Request(1, "initialize", init);
    s.Request(2, "workspace/symbol", {{"query", ""}});
    // The repository is added and Src removed in one event. The repository is imported without
    // being asked.
    s.Notify("workspace/didChangeWorkspaceFolders",
             {{"event",
               {{"added", {{{"uri", cli::UriOfPath(repository.Path().string())}, {"name", "r"}}}},
                {"removed", {{{"uri", cli::UriOfPath(Src.Path().string())}, {"name", "src"}}}}}}});
    s.Request(3, "workspace/symbol", {{"query", ""}});
    s.Run();
    EXPECT_TRUE(s.Answer(1)["result"]["capabilities"]["workspace"]["workspaceFolders"]["changeNotifications"]);
    // The folder the editor started in: left alone, and the user told how to add it.
    EXPECT_EQ(s.Answer(2)["result"], TJson::array());
    const std::string said = s.Sent("window/showMessage").at(0)["params"]["message"];
    // The message names the command that adds the folder as a search path by hand.
    EXPECT_THAT(said, HasSubstr("pinlore-cli path add " + Src.Path().string()));
    const TJson symbols = s.Answer(3)["result"];
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0]["location"]["uri"], cli::UriOfPath(repository.File("r.pas")));
    Home.Open();
    // Src was never saved as a search path; only the repository was.
    EXPECT_EQ(SearchPathNames(), std::vector<std::string>{repository.Path().string()});
}

TEST_F(LspServer, CompletionReferencesAndTokensOfMarkerLines) {
    const std::string other = Src.File("b.pas");
    WriteBytes(other, "{<-M-><-C->Elsewhere</-C-><-T->Flow\\Inner\\</-T-><-H-></-H-></-M->}\n");
    const std::string buffer = Text + "{<-M-><-C->x</-C-><-T->fl\n{<-M-><-C->y</-C-><-T->Flow\\\n{\n";
    LspSession s;
    Open(s, buffer);
    auto at = [&](int line, int character) {
        return TJson{{"textDocument", {{"uri", Uri}}}, {"position", {{"line", line}, {"character", character}}}};
    };
    s.Request(2, "textDocument/completion", at(5, 25));
    s.Request(3, "textDocument/completion", at(6, 28));
    s.Request(4, "textDocument/completion", at(7, 1));
    s.Request(5, "textDocument/completion", at(2, 1));
    // On kLoop's line, references list every marker of type Flow\Inner\: kLoop itself and the one
    // in b.pas.
    s.Request(6, "textDocument/references", At(1));
    s.Run();
    auto labels = [&](int id) {
        std::vector<std::string> found;
        const TJson items = s.Answer(id)["result"]["items"];
        for (const TJson& item : items) found.push_back(item["label"]);
        return found;
    };
    // Segment by segment: the first after "fl", the next after "Flow\\".
    EXPECT_THAT(labels(2), ::testing::ElementsAre("Flow"));
    const TJson flow = s.Answer(2)["result"]["items"][0]["textEdit"];
    EXPECT_EQ(flow["range"]["start"]["character"], 23);
    EXPECT_EQ(flow["newText"], "Flow\\");
    EXPECT_THAT(labels(3), ::testing::ElementsAre("Inner"));
    // After the comment start alone, the whole line.
    ASSERT_THAT(labels(4), ::testing::ElementsAre("Marker line"));
    EXPECT_EQ(s.Answer(4)["result"]["items"][0]["textEdit"]["newText"],
              "{<-M-><-C->New marker</-C-><-T->Flow\\</-T-><-H-></-H-></-M->}");
    EXPECT_THAT(labels(5), ::testing::IsEmpty());
    // Every marker of the type, in either file.
    std::vector<std::string> places;
    const TJson locations = s.Answer(6)["result"];
    for (const TJson& location : locations)
        places.push_back(location["uri"].get<std::string>() + ":" + location["range"]["start"]["line"].dump());
    EXPECT_THAT(places, ::testing::UnorderedElementsAre(Uri + ":1", cli::UriOfPath(other) + ":0"));

    LspSession tokens;
    // A fresh session, so the buffer holds only the fixture text.
    Open(tokens, Text);
    tokens.Request(2, "textDocument/semanticTokens/full", {{"textDocument", {{"uri", Uri}}}});
    tokens.Run();
    // Line 1: title, type, hint; line 3: the favourite mark, title, type.
    EXPECT_EQ(tokens.Answer(2)["result"]["data"],
              (TJson{1, 11, 4, 0, 0, 0, 15, 11, 1, 0, 0, 22, 17, 2, 0, 2, 11, 1, 3, 0, 0, 1, 5, 0, 0, 0, 16, 5, 1, 0}));
}

TEST_F(LspServer, SymbolsAreFoundByLettersInAnyCase) {
    // The title and type hold non-ASCII letters, ß among them.
    WriteBytes(File, "{<-M-><-C->ÜNÏCODE Straße</-C-><-T->Ärger\\</-T-><-H-></-H-></-M->}\n");
    LspSession s;
    s.Request(1, "initialize", Initialize());
    // "ünï" is lower case against "ÜNÏ". "STRASSE" can match "Straße" only if ß folds to ss. "ärg"
    // is against "Ärger". "u" plus a combining diaeresis is against the precomposed "Ü". Each
    // query must find exactly the one marker.
    for (int id = 2; const char* query : {"ünï", "STRASSE", "ärg", "u\u0308n"})
        s.Request(id++, "workspace/symbol", {{"query", query}});
    s.Run();
    for (int id = 2; id <= 5; ++id) EXPECT_EQ(s.Answer(id)["result"].size(), 1u) << id;
}

// The open text after many changes is the one a fresh cut of the lines gives,
// whatever the changes split or join (CR LF, lone CR, lone LF).
TEST(LspDocumentText, ChangesKeepTheLineStartsOfAFreshCut) {
    // A fixed seed, so a failing round repeats the same way.
    std::mt19937 random(7);
    // The pieces include every break form, so a replacement can join "\r" and "\n" into one CR LF
    // break or split one apart. "ü" is two bytes, and "" makes a replacement a pure deletion.
    const char* pieces[] = {"a", "\n", "\r", "\r\n", "bc", "", "ü"};
    for (int round = 0; round < 200; ++round) {
        std::string text;
        for (int i = 0; i < 12; ++i) text += pieces[random() % 7];
        cli::TDocumentText document(text);
        for (int change = 0; change < 20; ++change) {
            const cli::TTextLines fresh(document.Text());
            // One more than Count, so a line past the last one is tried too, with characters 0 to
            // 2 that may run past a line's end.
            const int lines = fresh.Count() + 1;
            const int l1 = static_cast<int>(random() % lines), c1 = static_cast<int>(random() % 3);
            const std::size_t from = document.Offset(l1, c1);
            // The document's own offsets, kept up to date across edits, must match a fresh cut
            // before each change. After it they are checked at every line and at characters 0 to
            // 3.
            ASSERT_EQ(from, fresh.Offset(l1, c1)) << round;
            // Up to 3 bytes are replaced, clipped at the end of the text.
            const std::size_t to = std::min(document.Text().size(), from + random() % 4);
            document.Replace(from, to, pieces[random() % 7]);
            const cli::TTextLines after(document.Text());
            for (int l = 0; l <= after.Count(); ++l)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(document.Offset(l, c), after.Offset(l, c)) << round << ' ' << change;
        }
    }
}

// The outline is written as text: names and hints that need escapes (or hold
// bytes that are no UTF-8) come out as the JSON library writes them.
TEST(LspDocumentSymbols, NamesAreWrittenAsJsonWritesThem) {
    TProgramHome home;
    const std::vector<std::string> titles = {"Plain title", "Quote \" and \\ back", "Tab\there",
                                             "Ünï ß €",     "broken \xff\xfe byte", "ctrl \x01"};
    cli::TLspFile file;
    file.InLibrary = true;
    for (std::size_t i = 0; i < titles.size(); ++i)
        file.Text += "//<-M-><-C->" + titles[i] + "</-C-><-T->Ä\\T" + std::to_string(i) + "\\</-T-><-H->" + titles[i] +
                     "</-H-></-M->\nint x;\n";
    // The outline comes back as text; parsing it shows it is valid JSON.
    const std::string text = cli::DocumentSymbolsText(file);
    const TJson tree = TJson::parse(text);
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0]["name"], "Ä");
    const TJson& types = tree[0]["children"];
    ASSERT_EQ(types.size(), titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        // Each title must appear in the outline exactly as JsonText writes it. The parsed name and
        // detail must equal what that same text decodes to.
        const std::string written = cli::JsonText(titles[i]);
        EXPECT_THAT(text, HasSubstr("\"name\":" + written + ",")) << i;
        const std::string expected = TJson::parse(written).get<std::string>();
        EXPECT_EQ(types[i]["name"], "T" + std::to_string(i)) << i;
        ASSERT_EQ(types[i]["children"].size(), 1u) << i;
        EXPECT_EQ(types[i]["children"][0]["name"], expected) << i;
        EXPECT_EQ(types[i]["children"][0]["detail"], expected) << i;
        EXPECT_EQ(types[i]["children"][0]["range"]["start"]["line"], 2 * i) << i;
    }
}

}  // namespace
}  // namespace pinlore::test
