// pinlore-cli watch on a generated tree (57,000 files by default;
// PINLORE_WATCH_BENCH_FILES sets the number), against the same changes made
// while nothing watches and followed by an incremental pinlore-cli reload:
//  - one file saved by another program: time until the watch prints it;
//  - a burst changing 5,000 files: time from the last write until the watch
//    printed them all, against the time of the incremental reload of the
//    same change; then whether the library equals a fresh scan;
//  - idle watching: CPU (share of one core over 10 s) and resident memory.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

fs::path gCli;
fs::path gHome;

std::string Marker(const std::string& title) {
    return "//<-M-><-C->" + title + "</-C-><-T->Bench\\Kind\\</-T-><-H-></-H-></-M->\n";
}

std::string FileName(const fs::path& src, int i) {
    return (src / ("d" + std::to_string(i / 500)) / ("e" + std::to_string(i / 50 % 10)) /
            ("f" + std::to_string(i) + ".c"))
        .string();
}

// As editors save: a new file renamed over the old one.
void Save(const std::string& path, const std::string& text) {
    const std::string temp = path + ".tmp~";
    {
        std::ofstream out(temp, std::ios::binary);
        out << text;
    }
    fs::rename(temp, path);
}

int RunCli(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::string cmd = "PINLORE_HOME='" + gHome.string() + "' '" + gCli.string() + "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += out ? " 2>/dev/null" : " >/dev/null 2>&1";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe) return -1;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        if (out) out->append(buffer, n);
    return ::pclose(pipe);
}

// pinlore-cli watch with its output on a pipe.
struct TWatch {
    pid_t Pid = -1;
    int Out = -1;
    std::string Pending;

    void Start() {
        int fds[2];
        if (::pipe(fds) != 0) std::exit(1);
        Pid = ::fork();
        if (Pid == 0) {
            ::setenv("PINLORE_HOME", gHome.c_str(), 1);
            ::dup2(fds[1], STDOUT_FILENO);
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
            ::close(fds[0]);
            ::execl(gCli.c_str(), gCli.c_str(), "watch", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        Out = fds[0];
    }
    // Lines printed, waiting up to the deadline for the first of them.
    std::vector<std::string> Lines(int timeoutMs) {
        std::vector<std::string> lines;
        pollfd p{Out, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) > 0) {
            char buffer[65536];
            const ssize_t n = ::read(Out, buffer, sizeof buffer);
            if (n > 0) Pending.append(buffer, static_cast<std::size_t>(n));
        }
        std::size_t nl;
        while ((nl = Pending.find('\n')) != std::string::npos) {
            lines.push_back(Pending.substr(0, nl));
            Pending.erase(0, nl + 1);
        }
        return lines;
    }
    void Stop() {
        ::kill(Pid, SIGTERM);
        ::waitpid(Pid, nullptr, 0);
        ::close(Out);
    }
    // utime + stime in seconds, and VmRSS in MB.
    double CpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(Pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string f;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> f; ++i) {
            if (i == 14) utime = std::stol(f);
            if (i == 15) stime = std::stol(f);
        }
        return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    double ResidentMb() const {
        std::ifstream in("/proc/" + std::to_string(Pid) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
        return 0;
    }
};

double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

}  // namespace

int main(int, char** argv) {
    gCli = fs::canonical("/proc/self/exe").parent_path().parent_path() / "app" / "pinlore-cli";
    if (!fs::exists(gCli)) gCli = fs::path(argv[0]).parent_path().parent_path() / "app" / "pinlore-cli";
    const char* env = std::getenv("PINLORE_WATCH_BENCH_FILES");
    const int files = env ? std::max(5000, std::atoi(env)) : 57000;
    const int burst = 5000;

    const fs::path root = fs::temp_directory_path() / ("pinlore-bench-watch-" + std::to_string(::getpid()));
    gHome = root / "home";
    const fs::path src = root / "src";
    fs::create_directories(gHome);
    std::ofstream(gHome / "pinlore.INI") << "[FileType]\nSlashes=*.c;*.h|//||True\n";
    for (int i = 0; i < files; ++i) {
        const std::string path = FileName(src, i);
        if (i % 50 == 0) fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "int x" << i << ";\n" << (i % 4 == 0 ? Marker("M" + std::to_string(i)) : "");
    }
    RunCli({"import", src.string()});
    std::printf("watch: a tree of %d files in %d folders\n", files, files / 50 + files / 500 + 1);

    // One file saved by another program.
    TWatch watch;
    watch.Start();
    std::this_thread::sleep_for(std::chrono::seconds(2));  // its watches are set
    std::vector<double> latencies;
    for (int round = 0; round < 5; ++round) {
        const std::string path = FileName(src, 17 + round * 1000);
        const auto t0 = Clock::now();
        Save(path, "int y;\n" + Marker("Saved" + std::to_string(round)));
        bool seen = false;
        while (!seen && Since(t0) < 10)
            for (const auto& line : watch.Lines(100)) seen = seen || line.find(path) != std::string::npos;
        latencies.push_back(Since(t0));
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("watch: one saved file shown after %.3f s (median of 5; goal < 0.5 s)\n", latencies[2]);

    // Idle.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double cpu0 = watch.CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double idleCpu = (watch.CpuSeconds() - cpu0) / 10.0 * 100.0;
    std::printf("watch: idle on %d files: %.2f%% of one core, %.1f MB resident (goals < 1%%, < 50 MB)\n", files,
                idleCpu, watch.ResidentMb());

    // A burst of 5,000 changed files, watched.
    auto change = [&](int offset, const std::string& tag) {
        for (int i = 0; i < burst; ++i) {
            const int f = (i * (files / burst) + offset) % files;
            std::ofstream(FileName(src, f)) << "int z;\n" << Marker(tag + std::to_string(f));
        }
    };
    change(1, "Burst");
    auto t0 = Clock::now();
    int told = 0;
    while (told < burst && Since(t0) < 120) told += static_cast<int>(watch.Lines(200).size());
    const double watched = Since(t0);
    watch.Stop();

    // The same change while nothing watches, then an incremental reload.
    change(2, "Again");
    t0 = Clock::now();
    RunCli({"reload"});
    const double reloaded = Since(t0);
    std::printf(
        "watch: %d files changed at once: in the library %.2f s after the last write (%d lines told); "
        "incremental pinlore-cli reload %.2f s; ratio %.2f (goal <= 2)\n",
        burst, watched, told, reloaded, watched / reloaded);

    // Equal to a fresh scan: what the watch left against a full reload.
    watch.Start();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    change(3, "Third");
    t0 = Clock::now();
    told = 0;
    while (told < burst && Since(t0) < 120) told += static_cast<int>(watch.Lines(200).size());
    watch.Stop();
    std::string before, after;
    RunCli({"export", "--format", "json"}, &before);
    RunCli({"reload", "--full"});
    RunCli({"export", "--format", "json"}, &after);
    std::printf("watch: library after the watched burst %s a fresh scan\n",
                before == after ? "equals" : "DIFFERS FROM");

    fs::remove_all(root);
    return 0;
}
