/*
 * Runs a language server over a pair of streams with two threads. The reading thread frames and
 * parses messages, records cancellations and the client's answers, and queues the rest. The
 * working thread in Run takes queued messages one at a time, sends them through Handle to Answer
 * or Notification, and answers through the writer both threads share. The queue, the
 * cancellations, the answers and the end of input are shared under one lock and one condition
 * variable. The library is imported and indexed by EnsureReady on the first message after
 * initialize, and while idle the working thread polls the library's data version to refresh the
 * index. Open documents are answered from the editor's text, so answers and diagnostics follow
 * unsaved edits.
 */
#include "cli/LspServer.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <limits>
#include <istream>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <stdexcept>
#include <thread>

#include "base/FileIO.h"
#include "base/StringOps.h"
#include "cli/CliLibrary.h"
#include "cli/LspMarkers.h"
#include "cli/LspMessages.h"
#include "cli/LspSymbolIndex.h"
#include "cli/LspText.h"
#include "import/DirectoryImport.h"
#include "library/UserReport.h"
#include "markers/FileTypes.h"
#include "service/LibraryChanges.h"
#include "service/LibraryStore.h"
#include "service/MarkerTextEdits.h"
#include "service/Progress.h"
#include "service/ReloadFiles.h"
#include "service/SearchPaths.h"
#include "service/uPublicUnit.h"

#ifndef PINLORE_VERSION
// The server reports version "0" to the client when the build names no version.
#define PINLORE_VERSION "0"
#endif

namespace pinlore::cli {

namespace {

// These are the protocol's message types for window/showMessage and window/logMessage.
enum TMessageType : int { kErrorMessage = 1, kWarningMessage = 2, kInfoMessage = 3 };

// Caps the finds of workspace/symbol unless initializationOptions.maxSymbols gives another
// positive count.
constexpr std::size_t kDefaultMaxSymbols = 1000;
// Messages are checked against this depth before they are parsed.
constexpr int kMaxNesting = 64;
// How often an idle server looks whether the library changed.
constexpr auto kLibraryLook = std::chrono::milliseconds(250);

// Whether a folder is the root of a version-controlled tree.
bool IsRepositoryRoot(const std::string& folder) {
    // The error_code overload makes an unreadable folder count as no repository instead of
    // throwing.
    std::error_code error;
    for (const char* mark : {"/.git", "/.hg", "/.svn"})
        if (std::filesystem::exists(std::filesystem::path(folder + mark), error)) return true;
    return false;
}

class TLspServer;

// What the core tells the user goes to the client's log.
class TClientReport final : public TUserReport {
public:
    // Installs itself as the core's user report for its lifetime and puts the previous one back
    // when destroyed, so Run keeps one for the whole session.
    explicit TClientReport(TLspServer& server) : Server_(server) { Previous_ = SetUserReport(this); }
    ~TClientReport() override { SetUserReport(Previous_); }
    void ShowError(const std::string& text) override;

private:
    TLspServer& Server_;
    TUserReport* Previous_;
};

// The progress of an import as $/progress reports, a few a second.
class TClientProgress final : public TProgressSink {
public:
    // Installs itself as the progress sink for its lifetime. ImportFolder keeps it in an optional
    // scoped to one import.
    TClientProgress(TLspServer& server, TJson token) : Server_(server), Token_(std::move(token)) {
        Previous_ = SetProgressSink(this);
    }
    ~TClientProgress() override { SetProgressSink(Previous_); }
    void Begin(const std::string& title) override { Text(title); }
    void Text(const std::string& title) override;
    // Only records the position. No notification is sent for steps.
    void Step(int position) override { Position_ = position; }
    int Position() const override { return Position_; }
    void End() override {}

private:
    TLspServer& Server_;
    TJson Token_;
    TProgressSink* Previous_;
    int Position_ = 0;
    // Guards Last_, the time the last report was sent.
    std::mutex Lock_;
    // Starts at the clock's epoch, so the first Text after creation is always sent.
    std::chrono::steady_clock::time_point Last_{};
};

class TLspServer {
public:
    TLspServer(std::istream& in, std::ostream& out, std::ostream& log, const TLspServerOptions& options)
        : In_(in), Writer_(out), Log_(log), Options_(options) {}

    int Run();

    // Both threads call this: the reading thread uses it to report oversized messages.
    void Notify(const std::string& method, TJson params) {
        Writer_.Write(JsonText({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}));
    }
    void LogMessage(int type, const std::string& text) {
        Notify("window/logMessage", {{"type", type}, {"message", text}});
    }

private:
    // Path is empty when the URI names no local file. Text is the editor's copy and Version its
    // announced version.
    struct TDocument {
        std::string Path;
        TDocumentText Text;
        TJson Version;
    };
    enum class TImportChoice {
        Repositories,  // a workspace folder that is a version-control root
        Always,
        Never,
    };

    // --- the reading thread ---
    void ReadInput();
    // Goes to the log stream only, never to the client, under its own lock.
    void LogLine(const std::string& text) {
        std::lock_guard<std::mutex> hold(LogLock_);
        Log_ << "pinlore-cli: lsp: " << text << '\n';
        Log_.flush();
    }
    // A null id is used when the offending message's id cannot be known.
    void WriteError(const TJson& id, int code, const std::string& message) {
        Writer_.Write(JsonText({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}}));
    }

    // --- the working thread ---
    void Handle(const TJson& message);
    TJson Answer(const std::string& method, const TJson& params);
    TJson CodeActions(const TJson& params);
    void Notification(const std::string& method, const TJson& params);
    void ChangeDocument(const TJson& params);
    void ChangeWorkspaceFolders(const TJson& params);
    void Respond(const TJson& id, TJson result) {
        Writer_.Write(JsonText({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}));
    }
    // The result given as JSON text.
    void RespondText(const TJson& id, const std::string& result) {
        // The result is spliced in unparsed, so it must already be one valid JSON value.
        Writer_.Write({"{\"jsonrpc\":\"2.0\",\"id\":" + JsonText(id) + ",\"result\":", result, "}"});
    }
    // A request to the client; waits a little for its answer (not at all once
    // the input has ended).
    void RequestClient(const std::string& method, TJson params);
    bool TakeCancelled(const TJson& id);
    // Whether a change of the document waits behind the request at hand: an
    // edit computed now would apply to a text the editor no longer holds.
    bool ChangePending(const std::string& uri);

    TJson Initialize(const TJson& params);
    void EnsureReady();
    void ImportFolder(const std::string& folder);
    void RegisterWatchers();
    void ReloadChanged(const std::vector<std::string>& paths);
    // Takes in what other programs changed in the library since the last look.
    void FollowLibrary();
    std::string SearchPathOf(const std::string& path) const;
    TLspFile FileOf(const TJson& textDocument);
    void PublishDiagnostics(const std::string& uri);

    std::istream& In_;
    TLspWriter Writer_;
    std::ostream& Log_;
    std::mutex LogLock_;
    TLspServerOptions Options_;

    // Shared by the two threads.
    std::mutex Lock_;
    std::condition_variable Changed_;
    std::deque<TJson> Queue_;
    // Keyed by each id's dump, so the string "1" and the number 1 are different ids.
    std::set<std::string> Cancelled_;
    // Also keyed by dump. RequestClient waits for its id to appear here.
    std::set<std::string> Answered_;  // the client's answers to our requests
    bool InputEnded_ = false;
    // Set when a header could not be read; the reading thread stops after setting it.
    bool HeaderBroken_ = false;

    // The working thread's own.
    bool Initialized_ = false;
    // Set by EnsureReady. Only after that does the idle loop poll the library.
    bool Ready_ = false;
    bool ShutDown_ = false;
    TImportChoice Import_ = TImportChoice::Repositories;
    std::size_t MaxSymbols_ = kDefaultMaxSymbols;
    bool ProgressSupported_ = false;
    bool WatchRegistration_ = false;
    bool VersionedEdits_ = false;
    std::vector<std::string> WorkspaceFolders_;
    // Each entry has passed through CleanPath, so SearchPathOf compares cleaned paths.
    std::vector<std::string> SearchPaths_;  // clean
    std::map<std::string, TDocument> Documents_;
    TMarkerSymbolIndex Index_;
    // The library data version last taken in. FollowLibrary compares against it.
    std::int64_t DataVersion_ = 0;
    // Numbers both request ids and progress tokens.
    int RequestCount_ = 0;
};

void TClientReport::ShowError(const std::string& text) { Server_.LogMessage(kErrorMessage, text); }

void TClientProgress::Text(const std::string& title) {
    {
        std::lock_guard<std::mutex> hold(Lock_);
        const auto now = std::chrono::steady_clock::now();
        // At most one report per 200 ms. A title that comes sooner is dropped, not sent later.
        if (now - Last_ < std::chrono::milliseconds(200)) return;
        Last_ = now;
    }
    Server_.Notify("$/progress", {{"token", Token_}, {"value", {{"kind", "report"}, {"message", title}}}});
}

// Each frame returns a flag that is handed to the next read.
void TLspServer::ReadInput() {
    bool lengthNamed = false;
    for (;;) {
        TLspFrame frame = ReadLspFrame(In_, Options_.MessageLimit, lengthNamed);
        lengthNamed = frame.NextLengthNamed;
        if (frame.Kind == TLspFrame::End) break;
        // An oversized message is skipped with a message shown, and reading goes on. No error
        // answer is possible since its id was never read.
        if (frame.Kind == TLspFrame::TooLarge) {
            LogLine(frame.Error);
            Notify("window/showMessage", {{"type", kErrorMessage}, {"message", "Pinlore: " + frame.Error + "."}});
            continue;
        }
        if (frame.Kind == TLspFrame::BadHeader) {
            // Where the next message starts cannot be told: the server ends.
            LogLine("unreadable message header (" + frame.Error + "); the server ends");
            WriteError(nullptr, kParseError, "Unreadable header: " + frame.Error);
            std::lock_guard<std::mutex> hold(Lock_);
            HeaderBroken_ = true;
            break;
        }
        // No message needs deep nesting; refused before the parse (and
        // whatever recurses over the value later) meets it.
        if (!JsonDepthWithin(frame.Body, kMaxNesting)) {
            WriteError(nullptr, kInvalidRequest,
                       "The message nests arrays or objects deeper than " + std::to_string(kMaxNesting) + " levels.");
            continue;
        }
        // Parses without exceptions. Invalid text gives a discarded value.
        TJson message = TJson::parse(frame.Body, nullptr, false);
        // Frees the raw body while the parsed message lives on.
        frame.Body.clear();
        if (message.is_discarded()) {
            WriteError(nullptr, kParseError, "The message is no JSON text.");
            continue;
        }
        const TJson* method = Nested(message, {"method"});
        const TJson* id = Nested(message, {"id"});
        // A message with an id but no method is a response to one of our requests.
        if (!method && id) {
            // The client's answer to a request of ours.
            std::lock_guard<std::mutex> hold(Lock_);
            Answered_.insert(id->dump());
            Changed_.notify_all();
            continue;
        }
        if (!method || !method->is_string()) {
            WriteError(id ? *id : TJson(nullptr), kInvalidRequest, "The message is no request.");
            continue;
        }
        const std::string name = method->get<std::string>();
        // The lock is held for the rest of the iteration, covering both the cancellation set and
        // the queue.
        std::lock_guard<std::mutex> hold(Lock_);
        if (name == "$/cancelRequest") {
            // Handle consults the set before running a request, so only requests still queued can
            // be cancelled.
            if (const TJson* cancelled = Nested(message, {"params", "id"})) Cancelled_.insert(cancelled->dump());
            continue;
        }
        Queue_.push_back(std::move(message));
        Changed_.notify_all();
        // exit is queued so the working thread sees it, and the reading thread stops reading after
        // it.
        if (name == "exit") break;
    }
    // Lets a working thread that waits on the queue or on an answer see that no more input comes.
    std::lock_guard<std::mutex> hold(Lock_);
    InputEnded_ = true;
    Changed_.notify_all();
}

bool TLspServer::TakeCancelled(const TJson& id) {
    std::lock_guard<std::mutex> hold(Lock_);
    // Erasing means an id reused later is not cancelled again.
    return Cancelled_.erase(id.dump()) > 0;
}

bool TLspServer::ChangePending(const std::string& uri) {
    std::lock_guard<std::mutex> hold(Lock_);
    // Only messages already queued are seen. A change still unread by the reading thread is not.
    for (const TJson& message : Queue_) {
        const TJson* method = Nested(message, {"method"});
        const TJson* changed = Nested(message, {"params", "textDocument", "uri"});
        if (method && *method == "textDocument/didChange" && changed && *changed == uri) return true;
    }
    return false;
}

void TLspServer::RequestClient(const std::string& method, TJson params) {
    // Ids run "pinlore-1", "pinlore-2" and so on. They are strings, so they never collide with
    // numeric ids.
    const TJson id = "pinlore-" + std::to_string(++RequestCount_);
    Writer_.Write(JsonText({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}}));
    std::unique_lock<std::mutex> hold(Lock_);
    // Waits at most two seconds for the answer or for the end of input. What the client answered
    // is not examined.
    Changed_.wait_for(hold, std::chrono::seconds(2), [&] { return InputEnded_ || Answered_.count(id.dump()) > 0; });
    Answered_.erase(id.dump());
}

int TLspServer::Run() {
    // For the whole run, errors the core reports go to the client as window/logMessage.
    TClientReport report(*this);
    std::thread reader([this] { ReadInput(); });
    int status = 1;
    for (;;) {
        TJson message;
        {
            std::unique_lock<std::mutex> hold(Lock_);
            // With ReadAllFirst, nothing is handled until the input has ended, and then the whole
            // queue is worked off.
            const auto ready = [&] { return InputEnded_ || (!Queue_.empty() && !Options_.ReadAllFirst); };
            // While idle, the library is looked at now and then.
            while (!ready()) {
                // Before the library is loaded, or when reading everything first, the thread waits
                // without polling.
                if (!Ready_ || Options_.ReadAllFirst) {
                    Changed_.wait(hold, ready);
                } else if (!Changed_.wait_for(hold, kLibraryLook, ready)) {
                    hold.unlock();
                    FollowLibrary();
                    hold.lock();
                }
            }
            // The queue is empty here only when the input has ended, which ends the loop.
            if (Queue_.empty()) break;
            message = std::move(Queue_.front());
            Queue_.pop_front();
        }
        // exit ends with status 0 only if shutdown was handled before it.
        if (message["method"] == "exit") {
            status = ShutDown_ ? 0 : 1;
            break;
        }
        // Takes in other programs' library changes before each message, so answers see them.
        if (Ready_) FollowLibrary();
        Handle(message);
        // The input ended after a shutdown: the client left as it should.
        status = ShutDown_ ? 0 : 1;
    }
    // The reader has stopped by now: on exit, on the end of input or on a broken header.
    reader.join();
    return status;
}

void TLspServer::Handle(const TJson& message) {
    // The reading thread queued only messages whose method is a string.
    const std::string method = message["method"];
    const TJson* given = Nested(message, {"params"});
    // Absent params are handled as an empty object.
    const TJson params = given ? *given : TJson::object();
    const TJson* id = Nested(message, {"id"});
    if (!id) {
        if (!Initialized_) return;  // notifications before initialize are dropped
        try {
            Notification(method, params);
        } catch (const std::exception& e) {
            LogMessage(kErrorMessage, method + ": " + e.what());
        }
        return;
    }
    // An id of another kind gets an error with a null id, since it cannot be echoed.
    if (!id->is_string() && !id->is_number_integer()) {
        WriteError(nullptr, kInvalidRequest, "A request's id is a number or a string.");
        return;
    }
    // A request cancelled while it was still queued is answered with kRequestCancelled and never
    // run.
    if (TakeCancelled(*id)) {
        WriteError(*id, kRequestCancelled, "The request was cancelled.");
        return;
    }
    if (!Initialized_ && method != "initialize") {
        WriteError(*id, kServerNotInitialized, "The server has not been initialized.");
        return;
    }
    if (ShutDown_) {
        WriteError(*id, kInvalidRequest, "The server is shutting down.");
        return;
    }
    try {
        if (method == "textDocument/documentSymbol") {
            // An outline may hold a great many markers: written as text.
            EnsureReady();
            RespondText(*id, DocumentSymbolsText(FileOf(Member(params, "textDocument"))));
        } else {
            Respond(*id, Answer(method, params));
        }
    } catch (const ELspError& e) {
        WriteError(*id, e.Code, e.what());
    } catch (const TJson::exception& e) {
        WriteError(*id, kInvalidParams, std::string("Invalid parameters: ") + e.what());
    } catch (const std::exception& e) {
        WriteError(*id, kInternalError, e.what());
    }
}

TJson TLspServer::Answer(const std::string& method, const TJson& params) {
    // initialize is answered before EnsureReady, so its options and folders are known when the
    // import runs.
    if (method == "initialize") return Initialize(params);
    EnsureReady();
    // After this, every request is refused in Handle, and exit then ends with status 0.
    if (method == "shutdown") {
        ShutDown_ = true;
        return nullptr;
    }
    if (method == "workspace/symbol") return WorkspaceSymbols(Index_.Find(StringMember(params, "query"), MaxSymbols_));
    if (method == "textDocument/hover") {
        const TPosition at = PositionMember(params, "position");
        return MarkerHover(FileOf(Member(params, "textDocument")), LineOf(at));
    }
    if (method == "textDocument/codeAction") return CodeActions(params);
    if (method == "textDocument/completion") {
        const TPosition at = PositionMember(params, "position");
        const TLspFile file = FileOf(Member(params, "textDocument"));
        const TTextLines lines(file.Text);
        const int line = LineOf(at);
        // Converts the client's character count into a byte offset in that line, under the
        // negotiated encoding. A line past the text gives offset 0.
        const std::size_t byte =
            line < lines.Count() ? BytesOfCharacters(lines.Line(line), at.Character) : std::size_t(0);
        return MarkerCompletions(file, line, byte, Index_.TypePaths());
    }
    if (method == "textDocument/references") {
        const TPosition at = PositionMember(params, "position");
        const TLspFile file = FileOf(Member(params, "textDocument"));
        TJson locations = TJson::array();
        // Files outside the library's search paths have no references.
        if (!file.InLibrary) return locations;
        const auto values = MarkerValuesAt(file.Path, file.Text, LineOf(at));
        if (!values) return locations;
        for (const TSymbolHit& hit : Index_.OfType(values->TypePath)) {
            const TJson start = {{"line", hit.Line - 1}, {"character", 0}};
            locations.push_back({{"uri", UriOfPath(hit.File)}, {"range", {{"start", start}, {"end", start}}}});
        }
        return locations;
    }
    if (method == "textDocument/semanticTokens/full")
        return MarkerSemanticTokens(FileOf(Member(params, "textDocument")));
    // An unknown method becomes a kMethodNotFound error through Handle's catch.
    throw ELspError(kMethodNotFound, "Unknown method: " + method);
}

TJson TLspServer::CodeActions(const TJson& params) {
    const TJson& range = Member(params, "range");
    const TPosition start = PositionMember(range, "start");
    // The end is read only so that a malformed range is refused. The actions depend on the start
    // line alone.
    PositionMember(range, "end");
    const TLspFile file = FileOf(Member(params, "textDocument"));
    // Nothing for a folder, nor for a text about to change.
    if (file.Path.empty() || ChangePending(file.Uri)) return TJson::array();
    TJson actions = MarkerCodeActions(file, LineOf(start));
    // Kinds match exactly or as a dotted prefix: "refactor" keeps "refactor.rewrite" but not
    // "refactoring".
    const TJson* only = Nested(params, {"context", "only"});
    if (!only || !only->is_array()) return actions;
    TJson kept = TJson::array();
    for (const TJson& action : actions) {
        const std::string kind = action["kind"];
        for (const TJson& wanted : *only)
            if (wanted.is_string() && (kind == wanted || kind.starts_with(wanted.get<std::string>() + "."))) {
                kept.push_back(action);
                break;
            }
    }
    return kept;
}

TJson TLspServer::Initialize(const TJson& params) {
    // A second initialize is refused and leaves the first session as it was.
    if (Initialized_) throw ELspError(kInvalidRequest, "The server is initialized already.");
    if (!params.is_object()) throw ELspError(kInvalidParams, "The parameters of initialize are no object.");
    // true picks Always and false picks Never. Without a boolean the Repositories default stays.
    if (const TJson* import = Nested(params, {"initializationOptions", "importWorkspace"});
        import && import->is_boolean())
        Import_ = import->get<bool>() ? TImportChoice::Always : TImportChoice::Never;
    // Only a positive whole number replaces the default. Zero, negatives and other kinds are
    // ignored.
    if (const TJson* most = Nested(params, {"initializationOptions", "maxSymbols"});
        most && most->is_number_integer() && most->get<long long>() > 0)
        MaxSymbols_ = static_cast<std::size_t>(most->get<long long>());
    const TJson* capabilities = Nested(params, {"capabilities"});
    const TJson none = TJson::object();
    // A client that sends no capabilities is treated as supporting none.
    if (!capabilities) capabilities = &none;
    ProgressSupported_ = NestedTrue(*capabilities, {"window", "workDoneProgress"});
    WatchRegistration_ = NestedTrue(*capabilities, {"workspace", "didChangeWatchedFiles", "dynamicRegistration"});
    VersionedEdits_ = NestedTrue(*capabilities, {"workspace", "workspaceEdit", "documentChanges"});
    // Bytes when the client counts them: no recounting, and no doubt about
    // characters outside the Basic Multilingual Plane.
    SetPositionEncoding(TPositionEncoding::Utf16);
    // utf-8 is chosen whenever the client lists it, wherever it stands in the list.
    if (const TJson* encodings = Nested(*capabilities, {"general", "positionEncodings"});
        encodings && encodings->is_array())
        for (const TJson& encoding : *encodings)
            if (encoding == "utf-8") SetPositionEncoding(TPositionEncoding::Utf8);
    // Folders whose URI gives no local path are skipped.
    auto addFolder = [&](const TJson* uri) {
        if (!uri || !uri->is_string()) return;
        if (auto path = PathOfUri(uri->get<std::string>())) WorkspaceFolders_.push_back(*path);
    };
    // rootUri is read only when no workspaceFolders array was given.
    if (const TJson* folders = Nested(params, {"workspaceFolders"}); folders && folders->is_array()) {
        for (const TJson& folder : *folders) addFolder(Nested(folder, {"uri"}));
    } else {
        addFolder(Nested(params, {"rootUri"}));
    }
    // Set only after every check above has passed, so a refused initialize can be retried.
    Initialized_ = true;
    const bool utf8 = PositionEncoding() == TPositionEncoding::Utf8;
    // change 1 asks the client for whole-text changes, yet ChangeDocument also applies ranged
    // ones.
    return {{"capabilities",
             {{"positionEncoding", utf8 ? "utf-8" : "utf-16"},
              {"textDocumentSync", {{"openClose", true}, {"change", 1}, {"save", {{"includeText", false}}}}},
              {"workspaceSymbolProvider", true},
              {"documentSymbolProvider", true},
              {"hoverProvider", true},
              {"codeActionProvider", {{"codeActionKinds", {"quickfix", "refactor", "source"}}}},
              {"completionProvider", {{"triggerCharacters", {"\\", ">", "/", "{", "#"}}}},
              {"referencesProvider", true},
              {"semanticTokensProvider", {{"legend", SemanticTokensLegend()}, {"full", true}}},
              {"workspace", {{"workspaceFolders", {{"supported", true}, {"changeNotifications", true}}}}}}},
            {"serverInfo", {{"name", "pinlore-cli"}, {"version", PINLORE_VERSION}}}};
}

void TLspServer::EnsureReady() {
    // Ready_ is set before the work, so the import and index load are tried only once, even if one
    // of them throws.
    if (Ready_) return;
    Ready_ = true;
    // Search paths are read after the imports, so what the imports stored is included.
    for (const std::string& folder : WorkspaceFolders_) ImportFolder(folder);
    SearchPaths_.clear();
    for (const std::string& path : SearchPathNames()) SearchPaths_.push_back(CleanPath(path));
    // The version first: a change made while the index loads is taken again.
    DataVersion_ = LibraryDataVersion();
    Index_.Load();
    // Watchers are requested only from clients that allow dynamic registration.
    if (WatchRegistration_) RegisterWatchers();
}

void TLspServer::FollowLibrary() {
    try {
        const std::int64_t version = LibraryDataVersion();
        // When the version is unchanged, nothing is read.
        if (version == DataVersion_) return;
        SearchPaths_.clear();
        for (const std::string& path : SearchPathNames()) SearchPaths_.push_back(CleanPath(path));
        Index_.RefreshChangedFiles();
        // Taken as seen only once read: a library busy now is looked at again.
        DataVersion_ = version;
    } catch (const std::exception& e) {
        LogMessage(kWarningMessage, std::string("The library's changes could not be read: ") + e.what());
    }
}

// A folder that is, or lies under, a search path is already in the library and is not imported.
void TLspServer::ImportFolder(const std::string& folder) {
    if (Import_ == TImportChoice::Never || !DirectoryExists(folder)) return;
    for (const std::string& path : SearchPathNames()) {
        const std::string clean = CleanPath(path);
        if (folder == clean || IsPathUnder(folder, clean)) return;
    }
    if (Import_ == TImportChoice::Repositories && !IsRepositoryRoot(folder)) {
        // A folder an editor merely started in (the home folder, say) is not
        // scanned unasked.
        Notify("window/showMessage",
               {{"type", kInfoMessage},
                {"message", "Pinlore: " + folder +
                                " is no search path of the library and no version-control root, so it was not "
                                "imported. Add it with: pinlore-cli path add " +
                                folder + " (or set the option importWorkspace to true)."}});
        return;
    }
    TJson token = nullptr;
    if (ProgressSupported_) {
        // The token takes the number of the request about to be sent: with RequestCount_ at 3 it
        // is "pinlore-import-4", sent with id "pinlore-4".
        token = "pinlore-import-" + std::to_string(RequestCount_ + 1);
        // Asks the client to create the token before any progress is reported on it.
        RequestClient("window/workDoneProgress/create", {{"token", token}});
        Notify("$/progress", {{"token", token},
                              {"value", {{"kind", "begin"}, {"title", "Pinlore: importing"}, {"message", folder}}}});
    }
    std::string summary;
    try {
        // The sink is installed only during the import and removed at the end of the try block,
        // before the end report.
        std::optional<TClientProgress> progress;
        if (ProgressSupported_) progress.emplace(*this, token);
        int markers = 0, files = 0;
        ImportDirectory(folder, markers, files, ProgressSupported_);
        // The type table is rebuilt after the import adds its markers.
        LibraryFactory().RebuildTypeTable();
        summary = std::to_string(files) + " files, " + std::to_string(markers) + " markers";
        LogMessage(kInfoMessage, "Imported " + folder + ": " + summary + ".");
    } catch (const std::exception& e) {
        summary = e.what();
        LogMessage(kWarningMessage, folder + " was not imported: " + summary);
    }
    if (ProgressSupported_)
        Notify("$/progress", {{"token", token}, {"value", {{"kind", "end"}, {"message", summary}}}});
}

void TLspServer::RegisterWatchers() {
    TJson watchers = TJson::array();
    for (const std::string& mask : SplitString(AllFileTypesMask(Settings()), ';')) {
        const std::string pattern = Trim(mask);
        if (!pattern.empty()) watchers.push_back({{"globPattern", "**/" + pattern}});
    }
    // With no patterns, no registration is requested.
    if (watchers.empty()) return;
    RequestClient("client/registerCapability", {{"registrations",
                                                 {{{"id", "pinlore-watch"},
                                                   {"method", "workspace/didChangeWatchedFiles"},
                                                   {"registerOptions", {{"watchers", watchers}}}}}}});
}

std::string TLspServer::SearchPathOf(const std::string& path) const {
    // The longest containing search path wins: for /a/b/c with search paths /a and /a/b, it is
    // /a/b. Empty means the file is in no search path.
    std::string best;
    for (const std::string& folder : SearchPaths_)
        if (IsPathUnder(path, folder) && folder.size() > best.size()) best = folder;
    return best;
}

void TLspServer::ReloadChanged(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    // The files the editor holds open are read, never rewritten behind it;
    // their marker lines out of form get a diagnostic and a fix instead.
    std::set<std::string> open;
    for (const auto& [uri, document] : Documents_)
        if (!document.Path.empty()) open.insert(document.Path);
    const TReloadFilesResult result = ReloadFiles(paths, open);
    // When nothing was reloaded, neither the type table nor the index is touched.
    if (result.Empty()) return;
    LibraryFactory().RebuildTypeTable();
    std::vector<std::string> changed;
    for (const TFileChange& change : result.Changes) changed.push_back(change.Path);
    // Only the files that changed are refreshed in the index.
    Index_.Refresh(changed);
}

TLspFile TLspServer::FileOf(const TJson& textDocument) {
    TLspFile file;
    // A missing or non-string uri fails the request with kInvalidParams.
    file.Uri = StringMember(textDocument, "uri");
    file.VersionedEdits = VersionedEdits_;
    auto path = PathOfUri(file.Uri);
    // A folder has no text to answer about.
    if (!path || DirectoryExists(*path)) return file;
    file.Path = *path;
    file.InLibrary = !SearchPathOf(file.Path).empty();
    // The editor's open copy is preferred to the file on disk.
    if (auto open = Documents_.find(file.Uri); open != Documents_.end()) {
        file.Text = open->second.Text.Text();
        file.Version = open->second.Version;
    } else if (IsExistingFile(file.Path)) {
        try {
            file.Text = ReadFileBytes(file.Path);
        } catch (const EFileError& e) {
            LogMessage(kWarningMessage, e.what());
        }
    }
    return file;
}

void TLspServer::PublishDiagnostics(const std::string& uri) {
    // A document no longer open gets an empty list, which clears its diagnostics in the editor.
    auto open = Documents_.find(uri);
    if (open == Documents_.end()) {
        Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", TJson::array()}});
        return;
    }
    TLspFile file;
    file.Uri = uri;
    file.Path = open->second.Path;
    file.Text = open->second.Text.Text();
    file.InLibrary = !file.Path.empty() && !SearchPathOf(file.Path).empty();
    // Files outside the library get no diagnostics published at all.
    if (!file.InLibrary) return;
    TJson params = {{"uri", uri}, {"diagnostics", MarkerDiagnostics(file)}};
    // The version is sent only when the editor gave a whole number.
    if (open->second.Version.is_number_integer()) params["version"] = open->second.Version;
    Notify("textDocument/publishDiagnostics", params);
}

// Gives null when the version is absent or no whole number.
TJson VersionOf(const TJson& textDocument) {
    const TJson* version = Nested(textDocument, {"version"});
    return version && version->is_number_integer() ? *version : TJson(nullptr);
}

void TLspServer::ChangeDocument(const TJson& params) {
    const TJson& document = Member(params, "textDocument");
    const std::string uri = StringMember(document, "uri");
    // Every change read before the first is applied: a malformed one
    // leaves the text as it was.
    struct TChange {
        bool Whole = true;
        TPosition From, To;
        std::string Text;
    };
    std::vector<TChange> changes;
    // Every change is parsed before any is applied, so a malformed one throws with the text
    // untouched.
    for (const TJson& change : ArrayMember(params, "contentChanges")) {
        TChange& one = changes.emplace_back();
        one.Text = StringMember(change, "text");
        if (change.contains("range")) {
            const TJson& range = Member(change, "range");
            one.Whole = false;
            one.From = PositionMember(range, "start");
            one.To = PositionMember(range, "end");
        }
    }
    auto open = Documents_.find(uri);
    // A change to a document that was never opened is ignored once it has been checked.
    if (open == Documents_.end()) return;
    TDocumentText& text = open->second.Text;
    for (TChange& change : changes) {
        if (change.Whole) {
            // A change without a range replaces the whole text, and later changes apply to the new
            // text.
            text = TDocumentText(std::move(change.Text));
            continue;
        }
        const std::size_t from = text.Offset(change.From.Line, change.From.Character);
        const std::size_t to = text.Offset(change.To.Line, change.To.Character);
        // A range whose end lies before its start becomes an insertion at the start.
        text.Replace(from, std::max(from, to), change.Text);
    }
    // The version is taken only after every change has been applied.
    open->second.Version = VersionOf(document);
    PublishDiagnostics(uri);
}

void TLspServer::ChangeWorkspaceFolders(const TJson& params) {
    const TJson& event = Member(params, "event");
    std::vector<std::string> added, removed;
    // Removals are handled before additions, so a folder removed and added in one event is
    // imported again.
    for (const TJson& folder : ArrayMember(event, "removed"))
        if (auto path = PathOfUri(StringMember(folder, "uri"))) removed.push_back(*path);
    for (const TJson& folder : ArrayMember(event, "added"))
        if (auto path = PathOfUri(StringMember(folder, "uri"))) added.push_back(*path);
    for (const std::string& path : removed) std::erase(WorkspaceFolders_, path);
    bool imported = false;
    for (const std::string& path : added) {
        // A folder already in the workspace is neither added twice nor imported again.
        if (std::find(WorkspaceFolders_.begin(), WorkspaceFolders_.end(), path) != WorkspaceFolders_.end()) continue;
        WorkspaceFolders_.push_back(path);
        ImportFolder(path);
        imported = true;
    }
    // What the imports stored comes in as any other change to the library.
    if (imported) {
        // The search paths and the index are refreshed only when something was imported.
        SearchPaths_.clear();
        for (const std::string& path : SearchPathNames()) SearchPaths_.push_back(CleanPath(path));
        Index_.RefreshChangedFiles();
    }
}

void TLspServer::Notification(const std::string& method, const TJson& params) {
    // initialized only triggers the import and the index load.
    if (method == "initialized") {
        EnsureReady();
        return;
    }
    EnsureReady();
    if (method == "textDocument/didOpen") {
        const TJson& document = Member(params, "textDocument");
        const std::string uri = StringMember(document, "uri");
        std::string text = StringMember(document, "text");
        // A URI with no local path is stored with an empty path, and its diagnostics are then
        // skipped.
        Documents_[uri] = {PathOfUri(uri).value_or(""), TDocumentText(std::move(text)), VersionOf(document)};
        PublishDiagnostics(uri);
    } else if (method == "textDocument/didChange") {
        ChangeDocument(params);
    } else if (method == "textDocument/didClose") {
        const std::string uri = StringMember(Member(params, "textDocument"), "uri");
        // Diagnostics are cleared only for a document that was open.
        const bool had = Documents_.erase(uri) > 0;
        if (had) PublishDiagnostics(uri);
    } else if (method == "textDocument/didSave") {
        // A saved file is read into the library again, or kept from being rewritten when it is
        // open (see ReloadChanged).
        if (auto path = PathOfUri(StringMember(Member(params, "textDocument"), "uri"))) ReloadChanged({*path});
    } else if (method == "workspace/didChangeWatchedFiles") {
        std::vector<std::string> paths;
        for (const TJson& change : ArrayMember(params, "changes"))
            if (auto path = PathOfUri(StringMember(change, "uri"))) paths.push_back(*path);
        ReloadChanged(paths);
    } else if (method == "workspace/didChangeWorkspaceFolders") {
        ChangeWorkspaceFolders(params);
    }
    // Other notifications ($/setTrace, configuration changes...) need nothing.
}

}  // namespace

// The command module is created before any stream is touched. If that fails, the error is logged
// and 1 is returned.
int RunLspServer(std::istream& in, std::ostream& out, std::ostream& log, const TLspServerOptions& options) {
    std::unique_ptr<TCommandModule> module;
    try {
        module = std::make_unique<TCommandModule>();
    } catch (const std::exception& e) {
        log << "pinlore-cli: lsp: " << e.what() << '\n';
        return 1;
    }
    // A stream tied to the output flushes it before each of its own reads or
    // writes: from the reading thread (a read, a line logged), that flush
    // would write outside the writer's lock, in the middle of an answer. The
    // writer alone flushes the output.
    std::ostream* const inTied = in.tie(nullptr);
    std::ostream* const logTied = log.tie(nullptr);
    // The encoding starts as UTF-16 for each run and is set back afterwards, since Initialize may
    // switch it to UTF-8.
    SetPositionEncoding(TPositionEncoding::Utf16);
    TLspServer server(in, out, log, options);
    const int status = server.Run();
    SetPositionEncoding(TPositionEncoding::Utf16);
    // The streams' former ties are put back once the server is done.
    log.tie(logTied);
    in.tie(inTied);
    return status;
}

}  // namespace pinlore::cli
