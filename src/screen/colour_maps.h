// The colours a display shows besides the picture's own: the Genesis's
// 3-bit channels, which palette entries they merge, and xterm-256 indices
// that keep the palette's colours apart.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "screen/video.h"
#include "screen/view.h"

namespace veltrin {

// The entries a 4-bit picture has.
inline constexpr int kPictureColours = 16;

// A 6-bit DAC component on the Genesis's 0-7 scale: the top 3 bits, as the
// palette words keep them (their digit is the 8-bit component >> 4, of which
// the hardware uses the top 3 bits).
inline uint8_t genesis_level(uint8_t component6) { return static_cast<uint8_t>((component6 & 63) >> 3); }
// A level 0-7 at full 8-bit range (0, 36, 73, ... 255).
inline uint8_t genesis_level_to_8bit(uint8_t level) { return static_cast<uint8_t>((level & 7) * 255 / 7); }
// The colour the Genesis shows for a DAC colour.
Rgb8 genesis_rgb8(Rgb6 colour);

// The model's colours as shown: as they are, or as the Genesis shows them.
Palette8 shown_palette(bool genesis_colours);

// Which of the picture's palette entries, different in the picture, the
// Genesis shows as one colour: "3=7" for entries 3 and 7, groups apart by a
// space ("1=4=9 2=6"); empty when every distinct colour stays distinct.
std::string genesis_merges(const std::array<Rgb6, kPictureColours>& palette);
std::array<Rgb6, kPictureColours> picture_palette();

// xterm-256 indices for the picture's palette: each distinct colour gets the
// nearest index no closer colour took, so no two entries look alike on a
// terminal without 24-bit colour. Other colours (the outline, the dimmed
// area) take their plain approximation.
class Colour256Map {
public:
    Colour256Map() = default;
    explicit Colour256Map(const std::array<Rgb8, kPictureColours>& palette);
    uint8_t index(Rgb8 colour) const;

private:
    std::array<Rgb8, kPictureColours> colours_{};
    std::array<uint8_t, kPictureColours> indices_{};
    int count_ = 0;
};

// The xterm colour of an index 16-255 (the 6x6x6 cube, then the grey ramp).
Rgb8 xterm_colour(uint8_t index);

}  // namespace veltrin
