#include "cli/CliWatch.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CliLibrary.h"
#include "import/DirectoryImport.h"
#include "library/DataObjSource.h"
#include "library/UserReport.h"
#include "service/LibraryQueries.h"
#include "service/LibraryWatch.h"
#include "service/MarkerExport.h"
#include "service/SearchPaths.h"
#include "service/uPublicUnit.h"

namespace pinlore::cli {

namespace {

// SIGINT and SIGTERM, read from a descriptor while the command runs; the
// signal mask is put back at the end.
class TStopSignals {
public:
    TStopSignals() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &set, &Previous_);
        Fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    }
    ~TStopSignals() {
        // A signal taken is used up; one left pending would end the
        // program once unblocked.
        signalfd_siginfo info;
        while (Fd_ >= 0 && ::read(Fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {}
        if (Fd_ >= 0) ::close(Fd_);
        ::sigprocmask(SIG_SETMASK, &Previous_, nullptr);
    }
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;
    int Fd() const { return Fd_; }

private:
    int Fd_ = -1;
    sigset_t Previous_;
};

// What the reloads report (a file that cannot be read, a failed rewrite)
// goes to standard error and does not end the watch.
class TWatchReport final : public TUserReport {
public:
    explicit TWatchReport(std::ostream& err) : Err_(err) { Previous_ = SetUserReport(this); }
    ~TWatchReport() override { SetUserReport(Previous_); }
    void ShowError(const std::string& text) override { Err_ << "pinlore-cli: " << text << std::endl; }

private:
    std::ostream& Err_;
    TUserReport* Previous_;
};

bool InsideAny(const std::string& path, const std::vector<std::string>& dirs) {
    for (const auto& d : dirs) {
        const std::string dir = AbsolutePath(d);
        if (path == dir || (path.compare(0, dir.size(), dir) == 0 && path.size() > dir.size() &&
                            (path[dir.size()] == '/' || dir == "/")))
            return true;
    }
    return false;
}

}  // namespace

int RunWatch(const TCommandLine& line, const TCommandIo& io) {
    // Before any thread starts, so that every thread leaves the signals to
    // the descriptor.
    TStopSignals signals;
    TCommandModule module;
    const bool json = line.Has("--json");
    const std::vector<std::string> searchPaths = SearchPathNames();
    std::vector<std::string> roots;
    for (const auto& given : line.Operands) {
        const std::string path = AbsolutePath(given);
        if (!DirectoryExists(path)) {
            io.Err << "pinlore-cli: " << given << ": Directory not exist!\n";
            return kExitError;
        }
        if (!InsideAny(path, searchPaths)) {
            io.Err << "pinlore-cli: " << given
                   << " is not in a search path: its files would not be in the library (import it first).\n";
            return kExitError;
        }
        roots.push_back(path);
    }

    TWatchReport report(io.Err);
    TLibraryWatch watch;
    if (roots.empty())
        watch.WatchLibrary();
    else
        watch.Watch(roots);
    io.Err << "Watching " << watch.WatchCount() << (watch.WatchCount() == 1 ? " folder" : " folders")
           << "; Ctrl+C ends.\n";
    io.Err.flush();
    // A consumer of the JSON lines learns when the watch has told everything
    // it gathered so far: at the start, and after each batch.
    auto ready = [&] {
        if (json) io.Out << "{\"event\":\"ready\"}\n";
        io.Out.flush();
    };
    ready();

    // Once nobody reads the output any more, the watch ends: a write then
    // fails (EPIPE, not the signal), and a pipe or terminal whose reader went
    // is seen at once, without waiting for a change to tell.
    ::signal(SIGPIPE, SIG_IGN);
    const int outFd = &io.Out == &std::cout ? STDOUT_FILENO : -1;
    for (;;) {
        if (!io.Out) return kExitError;
        pollfd fds[3] = {{watch.Fd(), POLLIN, 0}, {signals.Fd(), POLLIN, 0}, {outFd, 0, 0}};
        const int n = ::poll(fds, outFd >= 0 ? 3 : 2, watch.MillisecondsUntilDue());
        if (n < 0 && errno != EINTR) {
            io.Err << "pinlore-cli: watch: " << std::strerror(errno) << '\n';
            return kExitError;
        }
        if (fds[1].revents & POLLIN) break;
        if (fds[2].revents & (POLLERR | POLLHUP)) return kExitError;
        if (fds[0].revents & POLLIN) watch.ReadEvents();
        if (!watch.Due()) continue;
        const TWatchChanges changes = watch.Flush();
        for (const auto& message : changes.Messages) {
            if (json)
                io.Out << "{\"event\":\"notice\"," << JsonPathMembers("text", message) << "}\n";
            else
                io.Err << message << '\n';
        }
        try {
            const TReloadFilesResult result = ApplyWatchChanges(changes);
            for (const auto& change : result.Changes)
                io.Out << (json ? FileChangeJson(change) : FileChangeText(change)) << '\n';
            if (!result.Empty()) LibraryFactory().RebuildTypeTable();
        } catch (const EDatabaseError& e) {
            // A busy library: the same paths are tried again.
            io.Err << "pinlore-cli: " << e.what() << '\n';
            for (const auto& path : changes.Paths) watch.Gather(path);
        } catch (const std::exception& e) {
            io.Err << "pinlore-cli: " << e.what() << '\n';
        }
        if (!changes.Empty()) ready();
        io.Out.flush();
        io.Err.flush();
    }
    return kExitOk;
}

}  // namespace pinlore::cli
