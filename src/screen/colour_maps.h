// The colours a display shows besides the picture's own: the Genesis's
// 3-bit channels, which palette entries they merge, and xterm-256 indices
// that keep the palette's colours apart.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "genesis/colours.h"
#include "screen/video.h"
#include "screen/view.h"

namespace veltrin {

// The entries a 4-bit picture has.
inline constexpr int kPictureColours = 16;

// The colour the Genesis shows for a DAC colour: each channel's level (the
// top 3 bits, as the palette words keep them) through the console's DAC.
Rgb8 genesis_rgb8(Rgb6 colour);

// The model's colours as shown: as they are, or as the Genesis shows them.
Palette8 shown_palette(const ScreenModel& model, bool genesis_colours);

// Which of the picture's palette entries, different in the picture, the
// Genesis shows as one colour: "3=7" for entries 3 and 7, groups apart by a
// space ("1=4=9 2=6"); empty when every distinct colour stays distinct. Only
// the entries in `used` (bit i: entry i) count: the others never show.
std::string genesis_merges(const std::array<Rgb6, kPictureColours>& palette, uint16_t used = 0xFFFF);
std::array<Rgb6, kPictureColours> picture_palette(const ScreenModel& model);

// The xterm-256 index (16-255) nearest to a Genesis colour, its channels'
// levels 0-7 shown at the measured brightness (kDacLevels), by distance in
// CIELAB: the nearest by RGB distance turns dark greens and browns grey,
// whose lightness is close but whose hue is gone.
uint8_t genesis_index_256(uint8_t red_level, uint8_t green_level, uint8_t blue_level);

// xterm-256 indices for the picture's palette: each distinct colour gets the
// nearest index no closer colour took, so no two entries look alike on a
// terminal without 24-bit colour. Other colours (the outline, the dimmed
// area) take their plain approximation.
class Colour256Map {
public:
    Colour256Map() = default;
    explicit Colour256Map(const std::array<Rgb8, kPictureColours>& palette);
    // The palette as the Genesis shows it, each entry at its Genesis
    // colour's own index (genesis_index_256): entries the console shows
    // alike look alike here too, as the preview means them to.
    static Colour256Map for_genesis(const std::array<Rgb6, kPictureColours>& palette);
    uint8_t index(Rgb8 colour) const;

private:
    std::array<Rgb8, kPictureColours> colours_{};
    std::array<uint8_t, kPictureColours> indices_{};
    int count_ = 0;
};

// The xterm colour of an index 16-255 (the 6x6x6 cube, then the grey ramp).
Rgb8 xterm_colour(uint8_t index);

}  // namespace veltrin
