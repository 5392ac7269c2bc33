// Fresh zero-filled pages from the system, and giving them back.
#pragma once

#include <cstddef>

namespace veltrin {

// `size` bytes of fresh pages that read as 0, or null when the system has
// none; a big block asks for huge pages, so filling it costs few page faults.
void* map_zeroed_pages(std::size_t size);
// Gives back what map_zeroed_pages gave (the same size).
void unmap_pages(void* block, std::size_t size);
// The whole pages inside [begin, begin + size) go back to the system and
// read as 0 afterwards; a hint that may be ignored.
void discard_pages(void* begin, std::size_t size);
// The size of a page.
std::size_t page_size();

}  // namespace veltrin
