#pragma once
// "Open in external editor": starts the command of [Setup] "ExternalEditor"
// (or the default of ExternalEditorTemplate) for a file and a line, detached,
// with the program and its arguments given directly, never through a shell.
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace pinlore {

class TCodeInfoObj;

// Starts a program detached (its path, then its arguments, as bytes); true
// when it started. Tests replace it.
using TDetachedStarter = std::function<bool(const std::vector<std::string>& command)>;
TDetachedStarter SetDetachedStarter(TDetachedStarter starter);

// Opens the file at the line (1-based) in the external editor. A command that
// cannot be made or started is told in a message box; false then.
bool OpenInExternalEditor(QWidget* parent, const std::string& file, int line);
// The same at the line where the marker stands in its file (the first line
// when it is not found there).
bool OpenMarkerInExternalEditor(QWidget* parent, const TCodeInfoObj& marker);

}  // namespace pinlore
