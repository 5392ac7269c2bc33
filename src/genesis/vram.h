// How many tiles VRAM holds, and how many a program has for its own.
#pragma once

#include <cstdint>

namespace veltrin {

// 64 KiB of VRAM in tiles of 32 bytes.
inline constexpr uint32_t kVramTiles = 2048;

// What SGDK's default layout leaves a program (SGDK's vdp.c and vdp.h): its
// tilemaps and tables start at plane B's 0xC000 (window 0xD000, plane A
// 0xE000, horizontal scroll 0xF000, sprite list 0xF400), so tiles take
// 0x0000-0xBFFF, 1536 of them; the first 16 are SGDK's system tiles
// (TILE_SYSTEM_LENGTH) and the last 96 its font (FONT_LEN), which leaves
// tiles 16 to 1439 (TILE_USER_INDEX to TILE_USER_MAX_INDEX): 1424.
inline constexpr uint32_t kSgdkTileSlots = 0xC000 / 32;
inline constexpr uint32_t kSgdkUserTiles = kSgdkTileSlots - 16 - 96;
static_assert(kSgdkUserTiles == 1424);

}  // namespace veltrin
