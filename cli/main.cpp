// pinlore-cli: the markers of the library in a terminal.
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <iostream>

#include "cli/CliApp.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // A file size limit (ulimit -f) makes a write that passes it fail with
    // EFBIG, which is told and changes nothing, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    pinlore::cli::TCliOptions options;
    options.ShowProgress = ::isatty(STDERR_FILENO) == 1;
    winsize size{};
    if (options.ShowProgress && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        options.Columns = size.ws_col;
    std::vector<std::string> args(argv + 1, argv + argc);
    int status = pinlore::cli::RunCli(args, std::cout, std::cerr, options);
    std::cout.flush();
    return status;
}
