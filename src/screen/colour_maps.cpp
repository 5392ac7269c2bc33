// Genesis colours, their merged entries, and distinct 256-colour indices.
#include "screen/colour_maps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "screen/terminal_cells.h"

namespace veltrin {

namespace {

// Turns palette colours into what the Genesis shows and into xterm-256 indices. Both shown_palette
// and genesis_merges, like Colour256Map::for_genesis, convert through genesis_rgb8. A Colour256Map
// is filled once, its distinct colours in the first count_ slots with their indices alongside, and
// index searches those slots before it falls back to an approximation. Genesis colours take their
// index from a 512-entry table built on first use by CIELAB distance, while the map's public
// palette constructor pairs colours by RGB distance.
constexpr uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

bool same6(Rgb6 a, Rgb6 b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

int distance2(Rgb8 a, Rgb8 b) {
    const int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
    return dr * dr + dg * dg + db * db;
}

struct Lab {
    double l, a, b;
};

// An sRGB colour in CIELAB, D65 white.
Lab to_lab(Rgb8 c) {
    const auto linear = [](uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    const double r = linear(c.red), g = linear(c.green), b = linear(c.blue);
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    // Near black the cube root gives way to a straight line, as its slope would grow without bound
    // there. The two meet at 216/24389, where both give 6/29.
    const auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

double distance2(const Lab& p, const Lab& q) {
    return (p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b);
}

// The 512 Genesis colours' indices, red level in bits 8-6, green 5-3, blue 2-0.
std::array<uint8_t, 512> genesis_indices() {
    // Slots 0 to 15 stay zero and are not read, since the search below starts at 16 too.
    std::array<Lab, 256> xterm{};
    for (int index = 16; index < 256; ++index) xterm[std::size_t(index)] = to_lab(xterm_colour(uint8_t(index)));
    std::array<uint8_t, 512> table{};
    for (std::size_t colour = 0; colour < table.size(); ++colour) {
        const Lab lab = to_lab({kDacLevels[colour >> 6], kDacLevels[colour >> 3 & 7], kDacLevels[colour & 7]});
        int best = 16;
        for (int index = 17; index < 256; ++index) {
            // The strict comparison keeps the lower index on a tie.
            if (distance2(lab, xterm[std::size_t(index)]) < distance2(lab, xterm[std::size_t(best)])) best = index;
        }
        table[colour] = uint8_t(best);
    }
    return table;
}

}  // namespace

uint8_t genesis_index_256(uint8_t red_level, uint8_t green_level, uint8_t blue_level) {
    static const std::array<uint8_t, 512> table = genesis_indices();
    // The masks keep the position below 512 whatever the arguments: levels 3, 5, 1 give 192 + 40 +
    // 1 = 233.
    return table[std::size_t((red_level & 7) << 6 | (green_level & 7) << 3 | (blue_level & 7))];
}

Rgb8 genesis_rgb8(Rgb6 colour) {
    return {genesis_shown(component_to_8bit(colour.red)), genesis_shown(component_to_8bit(colour.green)),
            genesis_shown(component_to_8bit(colour.blue))};
}

Palette8 shown_palette(const ScreenModel& model, bool genesis_colours) {
    if (!genesis_colours) return current_palette(model);
    Palette8 palette;
    for (int i = 0; i < 256; ++i) palette[i] = genesis_rgb8(model.colour(static_cast<uint8_t>(i)));
    return palette;
}

std::array<Rgb6, kPictureColours> picture_palette(const ScreenModel& model) {
    std::array<Rgb6, kPictureColours> palette;
    for (int i = 0; i < kPictureColours; ++i) palette[i] = model.colour(static_cast<uint8_t>(i));
    return palette;
}

std::string genesis_merges(const std::array<Rgb6, kPictureColours>& palette, uint16_t used) {
    std::string note;
    std::array<bool, kPictureColours> listed{};
    // Unused entries count as listed from the start, so they neither open a group nor join one.
    for (int i = 0; i < kPictureColours; ++i) listed[i] = (used >> i & 1) == 0;
    for (int i = 0; i < kPictureColours; ++i) {
        if (listed[i]) continue;
        const Rgb8 shown = genesis_rgb8(palette[i]);
        std::vector<int> group{i};
        for (int j = i + 1; j < kPictureColours; ++j) {
            if (listed[j] || !same(genesis_rgb8(palette[j]), shown)) continue;
            // Marked even if it is not added below, or an exact copy would open a group of its own
            // later. With entries 1 and 4 equal and 6 different but shown alike, the note reads
            // "1=6".
            listed[j] = true;
            // An entry equal to one in the group was one colour already.
            if (std::none_of(group.begin(), group.end(), [&](int k) { return same6(palette[k], palette[j]); })) {
                group.push_back(j);
            }
        }
        // A lone entry here merged with nothing, or only with exact copies of itself.
        if (group.size() < 2) continue;
        if (!note.empty()) note += ' ';
        for (std::size_t k = 0; k < group.size(); ++k) {
            if (k > 0) note += '=';
            note += std::to_string(group[k]);
        }
    }
    return note;
}

Rgb8 xterm_colour(uint8_t index) {
    if (index >= 232) {
        // Runs from 8 at index 232 to 238 at 255, so it fits a byte.
        const auto level = static_cast<uint8_t>(8 + 10 * (index - 232));
        return {level, level, level};
    }
    // Indices below 16 are clamped to the cube's first entry, black.
    const int cube = std::max(0, index - 16);
    // Base-6 digits, red first: index 208 is cube entry 192, digits 5, 2, 0, which gives 255, 135,
    // 0.
    return {kCubeLevels[cube / 36 % 6], kCubeLevels[cube / 6 % 6], kCubeLevels[cube % 6]};
}

Colour256Map::Colour256Map(const std::array<Rgb8, kPictureColours>& palette) {
    for (const Rgb8& colour : palette) {
        // Repeated colours are dropped, so that copies do not take an index each from the others.
        if (std::none_of(colours_.begin(), colours_.begin() + count_, [&](Rgb8 c) { return same(c, colour); })) {
            colours_[count_++] = colour;
        }
    }
    // Every pairing of a colour with an index 16-255 (0-15 are the
    // terminal's own choice), nearest first; each colour and each index
    // is taken once, so the closest pairs win and the rest move on.
    struct Pair {
        int distance;
        int colour;
        int index;
    };
    std::vector<Pair> pairs;
    // 240 indices for each colour, at most 3840 pairs, so the vector does not grow while it is
    // filled.
    pairs.reserve(std::size_t(count_) * 240);
    for (int c = 0; c < count_; ++c) {
        for (int index = 16; index < 256; ++index) {
            pairs.push_back({distance2(colours_[c], xterm_colour(static_cast<uint8_t>(index))), c, index});
        }
    }
    // Stable, so pairs at equal distance keep the order they were added in: the earlier palette
    // colour first, then the lower index.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.distance < b.distance; });
    std::array<bool, kPictureColours> placed{};
    std::array<bool, 256> taken{};
    int left = count_;
    for (const Pair& pair : pairs) {
        // At most 16 colours compete for 240 indices, so each one is placed before the pairs run
        // out.
        if (left == 0) break;
        if (placed[pair.colour] || taken[pair.index]) continue;
        placed[pair.colour] = taken[pair.index] = true;
        indices_[pair.colour] = static_cast<uint8_t>(pair.index);
        --left;
    }
}

Colour256Map Colour256Map::for_genesis(const std::array<Rgb6, kPictureColours>& palette) {
    Colour256Map map;
    for (const Rgb6& entry : palette) {
        const Rgb8 shown = genesis_rgb8(entry);
        // Compared by shown colour, so merged entries share a slot. Unlike in the constructor
        // above, nothing keeps two different shown colours from getting the same index.
        if (std::any_of(map.colours_.begin(), map.colours_.begin() + map.count_, [&](Rgb8 c) { return same(c, shown); })) {
            continue;
        }
        map.colours_[map.count_] = shown;
        map.indices_[map.count_++] =
            genesis_index_256(genesis_level(component_to_8bit(entry.red)), genesis_level(component_to_8bit(entry.green)),
                              genesis_level(component_to_8bit(entry.blue)));
    }
    return map;
}

uint8_t Colour256Map::index(Rgb8 colour) const {
    // Slots from count_ on hold no colour and must not be matched; a default-constructed map has
    // none filled and approximates whatever it is given.
    for (int c = 0; c < count_; ++c) {
        if (same(colours_[c], colour)) return indices_[c];
    }
    return approximate_256(colour);
}

}  // namespace veltrin
