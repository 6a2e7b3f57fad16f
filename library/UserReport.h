#pragma once
// How the core reaches the user. The core never shows anything itself: the
// desktop program installs a reporter that opens a message box, the
// command-line companion one that writes to standard error, tests one that
// records what was said.
#include <string>

namespace pinlore {

class TUserReport {
public:
    virtual ~TUserReport() = default;
    // An error the user must see (a failed statement, a file that cannot be
    // written). The text is complete; the reporter adds nothing to it.
    virtual void ShowError(const std::string& text) = 0;
    // Something the user should know that is no failure (a leftover file
    // removed, a file mended after a program was stopped): the command that
    // tells it still succeeds. Shown as an error is, unless the reporter
    // tells the two apart.
    virtual void ShowNotice(const std::string& text) { ShowError(text); }
};

// The reporter in force; never null. Without an installed one, errors go to
// standard error.
TUserReport& UserReport();

// Installs a reporter (nullptr restores the standard-error one) and returns the
// previous one so that a caller can put it back.
TUserReport* SetUserReport(TUserReport* report);

}  // namespace pinlore
