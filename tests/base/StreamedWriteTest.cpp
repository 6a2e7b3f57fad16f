// A file written from pieces handed over as they are made: the file takes
// the whole new text or keeps its old one, as with a write of bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/FileIO.h"
#include "support/TestSupport.h"

namespace pinlore::test {
namespace {

namespace fs = std::filesystem;

std::size_t EntriesIn(const TempDir& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()));
}

TEST(StreamedWrite, TheFileTakesEveryPieceAndKeepsItsMode) {
    TempDir dir;
    const std::string file = dir.File("out.txt"), linked = dir.File("link.txt");
    WriteBytes(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    std::string expected;
    WriteFileStreamed(file, [&](const std::function<void(std::string_view)>& put) {
        for (int i = 0; i < 1000; ++i) {
            const std::string piece = "piece " + std::to_string(i) + std::string(100, 'x') + "\n";
            put(piece);
            expected += piece;
        }
    });
    EXPECT_EQ(ReadBytes(file), expected);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(EntriesIn(dir), 1u) << "no temporary file is left";

    // A file with a second name is written in place: both names see it.
    ASSERT_EQ(::link(file.c_str(), linked.c_str()), 0);
    WriteFileStreamed(file, [](const std::function<void(std::string_view)>& put) {
        put("new ");
        put("text");
    });
    EXPECT_EQ(ReadBytes(linked), "new text");
    EXPECT_EQ(EntriesIn(dir), 2u);
}

TEST(StreamedWrite, AFailureWhileThePiecesComeLeavesTheFileAsItWas) {
    TempDir dir;
    const std::string file = dir.File("out.txt");
    WriteBytes(file, "the old text");
    EXPECT_THROW(WriteFileStreamed(file,
                                   [](const std::function<void(std::string_view)>& put) {
                                       put(std::string(1 << 20, 'n'));
                                       throw std::runtime_error("the records ran out");
                                   }),
                 std::runtime_error);
    EXPECT_EQ(ReadBytes(file), "the old text");
    EXPECT_EQ(EntriesIn(dir), 1u) << "no temporary file is left";
    // A file in a folder that is not there is an error naming it.
    EXPECT_THROW(WriteFileStreamed(dir.File("no/such/out.txt"), [](const std::function<void(std::string_view)>&) {}),
                 EFileError);
}

}  // namespace
}  // namespace pinlore::test
