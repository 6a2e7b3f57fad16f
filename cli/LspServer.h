#pragma once
// pinlore-cli lsp: a language server (protocol 3.17) over a pair of streams,
// on the library of the program folder. One thread reads the messages (and
// takes cancellations and the client's answers at once); the calling thread
// works through the rest in order, and is the only one to use the library.
#include <cstddef>
#include <iosfwd>

#include "cli/LspTransport.h"

namespace pinlore::cli {

struct TLspServerOptions {
    // Answer nothing before the input has ended: every message, each
    // cancellation included, is read before the first is handled.
    bool ReadAllFirst = false;
    std::size_t MessageLimit = kLspMessageLimit;
};

// Serves until the exit notification or the end of the input. The status:
// 0 when a shutdown request came first, else 1. log receives what cannot go
// to the client (a broken header, a library that cannot be opened).
int RunLspServer(std::istream& in, std::ostream& out, std::ostream& log, const TLspServerOptions& options = {});

}  // namespace pinlore::cli
