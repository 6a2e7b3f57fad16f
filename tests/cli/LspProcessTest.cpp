// pinlore-cli lsp as an editor starts it: the built program, its standard
// input a stream of messages that may be broken, huge, or cut off.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CliRunner.h"
#include "support/TestSupport.h"

namespace pinlore::test {
namespace {

using ::testing::HasSubstr;
using TJson = nlohmann::json;

std::string Framed(const TJson& message) {
    const std::string body = message.dump();
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class LspProcess : public ::testing::Test {
protected:
    void SetUp() override {
        File = Src.File("a.pas");
        WriteBytes(File, "begin\n{<-M-><-C->Loop</-C-><-T->Flow\\</-T-><-H-></-H-></-M->}\nend.\n");
        ASSERT_EQ(RunCli(Home, Io, {"import", Src.Path().string()}).Status, 0);
    }
    // pinlore-cli lsp with input as its standard input (under the shell's
    // limits when given).
    TRun Serve(const std::string& input, const std::string& limits = "") {
        WriteBytes(Io.File("in"), input);
        const std::string cmd = limits + "PINLORE_HOME=" + Quote(Home.Path().string()) + " " + Quote(PINLORE_CLI_PATH) +
                                " lsp <" + Quote(Io.File("in")) + " >" + Quote(Io.File("out")) + " 2>" +
                                Quote(Io.File("err"));
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadBytes(Io.File("out")), ReadBytes(Io.File("err"))};
    }
    std::string Initialize() const {
        return Framed({{"jsonrpc", "2.0"},
                       {"id", 1},
                       {"method", "initialize"},
                       {"params", {{"capabilities", TJson::object()}, {"rootUri", nullptr}}}});
    }
    std::string Symbols(int id) const {
        return Framed(
            {{"jsonrpc", "2.0"}, {"id", id}, {"method", "workspace/symbol"}, {"params", {{"query", "loop"}}}});
    }
    // The library still holds the imported marker.
    void LibraryIntact() {
        const TRun listed = RunCli(Home, Io, {"markers"});
        EXPECT_EQ(listed.Out, File + ":2: Loop [Flow\\]\n") << listed.Err;
    }

    TempDir Home, Src, Io;
    std::string File;
};

TEST_F(LspProcess, AHugeMessageIsSkippedAndTheNextOneAnswered) {
    // 50 MB of a message: refused unread, and the server goes on.
    const std::size_t huge = 50u << 20;
    std::string input = Initialize() + "Content-Length: " + std::to_string(huge) + "\r\n\r\n";
    input.append(huge, ' ');
    input += Symbols(2) + Framed({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "shutdown"}}) +
             Framed({{"jsonrpc", "2.0"}, {"method", "exit"}});
    const TRun run = Serve(input);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_THAT(run.Out, HasSubstr("window/showMessage"));
    EXPECT_THAT(run.Out, HasSubstr("a message of 52428800 bytes"));
    EXPECT_THAT(run.Out, HasSubstr("\"name\":\"Loop\""));
    EXPECT_THAT(run.Err, HasSubstr("skipped"));
    LibraryIntact();
}

TEST_F(LspProcess, ABrokenHeaderEndsTheServerWithAClearError) {
    for (const std::string header : {"Content-Length: 12abc\r\n\r\n", "Content-Length: 99999999999999999999999\r\n\r\n",
                                     "Content-Type: text/plain\r\n\r\n{}"}) {
        const TRun run = Serve(Initialize() + header + Symbols(2));
        EXPECT_EQ(run.Status, 1) << header;
        EXPECT_THAT(run.Err, HasSubstr("unreadable message header")) << header;
        EXPECT_THAT(run.Out, HasSubstr("-32700")) << header;
        EXPECT_THAT(run.Out, ::testing::Not(HasSubstr("\"id\":2"))) << header;
    }
    LibraryIntact();
}

TEST_F(LspProcess, AClientThatDisappearsEndsTheServer) {
    // The input ends in the middle of a message, with no shutdown before.
    const std::string cut = Symbols(2);
    const TRun run = Serve(Initialize() + cut.substr(0, cut.size() / 2));
    EXPECT_EQ(run.Status, 1);
    EXPECT_THAT(run.Out, HasSubstr("\"id\":1"));

    // A message said to be 4 GB long, cut off: the server ends without ever
    // holding what the header promised (it could not, in 1 GB of memory;
    // a sanitizer's shadow memory needs more address space than that, so
    // under one the limit is left out).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const char* const memoryLimit = "";
#else
    const char* const memoryLimit = "ulimit -v 1000000; ";
#endif
    const TRun promised = Serve(Initialize() + "Content-Length: 4000000000\r\n\r\n{\"jsonrpc\"", memoryLimit);
    EXPECT_EQ(promised.Status, 1) << promised.Err;
    EXPECT_THAT(promised.Out, HasSubstr("\"id\":1"));
    LibraryIntact();
}

// The server as an editor keeps it: running, a pipe each way.
class LiveServer {
public:
    LiveServer(const TempDir& home) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
        Pid_ = ::fork();
        if (Pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            ::setenv("PINLORE_HOME", home.Path().c_str(), 1);
            ::execl(PINLORE_CLI_PATH, PINLORE_CLI_PATH, "lsp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        To_ = ::fdopen(in[1], "w");
        From_ = ::fdopen(out[0], "r");
    }
    ~LiveServer() {
        std::fclose(To_);
        std::fclose(From_);
        int status = 0;
        ::waitpid(Pid_, &status, 0);
    }
    void Send(const TJson& message) {
        const std::string framed = Framed(message);
        std::fwrite(framed.data(), 1, framed.size(), To_);
        std::fflush(To_);
    }
    // The answer to request id (what comes before it is passed over).
    TJson AnswerTo(int id) {
        for (;;) {
            std::string line;
            std::size_t length = 0;
            for (int c; (c = std::fgetc(From_)) != EOF;) {
                if (c != '\n') {
                    line += static_cast<char>(c);
                    continue;
                }
                if (line == "\r") break;
                if (line.starts_with("Content-Length: ")) length = std::stoul(line.substr(16));
                line.clear();
            }
            if (length == 0) return nullptr;
            std::string body(length, '\0');
            if (std::fread(body.data(), 1, length, From_) != length) return nullptr;
            TJson message = TJson::parse(body);
            if (!message.contains("method") && message.value("id", TJson()) == id) return message;
        }
    }

private:
    pid_t Pid_ = -1;
    FILE* To_ = nullptr;
    FILE* From_ = nullptr;
};

TEST_F(LspProcess, TheSymbolsFollowWhatOtherProgramsChangeInTheLibrary) {
    LiveServer server(Home);
    server.Send({{"jsonrpc", "2.0"},
                 {"id", 1},
                 {"method", "initialize"},
                 {"params", {{"capabilities", TJson::object()}, {"rootUri", nullptr}}}});
    auto titles = [&](int id, const std::string& query) {
        server.Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", "workspace/symbol"}, {"params", {{"query", query}}}});
        std::vector<std::string> found;
        const TJson symbols = server.AnswerTo(id)["result"];
        for (const TJson& symbol : symbols) found.push_back(symbol["name"]);
        return found;
    };
    EXPECT_THAT(titles(2, "loop"), ::testing::ElementsAre("Loop"));
    // Renamed by another program, then a file added to the library by one.
    ASSERT_EQ(RunCli(Home, Io, {"rename", File + ":2", "Renamed"}).Status, 0) << ReadBytes(Io.File("err"));
    EXPECT_THAT(titles(3, "loop"), ::testing::IsEmpty());
    EXPECT_THAT(titles(4, "renamed"), ::testing::ElementsAre("Renamed"));
    const std::string added = Src.File("b.pas");
    WriteBytes(added, "{<-M-><-C->Added</-C-><-T->Flow\\</-T-><-H-></-H-></-M->}\n");
    ASSERT_EQ(RunCli(Home, Io, {"reload"}).Status, 0) << ReadBytes(Io.File("err"));
    EXPECT_THAT(titles(5, "added"), ::testing::ElementsAre("Added"));
    server.Send({{"jsonrpc", "2.0"}, {"id", 6}, {"method", "shutdown"}});
    EXPECT_TRUE(server.AnswerTo(6)["result"].is_null());
    server.Send({{"jsonrpc", "2.0"}, {"method", "exit"}});
}

}  // namespace
}  // namespace pinlore::test
