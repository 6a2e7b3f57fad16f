/*
 * Makes a command template from the editor setting or from $VISUAL or $EDITOR, splits templates
 * into words with POSIX-shell quoting, substitutes the file and line, and starts the program
 * detached. ExternalEditorTemplate quotes each word taken from the environment with QuotedWord, so
 * SplitCommandLine later gives the same words back. StartDetached forks twice and reports a failed
 * exec through a close-on-exec pipe.
 */
#include "service/ExternalEditor.h"

#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pinlore {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::string BaseName(const std::string& program) {
    std::size_t slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

// The quoted form of a word for a template, so that splitting gives it back.
std::string QuotedWord(const std::string& word) {
    // Single quotes keep every byte literal. An embedded quote closes the quote, adds an escaped
    // quote and reopens it, so it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

// inWord marks a started word even when it is still empty, so '' yields one empty word and 'a b'c
// yields "a bc".
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (Blank(c)) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\'') {
            // A single quote runs to the next one, with no escapes inside.
            std::size_t end = text.find('\'', i + 1);
            if (end == std::string_view::npos) return std::nullopt;
            word.append(text.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i >= text.size()) return std::nullopt;
                if (text[i] == '"') break;
                // Inside double quotes "\" quotes only these.
                if (text[i] == '\\' && i + 1 < text.size() &&
                    std::string_view("\"\\$`").find(text[i + 1]) != std::string_view::npos)
                    ++i;
                word += text[i];
            }
        } else if (c == '\\') {
            // Outside quotes a backslash takes the next character literally, and backslash-newline
            // adds nothing.
            if (++i >= text.size()) return std::nullopt;
            if (text[i] != '\n') word += text[i];
        } else {
            word += c;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

std::string ExternalEditorTemplate(std::string_view setting, std::string_view visual, std::string_view editor) {
    // A setting with any non-blank character is used exactly as it stands.
    if (setting.find_first_not_of(" \t") != std::string_view::npos) return std::string(setting);
    std::string_view chosen = visual.find_first_not_of(" \t") != std::string_view::npos ? visual : editor;
    auto words = SplitCommandLine(chosen);
    if (!words || words->empty()) return "xdg-open %f";
    std::string text;
    for (const auto& word : *words) text += (text.empty() ? "" : " ") + QuotedWord(word);
    // The editor is known by the base name of its first word, so "/usr/bin/kate" matches kate.
    // Example: VISUAL "code --wait" gives 'code' '--wait' -g %f:%l.
    std::string name = BaseName(words->front());
    if (name == "code" || name == "codium" || name == "code-oss") return text + " -g %f:%l";
    if (name == "subl") return text + " %f:%l";
    if (name == "kate") return text + " -l %l %f";
    return text + " +%l %f";
}

std::optional<std::vector<std::string>> ExternalEditorCommand(std::string_view templateText, const std::string& file,
                                                              int line) {
    auto words = SplitCommandLine(templateText);
    if (!words || words->empty()) return std::nullopt;
    // A line of 0 or below becomes "1".
    const std::string lineText = std::to_string(line < 1 ? 1 : line);
    // A name that an editor would take for an option is made a path.
    const std::string fileArg = file.starts_with('-') || file.starts_with('+') ? "./" + file : file;
    bool fileGiven = false;
    std::vector<std::string> argv;
    for (const auto& word : *words) {
        std::string arg;
        for (std::size_t i = 0; i < word.size(); ++i) {
            // A "%" that ends a word is kept. "%f", "%l" and "%%" are replaced, and any other "%x"
            // keeps both characters.
            if (word[i] != '%' || i + 1 == word.size()) {
                arg += word[i];
                continue;
            }
            char next = word[++i];
            if (next == 'f') {
                arg += fileArg;
                fileGiven = true;
            } else if (next == 'l') {
                arg += lineText;
            } else if (next == '%') {
                arg += '%';
            } else {
                arg += '%';
                arg += next;
            }
        }
        argv.push_back(std::move(arg));
    }
    // An empty program word, as from the template '' %f, cannot be run.
    if (argv.front().empty()) return std::nullopt;
    if (!fileGiven) argv.push_back(fileArg);
    return argv;
}

bool StartDetached(const std::vector<std::string>& command, std::string* error) {
    auto fail = [&](int code) {
        if (error) *error = std::strerror(code);
        return false;
    };
    if (command.empty() || command.front().empty()) return fail(ENOENT);
    // Everything the child needs is made before the fork: a forked copy of
    // a program with threads may only make calls that are safe in a signal
    // handler.
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    // The grandchild writes why its exec failed into the pipe; a successful
    // exec closes it empty.
    int report[2];
    // O_CLOEXEC closes the write end when the grandchild's exec succeeds, so the parent's read
    // then meets end of file.
    if (::pipe2(report, O_CLOEXEC) != 0) return fail(errno);
    const pid_t child = ::fork();
    if (child < 0) {
        const int code = errno;
        ::close(report[0]);
        ::close(report[1]);
        return fail(code);
    }
    // The middle child calls setsid and exits at once, so the waitpid below returns quickly. The
    // grandchild, whose parent is gone, is never left as this program's zombie.
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execvp(argv[0], argv.data());
            const int code = errno;
            [[maybe_unused]] ssize_t written = ::write(report[1], &code, sizeof code);
            ::_exit(127);
        }
        if (grandchild < 0) {
            const int code = errno;
            [[maybe_unused]] ssize_t written = ::write(report[1], &code, sizeof code);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    int status = 0;
    // The read returns once every write end is closed: at a successful exec, or after an error
    // code was written.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    int code = 0;
    ssize_t got;
    while ((got = ::read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {}
    ::close(report[0]);
    // A full int read is an errno from the child side, while zero bytes means the program started.
    if (got == static_cast<ssize_t>(sizeof code)) return fail(code);
    return true;
}

}  // namespace pinlore
