// Zero-filled pages from VirtualAlloc (Windows).
#include "sys/pages.h"

#include <windows.h>

namespace veltrin {

void* map_zeroed_pages(std::size_t size) { return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

void unmap_pages(void* block, std::size_t) { VirtualFree(block, 0, MEM_RELEASE); }

// Decommitted and committed again, the pages read as 0 (MEM_RESET would not promise that).
void discard_pages(void* begin, std::size_t size) {
    if (VirtualFree(begin, size, MEM_DECOMMIT)) VirtualAlloc(begin, size, MEM_COMMIT, PAGE_READWRITE);
}

std::size_t page_size() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize;
}

}  // namespace veltrin
