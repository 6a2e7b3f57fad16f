#pragma once
// "Open in external editor": the command line of [Setup] "ExternalEditor", a
// template such as 'code -g %f:%l' or 'vim +%l %f' where %f stands for the
// file, %l for the line and %% for a per cent sign. The template is split into
// words as a POSIX shell splits them (blanks separate words; '...', "..." and
// "\" quote) but nothing is expanded and no shell runs: the file name, however
// it is spelt, always stays inside the one argument it is put in.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pinlore {

// The words of a command text; nullopt when a quote is not closed or the text
// ends in a lone "\".
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view text);

// The template in force: the setting when it is not blank; else one made from
// $VISUAL, then $EDITOR (their words, then the way that editor takes a line:
// '-g %f:%l' for code, codium and code-oss, '%f:%l' for subl, '-l %l %f' for
// kate, '+%l %f' for any other); else the desktop's opener 'xdg-open %f'.
std::string ExternalEditorTemplate(std::string_view setting, std::string_view visual, std::string_view editor);

// The program and its arguments for opening file at line (1 when lower). A
// template without %f gets the file as its last argument. nullopt for a
// template that does not split or names no program.
std::optional<std::vector<std::string>> ExternalEditorCommand(std::string_view templateText, const std::string& file,
                                                              int line);

// Starts the program (looked up in $PATH when its name has no "/") with the
// arguments, in a session of its own that outlives this program; the bytes
// of each argument are passed as they are (a file name need not be UTF-8).
// True when the program started; else false and, when error is given, why.
bool StartDetached(const std::vector<std::string>& command, std::string* error = nullptr);

}  // namespace pinlore
