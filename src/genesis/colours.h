// The Genesis's colours: 3 bits a channel, shown through a DAC that is not linear.
#pragma once

#include <array>
#include <cstdint>

namespace veltrin {

// A palette word keeps each channel's top four bits (the 8-bit component
// >> 4); the VDP uses the top three of those, so the level 0 to 7 is the
// 8-bit component >> 5.
constexpr uint8_t genesis_level(uint8_t component8) { return static_cast<uint8_t>(component8 >> 5); }

// The brightness of each level at normal intensity, on a 0 to 255 scale, as
// measured on the console's video output (not the linear 0, 36, 73 ... 255).
inline constexpr std::array<uint8_t, 8> kDacLevels = {0, 52, 87, 116, 144, 172, 206, 255};

// What the console shows for an 8-bit component.
constexpr uint8_t genesis_shown(uint8_t component8) { return kDacLevels[genesis_level(component8)]; }

}  // namespace veltrin
