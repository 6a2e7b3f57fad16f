/*
 * Keeps one process-wide reporter pointer that starts at a built-in standard-error reporter.
 * UserReport dereferences it, and SetUserReport swaps it, falling back to the built-in reporter on
 * null.
 */
#include "library/UserReport.h"

#include <cstdio>

namespace pinlore {
namespace {

class TStdErrReport final : public TUserReport {
public:
    void ShowError(const std::string& text) override {
        // Written by size rather than as a C string, so text with embedded NUL bytes still comes
        // out whole.
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
    }
};

TStdErrReport gStdErrReport;
TUserReport* gReport = &gStdErrReport;

}  // namespace

TUserReport& UserReport() { return *gReport; }

TUserReport* SetUserReport(TUserReport* report) {
    TUserReport* previous = gReport;
    gReport = report ? report : &gStdErrReport;
    return previous;
}

}  // namespace pinlore
