// The language server driven in-process: messages in, messages out, on a
// program folder and a source tree of its own.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
    void Request(int id, const std::string& method, TJson params = TJson::object()) {
        Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
    }
    void Notify(const std::string& method, TJson params = TJson::object()) {
        Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
    }
    void Send(const TJson& message) { Raw(message.dump()); }
    void Raw(const std::string& body) { Input += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body; }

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
            if (frame.Kind != cli::TLspFrame::Message) break;
            Output.push_back(TJson::parse(frame.Body));
        }
    }
    // The answer to request id.
    TJson Answer(int id) const {
        for (const TJson& m : Output)
            if (!m.contains("method") && m.contains("id") && m["id"] == id) return m;
        ADD_FAILURE() << "no answer to " << id;
        return TJson::object();
    }
    std::vector<TJson> Sent(const std::string& method) const {
        std::vector<TJson> found;
        for (const TJson& m : Output)
            if (m.value("method", "") == method) found.push_back(m);
        return found;
    }

    std::string Input, Log;
    std::vector<TJson> Output;
    int Status = -1;
};

// The text after a WorkspaceEdit's edits of one document.
std::string Applied(const std::string& text, const TJson& edit, const std::string& uri) {
    std::string out = text;
    const TJson& edits = edit.at("changes").at(uri);
    // From the last to the first, so that the earlier positions hold.
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        const cli::TTextLines lines(out);
        const TJson& r = (*it)["range"];
        const std::size_t from = lines.Offset(r["start"]["line"], r["start"]["character"]);
        const std::size_t to = lines.Offset(r["end"]["line"], r["end"]["character"]);
        out.replace(from, to - from, (*it)["newText"].get<std::string>());
    }
    return out;
}

class LspServer : public ::testing::Test {
protected:
    void SetUp() override {
        Text = "begin\n" + kLoop + "\nx;\n" + kFav + "\nend.\n";
        File = Src.File("a.pas");
        WriteBytes(File, Text);
        Uri = cli::UriOfPath(File);
    }
    TJson Initialize(bool import = true, TJson capabilities = TJson::object()) {
        return {{"processId", nullptr},
                {"capabilities", std::move(capabilities)},
                {"workspaceFolders", {{{"uri", cli::UriOfPath(Src.Path().string())}, {"name", "src"}}}},
                {"initializationOptions", {{"importWorkspace", import}}}};
    }
    // initialize, initialized and the file opened as the editor holds it.
    void Open(LspSession& s, const std::string& text) {
        s.Request(1, "initialize", Initialize());
        s.Notify("initialized");
        s.Notify("textDocument/didOpen",
                 {{"textDocument", {{"uri", Uri}, {"languageId", "pascal"}, {"version", 1}, {"text", text}}}});
    }
    TJson At(int line) { return {{"textDocument", {{"uri", Uri}}}, {"position", {{"line", line}, {"character", 0}}}}; }
    TJson Range(int line) {
        TJson at = {{"line", line}, {"character", 0}};
        return {{"textDocument", {{"uri", Uri}}},
                {"range", {{"start", at}, {"end", at}}},
                {"context", {{"diagnostics", TJson::array()}}}};
    }
    std::vector<std::string> Titles(const TJson& actions) {
        std::vector<std::string> titles;
        for (const TJson& a : actions) titles.push_back(a["title"]);
        return titles;
    }

    TProgramHome Home;
    TempDir Src;
    std::string Text, File, Uri;
};

TEST_F(LspServer, AnswersAboutTheMarkersOfAnImportedTree) {
    LspSession s;
    Open(s, Text);
    s.Request(2, "workspace/symbol", {{"query", "PARS"}});
    s.Request(3, "workspace/symbol", {{"query", "inner"}});
    s.Request(4, "textDocument/documentSymbol", {{"textDocument", {{"uri", Uri}}}});
    s.Request(5, "textDocument/hover", At(1));
    s.Request(6, "textDocument/hover", At(2));
    s.Request(7, "shutdown");
    s.Notify("exit");
    s.Run();
    EXPECT_EQ(s.Status, 0) << s.Log;

    const TJson init = s.Answer(1)["result"]["capabilities"];
    EXPECT_EQ(init["textDocumentSync"]["change"], 1);
    EXPECT_TRUE(init["workspaceSymbolProvider"]);

    // The workspace folder became a search path, its markers symbols.
    Home.Open();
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
    EXPECT_EQ(result(onMarker[0]), "unsaved;\nbegin\n{<-M-><-C-></-C-><-T->Pascal\\</-T-><-H-></-H-></-M->}\n" + kLoop +
                                       "\nx;\n" + kFav + "\nend.\n");
    EXPECT_EQ(result(onMarker[1]), "unsaved;\nbegin\nx;\n" + kFav + "\nend.\n");
    EXPECT_THAT(result(onMarker[2]), HasSubstr("<-C->-Loop</-C->"));
    EXPECT_EQ(result(onMarker[3]), "{<-R->True</-R->}\n" + buffer);
    EXPECT_THAT(Titles(s.Answer(3)["result"]), ::testing::ElementsAre("Add marker above", "Mark file as read"));
    EXPECT_THAT(Titles(s.Answer(4)["result"]), ::testing::ElementsAre("Mark file as read"));
    // The file on disk stays as it was.
    EXPECT_EQ(ReadBytes(File), Text);
}

TEST_F(LspServer, MarkerLinesOutOfFormGetDiagnosticsAndTheirFix) {
    const std::string loose = "{<-M-><-T->Flow</-T-><-C->Loose</-C-></-M->}";
    const std::string unsafe = "{<-M-><-C->a}b</-C-><-T->Flow\\</-T-><-H-></-H-></-M->}";
    const std::string buffer = "begin\n" + loose + "\n" + unsafe + "\n";
    LspSession s;
    Open(s, buffer);
    s.Request(2, "textDocument/codeAction", Range(1));
    s.Run();
    const std::vector<TJson> published = s.Sent("textDocument/publishDiagnostics");
    ASSERT_EQ(published.size(), 1u);
    const TJson diagnostics = published[0]["params"]["diagnostics"];
    ASSERT_EQ(diagnostics.size(), 2u);
    EXPECT_EQ(diagnostics[0]["range"]["start"]["line"], 1);
    EXPECT_EQ(diagnostics[0]["severity"], 4);
    EXPECT_EQ(diagnostics[1]["range"]["start"]["line"], 2);
    EXPECT_EQ(diagnostics[1]["severity"], 2);
    const TJson actions = s.Answer(2)["result"];
    ASSERT_EQ(actions[1]["title"], "Rewrite the marker line canonically");
    EXPECT_EQ(Applied(buffer, actions[1]["edit"], Uri),
              "begin\n{<-M-><-C->Loose</-C-><-T->Flow\\</-T-><-H-></-H-></-M->}\n" + unsafe + "\n");
}

TEST_F(LspServer, AFileOutsideEverySearchPathGetsNoMarkerAnswers) {
    TempDir other;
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
    EXPECT_THAT(Titles(s.Answer(4)["result"]), ::testing::ElementsAre("Add marker above"));
    EXPECT_EQ(s.Answer(5)["result"], TJson::array());
    EXPECT_TRUE(s.Answer(6)["result"].is_null());
}

TEST_F(LspServer, ProtocolErrorsAreAnsweredAndTheServerGoesOn) {
    LspSession s;
    s.Request(1, "workspace/symbol", {{"query", ""}});  // before initialize
    s.Request(2, "initialize", Initialize(false));
    s.Raw("{\"jsonrpc\": \"2.0\", \"id\": 3, \"method\": ");
    s.Raw("[1, 2]");
    s.Request(4, "textDocument/rename", {{"textDocument", {{"uri", Uri}}}});
    s.Request(5, "textDocument/hover", {{"textDocument", {{"uri", Uri}}}});  // no position
    s.Request(6, "workspace/symbol", {{"query", "loop"}});
    s.Notify("$/cancelRequest", {{"id", 6}});
    s.Request(7, "workspace/symbol", {{"query", "loop"}});
    s.Run();
    EXPECT_EQ(s.Status, 1);  // the input ended without shutdown and exit
    EXPECT_EQ(s.Answer(1)["error"]["code"], -32002);
    int parseErrors = 0, invalid = 0;
    for (const TJson& m : s.Output) {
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
    first.Request(1, "initialize", Initialize(true, {{"window", {{"workDoneProgress", true}}}}));
    first.Notify("initialized");
    first.Run();
    const std::vector<TJson> progress = first.Sent("$/progress");
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(first.Sent("window/workDoneProgress/create").size(), 1u);
    EXPECT_EQ(progress.front()["params"]["value"]["kind"], "begin");
    EXPECT_EQ(progress.back()["params"]["value"]["kind"], "end");

    // Written by the editor, then saved: the library follows.
    WriteBytes(File, "{<-M-><-C->Fresh</-C-><-T->New\\</-T-><-H-></-H-></-M->}\n" + Text);
    LspSession second;
    second.Request(1, "initialize", Initialize(false, {{"window", {{"workDoneProgress", true}}}}));
    second.Request(2, "workspace/symbol", {{"query", "fresh"}});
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
    std::string text;
    for (const char* title : {"a sortable", "Sort", "other"})
        text += std::string("{<-M-><-C->") + title + "</-C-><-T->Misc\\</-T-><-H-></-H-></-M->}\n";
    text += "{<-M-><-C->by type</-C-><-T->Sorting\\</-T-><-H-></-H-></-M->}\n";
    text += "{<-M-><-C->by hint</-C-><-T->Misc\\</-T-><-H->to sort</-H-></-M->}\n";
    WriteBytes(File, text);
    LspSession s;
    TJson init = Initialize();
    init["initializationOptions"]["maxSymbols"] = 3;
    s.Request(1, "initialize", init);
    s.Request(2, "workspace/symbol", {{"query", "sort"}});
    s.Run();
    std::vector<std::string> names;
    const TJson symbols = s.Answer(2)["result"];
    for (const TJson& symbol : symbols) names.push_back(symbol["name"]);
    EXPECT_THAT(names, ::testing::ElementsAre("Sort", "a sortable", "by type"));
}

}  // namespace
}  // namespace pinlore::test
