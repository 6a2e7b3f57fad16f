#include "cli/LspServer.h"

#include <chrono>
#include <condition_variable>
#include <deque>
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
#include "cli/LspSymbolIndex.h"
#include "cli/LspText.h"
#include "import/DirectoryImport.h"
#include "library/UserReport.h"
#include "markers/FileTypes.h"
#include "service/LibraryStore.h"
#include "service/Progress.h"
#include "service/ReloadFiles.h"
#include "service/SearchPaths.h"
#include "service/uPublicUnit.h"

#ifndef PINLORE_VERSION
#define PINLORE_VERSION "0"
#endif

namespace pinlore::cli {

namespace {

enum TErrorCode : int {
    kParseError = -32700,
    kInvalidRequest = -32600,
    kMethodNotFound = -32601,
    kInvalidParams = -32602,
    kInternalError = -32603,
    kServerNotInitialized = -32002,
    kRequestCancelled = -32800,
};
enum TMessageType : int { kErrorMessage = 1, kWarningMessage = 2, kInfoMessage = 3 };

constexpr std::size_t kDefaultMaxSymbols = 1000;

class ELspError : public std::runtime_error {
public:
    ELspError(int code, const std::string& message) : std::runtime_error(message), Code(code) {}
    int Code;
};

// Whether path is the folder or lies inside it.
bool IsUnder(const std::string& path, const std::string& folder) {
    if (folder == "/") return path.starts_with("/");
    return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

class TLspServer;

// What the core tells the user goes to the client's log.
class TClientReport final : public TUserReport {
public:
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
    TClientProgress(TLspServer& server, TJson token) : Server_(server), Token_(std::move(token)) {
        Previous_ = SetProgressSink(this);
    }
    ~TClientProgress() override { SetProgressSink(Previous_); }
    void Begin(const std::string& title) override { Text(title); }
    void Text(const std::string& title) override;
    void Step(int position) override { Position_ = position; }
    int Position() const override { return Position_; }
    void End() override {}

private:
    TLspServer& Server_;
    TJson Token_;
    TProgressSink* Previous_;
    int Position_ = 0;
    std::mutex Lock_;
    std::chrono::steady_clock::time_point Last_{};
};

class TLspServer {
public:
    TLspServer(std::istream& in, std::ostream& out, std::ostream& log, const TLspServerOptions& options)
        : In_(in), Writer_(out), Log_(log), Options_(options) {}

    int Run();

    void Notify(const std::string& method, TJson params) {
        Writer_.Write(JsonText({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}));
    }
    void LogMessage(int type, const std::string& text) {
        Notify("window/logMessage", {{"type", type}, {"message", text}});
    }

private:
    struct TDocument {
        std::string Path;
        std::string Text;
        TJson Version;
    };

    // --- the reading thread ---
    void ReadInput();
    void LogLine(const std::string& text) {
        std::lock_guard<std::mutex> hold(LogLock_);
        Log_ << "pinlore-cli: lsp: " << text << '\n';
        Log_.flush();
    }

    // --- the working thread ---
    void Handle(const TJson& message);
    TJson Answer(const std::string& method, const TJson& params);
    void Notification(const std::string& method, const TJson& params);
    void Respond(const TJson& id, TJson result) {
        Writer_.Write(JsonText({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}));
    }
    void RespondError(const TJson& id, int code, const std::string& message) {
        Writer_.Write(JsonText({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}}));
    }
    // A request to the client; waits a little for its answer (not at all once
    // the input has ended).
    void RequestClient(const std::string& method, TJson params);
    bool TakeCancelled(const TJson& id);

    TJson Initialize(const TJson& params);
    void EnsureReady();
    void ImportWorkspace();
    void RegisterWatchers();
    void ReloadChanged(const std::vector<std::string>& paths);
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
    std::set<std::string> Cancelled_;
    std::set<std::string> Answered_;  // the client's answers to our requests
    bool InputEnded_ = false;
    bool HeaderBroken_ = false;

    // The working thread's own.
    bool Initialized_ = false;
    bool Ready_ = false;
    bool ShutDown_ = false;
    bool ImportWorkspace_ = true;
    std::size_t MaxSymbols_ = kDefaultMaxSymbols;
    bool ProgressSupported_ = false;
    bool WatchRegistration_ = false;
    std::vector<std::string> WorkspaceFolders_;
    std::vector<std::string> SearchPaths_;
    std::map<std::string, TDocument> Documents_;
    TMarkerSymbolIndex Index_;
    int RequestCount_ = 0;
};

void TClientReport::ShowError(const std::string& text) { Server_.LogMessage(kErrorMessage, text); }

void TClientProgress::Text(const std::string& title) {
    {
        std::lock_guard<std::mutex> hold(Lock_);
        const auto now = std::chrono::steady_clock::now();
        if (now - Last_ < std::chrono::milliseconds(200)) return;
        Last_ = now;
    }
    Server_.Notify("$/progress", {{"token", Token_}, {"value", {{"kind", "report"}, {"message", title}}}});
}

void TLspServer::ReadInput() {
    for (;;) {
        TLspFrame frame = ReadLspFrame(In_, Options_.MessageLimit);
        if (frame.Kind == TLspFrame::End) break;
        if (frame.Kind == TLspFrame::TooLarge) {
            LogLine(frame.Error);
            Notify("window/showMessage", {{"type", kErrorMessage}, {"message", "Pinlore: " + frame.Error + "."}});
            continue;
        }
        if (frame.Kind == TLspFrame::BadHeader) {
            // Where the next message starts cannot be told: the server ends.
            LogLine("unreadable message header (" + frame.Error + "); the server ends");
            Writer_.Write(
                JsonText({{"jsonrpc", "2.0"},
                          {"id", nullptr},
                          {"error", {{"code", kParseError}, {"message", "Unreadable header: " + frame.Error}}}}));
            std::lock_guard<std::mutex> hold(Lock_);
            HeaderBroken_ = true;
            break;
        }
        TJson message = TJson::parse(frame.Body, nullptr, false);
        frame.Body.clear();
        if (message.is_discarded()) {
            Writer_.Write(JsonText({{"jsonrpc", "2.0"},
                                    {"id", nullptr},
                                    {"error", {{"code", kParseError}, {"message", "The message is no JSON text."}}}}));
            continue;
        }
        const bool named = message.is_object() && message.contains("method") && message["method"].is_string();
        if (message.is_object() && !message.contains("method") && message.contains("id")) {
            // The client's answer to a request of ours.
            std::lock_guard<std::mutex> hold(Lock_);
            Answered_.insert(message["id"].dump());
            Changed_.notify_all();
            continue;
        }
        if (!named) {
            const TJson id = message.is_object() && message.contains("id") ? message["id"] : TJson(nullptr);
            Writer_.Write(
                JsonText({{"jsonrpc", "2.0"},
                          {"id", id},
                          {"error", {{"code", kInvalidRequest}, {"message", "The message is no request."}}}}));
            continue;
        }
        const std::string method = message["method"];
        std::lock_guard<std::mutex> hold(Lock_);
        if (method == "$/cancelRequest") {
            if (message.contains("params") && message["params"].is_object() && message["params"].contains("id"))
                Cancelled_.insert(message["params"]["id"].dump());
            continue;
        }
        Queue_.push_back(std::move(message));
        Changed_.notify_all();
        if (method == "exit") break;
    }
    std::lock_guard<std::mutex> hold(Lock_);
    InputEnded_ = true;
    Changed_.notify_all();
}

bool TLspServer::TakeCancelled(const TJson& id) {
    std::lock_guard<std::mutex> hold(Lock_);
    return Cancelled_.erase(id.dump()) > 0;
}

void TLspServer::RequestClient(const std::string& method, TJson params) {
    const TJson id = "pinlore-" + std::to_string(++RequestCount_);
    Writer_.Write(JsonText({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}}));
    std::unique_lock<std::mutex> hold(Lock_);
    Changed_.wait_for(hold, std::chrono::seconds(2), [&] { return InputEnded_ || Answered_.count(id.dump()) > 0; });
    Answered_.erase(id.dump());
}

int TLspServer::Run() {
    TClientReport report(*this);
    std::thread reader([this] { ReadInput(); });
    int status = 1;
    for (;;) {
        TJson message;
        {
            std::unique_lock<std::mutex> hold(Lock_);
            Changed_.wait(hold, [&] { return InputEnded_ || (!Queue_.empty() && !Options_.ReadAllFirst); });
            if (Queue_.empty()) break;
            message = std::move(Queue_.front());
            Queue_.pop_front();
        }
        if (message["method"] == "exit") {
            status = ShutDown_ ? 0 : 1;
            break;
        }
        Handle(message);
        // The input ended after a shutdown: the client left as it should.
        status = ShutDown_ ? 0 : 1;
    }
    reader.join();
    return status;
}

void TLspServer::Handle(const TJson& message) {
    const std::string method = message["method"];
    const TJson params = message.contains("params") ? message["params"] : TJson::object();
    if (!message.contains("id")) {
        if (!Initialized_) return;  // notifications before initialize are dropped
        try {
            Notification(method, params);
        } catch (const std::exception& e) {
            LogMessage(kErrorMessage, method + ": " + e.what());
        }
        return;
    }
    const TJson& id = message["id"];
    if (!id.is_string() && !id.is_number_integer()) {
        RespondError(nullptr, kInvalidRequest, "A request's id is a number or a string.");
        return;
    }
    if (TakeCancelled(id)) {
        RespondError(id, kRequestCancelled, "The request was cancelled.");
        return;
    }
    if (!Initialized_ && method != "initialize") {
        RespondError(id, kServerNotInitialized, "The server has not been initialized.");
        return;
    }
    if (ShutDown_) {
        RespondError(id, kInvalidRequest, "The server is shutting down.");
        return;
    }
    try {
        Respond(id, Answer(method, params));
    } catch (const ELspError& e) {
        RespondError(id, e.Code, e.what());
    } catch (const TJson::exception& e) {
        RespondError(id, kInvalidParams, std::string("Invalid parameters: ") + e.what());
    } catch (const std::exception& e) {
        RespondError(id, kInternalError, e.what());
    }
}

TJson TLspServer::Answer(const std::string& method, const TJson& params) {
    if (method == "initialize") return Initialize(params);
    EnsureReady();
    if (method == "shutdown") {
        ShutDown_ = true;
        return nullptr;
    }
    if (method == "workspace/symbol")
        return WorkspaceSymbols(Index_.Find(params.at("query").get<std::string>(), MaxSymbols_));
    if (method == "textDocument/documentSymbol") return DocumentSymbols(FileOf(params.at("textDocument")));
    if (method == "textDocument/hover")
        return MarkerHover(FileOf(params.at("textDocument")), params.at("position").at("line").get<int>());
    if (method == "textDocument/codeAction") {
        TJson actions =
            MarkerCodeActions(FileOf(params.at("textDocument")), params.at("range").at("start").at("line").get<int>());
        const TJson* only = nullptr;
        if (params.contains("context") && params["context"].contains("only")) only = &params["context"]["only"];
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
    throw ELspError(kMethodNotFound, "Unknown method: " + method);
}

TJson TLspServer::Initialize(const TJson& params) {
    if (Initialized_) throw ELspError(kInvalidRequest, "The server is initialized already.");
    const TJson options = params.contains("initializationOptions") && params["initializationOptions"].is_object()
                              ? params["initializationOptions"]
                              : TJson::object();
    if (options.contains("importWorkspace") && options["importWorkspace"].is_boolean())
        ImportWorkspace_ = options["importWorkspace"].get<bool>();
    if (options.contains("maxSymbols") && options["maxSymbols"].is_number_integer() &&
        options["maxSymbols"].get<long long>() > 0)
        MaxSymbols_ = static_cast<std::size_t>(options["maxSymbols"].get<long long>());
    const TJson capabilities = params.value("capabilities", TJson::object());
    ProgressSupported_ = capabilities.contains("window") && capabilities["window"].value("workDoneProgress", false);
    WatchRegistration_ = capabilities.contains("workspace") &&
                         capabilities["workspace"].contains("didChangeWatchedFiles") &&
                         capabilities["workspace"]["didChangeWatchedFiles"].value("dynamicRegistration", false);
    auto addFolder = [&](const TJson& uri) {
        if (!uri.is_string()) return;
        if (auto path = PathOfUri(uri.get<std::string>())) WorkspaceFolders_.push_back(*path);
    };
    if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array()) {
        for (const TJson& folder : params["workspaceFolders"])
            if (folder.is_object() && folder.contains("uri")) addFolder(folder["uri"]);
    } else if (params.contains("rootUri")) {
        addFolder(params["rootUri"]);
    }
    Initialized_ = true;
    return {{"capabilities",
             {{"positionEncoding", "utf-16"},
              {"textDocumentSync", {{"openClose", true}, {"change", 1}, {"save", {{"includeText", false}}}}},
              {"workspaceSymbolProvider", true},
              {"documentSymbolProvider", true},
              {"hoverProvider", true},
              {"codeActionProvider", {{"codeActionKinds", {"quickfix", "refactor", "source"}}}}}},
            {"serverInfo", {{"name", "pinlore-cli"}, {"version", PINLORE_VERSION}}}};
}

void TLspServer::EnsureReady() {
    if (Ready_) return;
    Ready_ = true;
    ImportWorkspace();
    SearchPaths_ = SearchPathNames();
    Index_.Load();
    if (WatchRegistration_) RegisterWatchers();
}

void TLspServer::ImportWorkspace() {
    if (!ImportWorkspace_) return;
    for (const std::string& folder : WorkspaceFolders_) {
        const std::vector<std::string> paths = SearchPathNames();
        if (!DirectoryExists(folder)) continue;
        bool under = false;
        for (const std::string& path : paths) under = under || IsUnder(folder, path);
        if (under) continue;
        TJson token = nullptr;
        if (ProgressSupported_) {
            token = "pinlore-import-" + std::to_string(RequestCount_ + 1);
            RequestClient("window/workDoneProgress/create", {{"token", token}});
            Notify("$/progress",
                   {{"token", token},
                    {"value", {{"kind", "begin"}, {"title", "Pinlore: importing"}, {"message", folder}}}});
        }
        std::string summary;
        try {
            std::optional<TClientProgress> progress;
            if (ProgressSupported_) progress.emplace(*this, token);
            int markers = 0, files = 0;
            ImportDirectory(folder, markers, files, ProgressSupported_);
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
}

void TLspServer::RegisterWatchers() {
    TJson watchers = TJson::array();
    for (const std::string& mask : SplitString(AllFileTypesMask(Settings()), ';')) {
        const std::string pattern = Trim(mask);
        if (!pattern.empty()) watchers.push_back({{"globPattern", "**/" + pattern}});
    }
    if (watchers.empty()) return;
    RequestClient("client/registerCapability", {{"registrations",
                                                 {{{"id", "pinlore-watch"},
                                                   {"method", "workspace/didChangeWatchedFiles"},
                                                   {"registerOptions", {{"watchers", watchers}}}}}}});
}

std::string TLspServer::SearchPathOf(const std::string& path) const {
    std::string best;
    for (const std::string& folder : SearchPaths_)
        if (IsUnder(path, folder) && folder.size() > best.size()) best = folder;
    return best;
}

void TLspServer::ReloadChanged(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    const TReloadFilesResult result = ReloadFiles(paths);
    if (result.Empty()) return;
    LibraryFactory().RebuildTypeTable();
    std::vector<std::string> changed;
    for (const TFileChange& change : result.Changes) changed.push_back(change.Path);
    Index_.Refresh(changed);
}

TLspFile TLspServer::FileOf(const TJson& textDocument) {
    TLspFile file;
    file.Uri = textDocument.at("uri").get<std::string>();
    auto path = PathOfUri(file.Uri);
    if (!path) return file;
    file.Path = *path;
    file.InLibrary = !SearchPathOf(file.Path).empty();
    if (auto open = Documents_.find(file.Uri); open != Documents_.end()) {
        file.Text = open->second.Text;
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
    auto open = Documents_.find(uri);
    if (open == Documents_.end()) {
        Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", TJson::array()}});
        return;
    }
    TLspFile file;
    file.Uri = uri;
    file.Path = open->second.Path;
    file.Text = open->second.Text;
    file.InLibrary = !file.Path.empty() && !SearchPathOf(file.Path).empty();
    if (!file.InLibrary) return;
    TJson params = {{"uri", uri}, {"diagnostics", MarkerDiagnostics(file)}};
    if (open->second.Version.is_number_integer()) params["version"] = open->second.Version;
    Notify("textDocument/publishDiagnostics", params);
}

void TLspServer::Notification(const std::string& method, const TJson& params) {
    if (method == "initialized") {
        EnsureReady();
        return;
    }
    EnsureReady();
    if (method == "textDocument/didOpen") {
        const TJson& document = params.at("textDocument");
        const std::string uri = document.at("uri");
        Documents_[uri] = {PathOfUri(uri).value_or(""), document.at("text").get<std::string>(),
                           document.value("version", TJson(nullptr))};
        PublishDiagnostics(uri);
    } else if (method == "textDocument/didChange") {
        const std::string uri = params.at("textDocument").at("uri");
        auto open = Documents_.find(uri);
        if (open == Documents_.end()) return;
        for (const TJson& change : params.at("contentChanges")) {
            std::string& text = open->second.Text;
            if (change.contains("range")) {
                const TTextLines lines(text);
                const TJson& range = change["range"];
                const std::size_t from = lines.Offset(range["start"]["line"], range["start"]["character"]);
                const std::size_t to = lines.Offset(range["end"]["line"], range["end"]["character"]);
                text.replace(from, to > from ? to - from : 0, change.at("text").get<std::string>());
            } else {
                text = change.at("text").get<std::string>();
            }
        }
        open->second.Version = params["textDocument"].value("version", TJson(nullptr));
        PublishDiagnostics(uri);
    } else if (method == "textDocument/didClose") {
        const std::string uri = params.at("textDocument").at("uri");
        const bool had = Documents_.erase(uri) > 0;
        if (had) PublishDiagnostics(uri);
    } else if (method == "textDocument/didSave") {
        if (auto path = PathOfUri(params.at("textDocument").at("uri").get<std::string>())) ReloadChanged({*path});
    } else if (method == "workspace/didChangeWatchedFiles") {
        std::vector<std::string> paths;
        for (const TJson& change : params.at("changes"))
            if (auto path = PathOfUri(change.at("uri").get<std::string>())) paths.push_back(*path);
        ReloadChanged(paths);
    }
    // Other notifications ($/setTrace, configuration changes...) need nothing.
}

}  // namespace

int RunLspServer(std::istream& in, std::ostream& out, std::ostream& log, const TLspServerOptions& options) {
    std::unique_ptr<TCommandModule> module;
    try {
        module = std::make_unique<TCommandModule>();
    } catch (const std::exception& e) {
        log << "pinlore-cli: lsp: " << e.what() << '\n';
        return 1;
    }
    // A read of a stream tied to the output flushes the output first: from
    // the reading thread, that would race the answers being written.
    std::ostream* const tied = in.tie(nullptr);
    TLspServer server(in, out, log, options);
    const int status = server.Run();
    in.tie(tied);
    return status;
}

}  // namespace pinlore::cli
