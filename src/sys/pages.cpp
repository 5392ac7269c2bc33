// Zero-filled pages from anonymous mappings (POSIX).
#include "sys/pages.h"

#include <sys/mman.h>
#include <unistd.h>

namespace veltrin {

// Takes blocks straight from the kernel and keeps no record of them, so the caller must remember
// each block's size for unmap_pages.
void* map_zeroed_pages(std::size_t size) {
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, which is not null.
    if (block == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    // The limit is 4 MiB, itself included.
    if (size >= (std::size_t{4} << 20)) ::madvise(block, size, MADV_HUGEPAGE);  // a hint; refusal is harmless
#endif
    return block;
}

void unmap_pages(void* block, std::size_t size) { ::munmap(block, size); }

void discard_pages(void* begin, std::size_t size) { ::madvise(begin, size, MADV_DONTNEED); }

std::size_t page_size() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

}  // namespace veltrin
