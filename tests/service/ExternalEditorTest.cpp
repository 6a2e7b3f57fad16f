// The external editor's command line: template splitting without a shell, the
// file name kept in one argument whatever it holds, and the defaults.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "service/ExternalEditor.h"

#include <chrono>
#include <thread>

#include "base/FileIO.h"
#include "support/TestSupport.h"

namespace pinlore::test {
namespace {

using Args = std::vector<std::string>;

TEST(ExternalEditor, FileNameStaysOneArgumentWithSpacesQuotesAndShellCharacters) {
    // The path holds spaces, both kinds of quote, a command substitution, backticks and a glob,
    // and none of them may split it.
    const std::string odd = "/src/my dir/it's \"quoted\" $(rm -rf ~); `x` *.c";
    struct TCase {
        const char* Template;
        std::string File;
        int Line;
        Args Expected;
    } cases[] = {
        {"code -g %f:%l", odd, 12, {"code", "-g", odd + ":12"}},
        {"vim +%l %f", odd, 7, {"vim", "+7", odd}},
        {"'/opt/My Editor/bin/ed' --line=%l", odd, 3, {"/opt/My Editor/bin/ed", "--line=3", odd}},
        {"emacsclient -n \"+%l\" %f", "/a b.c", 0, {"emacsclient", "-n", "+1", "/a b.c"}},
        {"ed\\ it %f 100%% %x", "/a.c", 5, {"ed it", "/a.c", "100%", "%x"}},
        {"  kate  -l %l\t%f  ", "-dash.c", 2, {"kate", "-l", "2", "./-dash.c"}},
        {"sh -c 'echo %f'", "/x';reboot;'.c", 1, {"sh", "-c", "echo /x';reboot;'.c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ExternalEditorCommand(c.Template, c.File, c.Line), c.Expected) << c.Template;

    // An unclosed quote, a trailing backslash, an empty or blank template, or an empty quoted
    // first word gives nullopt and no command at all.
    for (const char* broken : {"vim 'unclosed %f", "vim \"unclosed", "vim %f \\", "", "   ", "'' %f"})
        EXPECT_EQ(ExternalEditorCommand(broken, "/a.c", 1), std::nullopt) << broken;
}

TEST(ExternalEditor, TemplateFromTheSettingThenVisualThenEditorThenTheOpener) {
    EXPECT_EQ(ExternalEditorTemplate("gedit +%l %f", "code", "vim"), "gedit +%l %f");
    // A blank setting counts as unset, so VISUAL is used: it is split into words, each word is
    // single-quoted, and flags are added that suit the program, here -g %f:%l.
    EXPECT_EQ(ExternalEditorTemplate(" ", "/usr/bin/code --wait", "vim"), "'/usr/bin/code' '--wait' -g %f:%l");
    EXPECT_EQ(ExternalEditorTemplate("", "", "vim"), "'vim' +%l %f");
    EXPECT_EQ(ExternalEditorTemplate("", "", "kate"), "'kate' -l %l %f");
    EXPECT_EQ(ExternalEditorTemplate("", "", "subl"), "'subl' %f:%l");
    // With no editor variable set, or with one that does not split such as "'broken", the template
    // falls back to xdg-open.
    EXPECT_EQ(ExternalEditorTemplate("", "", ""), "xdg-open %f");
    EXPECT_EQ(ExternalEditorTemplate("", "'broken", ""), "xdg-open %f");
    // An editor path with a quote survives the round trip.
    EXPECT_EQ(ExternalEditorCommand(ExternalEditorTemplate("", "\"/opt/it's/ed\"", ""), "/a.c", 4),
              (Args{"/opt/it's/ed", "+4", "/a.c"}));
}

TEST(ExternalEditor, StartsDetachedWithEachArgumentsBytesAsTheyAre) {
    TempDir dir;
    const std::string out = dir.File("out");
    // A name that is not UTF-8, and one a shell would expand.
    const std::string name = "caf\xE9 $HOME;*";
    std::string error;
    ASSERT_TRUE(
        StartDetached({"sh", "-c", "printf %s \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"", "sh", name, out}, &error))
        << error;
    // The poll waits at most 500 × 10 ms = 5 s.
    for (int i = 0; i < 500 && !FileExists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadBytes(out), name);

    // A missing program fails at start with the system's message in error, and an empty argument
    // list fails too.
    EXPECT_FALSE(StartDetached({dir.File("no such editor")}, &error));
    EXPECT_THAT(error, ::testing::HasSubstr("No such file"));
    EXPECT_FALSE(StartDetached({}, &error));
}

}  // namespace
}  // namespace pinlore::test
