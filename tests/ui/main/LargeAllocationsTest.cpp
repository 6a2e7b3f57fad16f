// Large blocks of the window programs ask for huge pages.
#include "ui/main/LargeAllocations.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace pinlore::test {
namespace {

// The flags of the mapping that holds the address, as /proc/self/smaps
// lists them ("hg": asked for huge pages).
std::string MappingFlags(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
            inside = from <= at && at < to;
        } else if (inside && line.starts_with("VmFlags:")) {
            return line;
        }
    }
    return "";
}

TEST(LargeAllocations, ALargeBlockAsksForHugePages) {
    if (!kLargeBlocksAskForHugePages) GTEST_SKIP() << "a sanitizer's operator new is in use";
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string enabled;
    std::getline(setting, enabled);
    if (enabled.empty() || enabled.find("[never]") != std::string::npos)
        GTEST_SKIP() << "the system gives no huge pages";
    auto block = std::make_unique<char[]>(8 * kLargeBlockBytes);
    const std::string flags = MappingFlags(block.get() + 4 * kLargeBlockBytes);
    EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
    // What the block holds is the program's as usual.
    block[8 * kLargeBlockBytes - 1] = 'x';
    EXPECT_EQ(block[0], '\0');
}

}  // namespace
}  // namespace pinlore::test
