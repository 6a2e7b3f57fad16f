#pragma once
// Large blocks of the window programs on huge pages; see LargeAllocations.cpp.
// Linked into a program as the object library pinlore_large_allocations.
#include <cstddef>

namespace pinlore {

// Blocks from operator new at or above this size ask for huge pages.
inline constexpr std::size_t kLargeBlockBytes = std::size_t{4} << 20;

// False in builds under a sanitizer, whose own operator new stays.
extern const bool kLargeBlocksAskForHugePages;

}  // namespace pinlore
