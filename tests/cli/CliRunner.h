#pragma once
// Runs the built pinlore-cli as a user would, with its own program folder,
// and keeps what it printed.
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace pinlore::test {

struct TRun {
    int Status;
    std::string Out;
    std::string Err;
};

// A shell word holding the text as it is.
inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// pinlore-cli with the arguments, its program folder home; its output goes
// through files in io, its standard input is empty.
inline TRun RunCli(const TempDir& home, const TempDir& io, const std::vector<std::string>& args) {
    std::string cmd = "PINLORE_HOME=" + Quote(home.Path().string()) + " " + Quote(PINLORE_CLI_PATH);
    for (const auto& a : args) cmd += " " + Quote(a);
    cmd += " >" + Quote(io.File("out")) + " 2>" + Quote(io.File("err")) + " </dev/null";
    int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadBytes(io.File("out")), ReadBytes(io.File("err"))};
}

}  // namespace pinlore::test
