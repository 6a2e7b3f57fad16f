#pragma once
// Progress of long library work (reloads, rebuilds, emptying the library).
// The core reports through these routines; the desktop program installs a
// progress window behind them, the command-line companion a progress line on
// a terminal. Without an installed sink they do nothing.
#include <string>

namespace pinlore {

class TProgressSink {
public:
    virtual ~TProgressSink() = default;
    virtual void Begin(const std::string& title) = 0;
    virtual void Text(const std::string& title) = 0;
    virtual void Step(int position) = 0;
    virtual int Position() const = 0;
    virtual void End() = 0;
};

// Installs a sink (nullptr: none) and returns the previous one.
TProgressSink* SetProgressSink(TProgressSink* sink);

void ProgressBegin(const std::string& title);
void ProgressText(const std::string& title);
void ProgressStep(int position);
int ProgressPosition();
void ProgressEnd();

// Pairs ProgressBegin with ProgressEnd, so that the end runs however the work
// between them ends (an error included).
class TProgressScope {
public:
    explicit TProgressScope(const std::string& title) { ProgressBegin(title); }
    ~TProgressScope() { ProgressEnd(); }
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;
};

}  // namespace pinlore
