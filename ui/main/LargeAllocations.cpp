// Large blocks on huge pages. The editor holds a big file three times over
// while it opens it (the bytes read, the editor's text and its style byte per
// character), each in fresh memory. Touched 4 KiB page by 4 KiB page, the
// page faults of a 50 MB file take longer than everything else the open
// does; the same memory in 2 MiB pages takes a 500th of the faults. The
// system gives huge pages to memory that asks for them (the usual setting
// is "madvise"), so every block from operator new at or above
// kLargeBlockBytes asks. Blocks below it, and builds under a sanitizer
// (which brings its own operator new), are left as they are.
#include "ui/main/LargeAllocations.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PINLORE_OWN_OPERATOR_NEW 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PINLORE_OWN_OPERATOR_NEW 0
#endif
#endif
#ifndef PINLORE_OWN_OPERATOR_NEW
#define PINLORE_OWN_OPERATOR_NEW 1
#endif

namespace pinlore {

const bool kLargeBlocksAskForHugePages = PINLORE_OWN_OPERATOR_NEW;

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// The whole huge pages inside [block, block + size) are marked for huge
// pages; the system falls back to small pages when it has none to give.
void AdviseHugePages(void* block, std::size_t size) {
    const auto from = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (from + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const std::uintptr_t last = (from + size) & ~(kHugePageBytes - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace pinlore

#if PINLORE_OWN_OPERATOR_NEW
// The replacement of the one allocation function the others (arrays,
// nothrow) go through; operator delete stays the library's, which frees.
void* operator new(std::size_t size) {
    if (size == 0) size = 1;
    for (;;) {
        if (void* block = std::malloc(size)) {
            if (size >= pinlore::kLargeBlockBytes) pinlore::AdviseHugePages(block, size);
            return block;
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}
#endif
