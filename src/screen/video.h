// The screen model behind the four video operations: a 65536 x 65536 plane of
// colour indices kept 4 bits a pixel (the 320 x 200 screen is its top-left
// corner) and a 256-entry table of 6-bit colours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "memory/file_bytes.h"
#include "memory/zeroed_bytes.h"

namespace veltrin {

inline constexpr uint8_t kGraphicsMode = 0x13;
inline constexpr uint8_t kTextMode = 0x03;
inline constexpr uint16_t kScreenWidth = 320;
inline constexpr uint16_t kScreenHeight = 200;

struct Rgb6 {
    uint8_t red, green, blue;
};
struct Rgb8 {
    uint8_t red, green, blue;
};

// A rectangle of the plane, in pixels.
struct PlaneRect {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width == 0 || height == 0; }
    bool operator==(const PlaneRect&) const = default;
};

// What the plane had written to it since a display last asked: a few
// rectangles (the frame's four edges, drawn and erased), or all of it.
struct Damage {
    bool whole = false;
    std::vector<PlaneRect> rects;
};

class ScreenModel {
public:
    ScreenModel();

    // Pixels are kept 4 bits each, two a byte, the left one in the high
    // nibble: the picture's own layout, and all the picture and the frame
    // ever use. The picture's area is contiguous; everything else lives in
    // 64 x 64 pages allocated on the first non-zero write, so far positions
    // cost nothing until used. An index above 15, which the program never
    // writes, keeps its upper bits in a side table that is empty otherwise.
    uint8_t get(uint16_t column, uint16_t row) const {
        uint8_t nibble;
        if (column < dense_width_ && row < dense_height_) {
            const uint8_t pair = area_row(row)[column / 2];
            nibble = column % 2 == 0 ? pair >> 4 : pair & 0x0F;
        } else {
            nibble = sparse_get(column, row);
        }
        if (!wide_.empty()) [[unlikely]] return wide_get(column, row, nibble);
        return nibble;
    }
    void put(uint16_t column, uint16_t row, uint8_t colour) {
        ++generation_;
        if (!damage_.whole) note_damage(column, row);
        if (colour > 0x0F || !wide_.empty()) [[unlikely]] wide_put(column, row, colour);
        const uint8_t nibble = colour & 0x0F;
        if (column < dense_width_ && row < dense_height_) {
            if (area_read_only_) [[unlikely]] own_area();
            set_nibble(origin_[std::ptrdiff_t{row} * step_ + column / 2], column, nibble);
            return;
        }
        sparse_put(column, row, nibble);
    }

    // Plots `count` bytes of 4-bit pixels, the left one in the high nibble, at
    // columns 0, 1, 2 ... of `row`: the same as put() for each pixel in turn,
    // but a row inside the contiguous area is copied as it is.
    void put_nibble_row(uint16_t row, const uint8_t* bytes, std::size_t count);

    // Row `row` of the contiguous area, two pixels a byte (the left in the
    // high nibble), holding the low 4 bits of what get() gives there; the
    // next row begins area_step() bytes on, a negative step when the rows
    // lie bottom first. For readers that take whole rows (the tile export).
    // Eight bytes can be read from any pixel's byte, the last row's too.
    const uint8_t* area_row(uint32_t row) const { return origin_ + std::ptrdiff_t{row} * step_; }
    std::ptrdiff_t area_step() const { return step_; }

    // Makes `block` the contiguous area, right after the mode switch: rows of
    // `stride` bytes from `offset` on, already in the store's layout (a 4-bit
    // BMP's own), bottom row first when `bottom_up`. The block must hold
    // height rows and 8 bytes more. What is there becomes the picture
    // without a copy. A block that may not be written (the picture file
    // mapped) is copied into memory of our own on the first write into it;
    // nothing the run does writes there (the frame is drawn over the
    // picture by the displays).
    void adopt_area(FileBytes block, std::size_t offset, uint32_t width, uint32_t height, std::size_t stride,
                    bool bottom_up);
    // Whether the area is such a block.
    bool area_read_only() const { return area_read_only_; }
    // Whether an adopted area still holds the bytes that were read: false
    // once another program changed the file before they were safe (see
    // FileMap::as_read); always true for an area of our own.
    bool area_as_read() const { return adopted_.as_read(); }

    // Clears the plane to 0, resets the colour table and holds the mode.
    void set_mode(uint8_t mode);
    uint8_t mode() const { return mode_; }

    // Widens the contiguous area to at least width x height; only while the
    // plane holds nothing but zeros (right after the mode switch).
    void reserve_area(uint32_t width, uint32_t height);
    uint32_t area_width() const { return dense_width_; }
    // Whether an index above 15 was written, which area_row does not hold.
    bool holds_wide_indices() const { return !wide_.empty(); }
    uint32_t area_height() const { return dense_height_; }

    void set_colour(uint8_t index, Rgb6 colour) {
        colours_[index] = colour;
        ++generation_;
        damage_all();
    }
    Rgb6 colour(uint8_t index) const { return colours_[index]; }

    // Changes with every write; front-ends compare it to know when to redraw.
    uint64_t generation() const { return generation_; }
    // Where the plane was written since the last call (a mode switch, a
    // colour or the picture's rows count as all of it), and starts anew.
    Damage take_damage();

    // Bytes held by off-area pages, for tests and the memory figures.
    static constexpr uint32_t kPageSide = 64;
    static constexpr std::size_t kPageBytes = kPageSide * kPageSide / 2;
    std::size_t sparse_bytes() const { return pages_.size() * kPageBytes; }

private:
    // A page counts its non-zero pixels and is freed when the count drops to
    // 0, so a frame dragged across a huge claimed plane holds only the pages
    // under its current outline.
    struct Page {
        std::array<uint8_t, kPageBytes> pairs{};
        uint32_t nonzero = 0;
        uint8_t operator()(uint32_t column, uint32_t row) const {
            const uint8_t pair = pairs[row * (kPageSide / 2) + column / 2];
            return column % 2 == 0 ? pair >> 4 : pair & 0x0F;
        }
    };

    static void set_nibble(uint8_t& pair, uint32_t column, uint8_t nibble) {
        pair = column % 2 == 0 ? static_cast<uint8_t>((pair & 0x0F) | nibble << 4)
                               : static_cast<uint8_t>((pair & 0xF0) | nibble);
    }
    void note_damage(uint16_t column, uint16_t row);
    void damage_all() {
        damage_.whole = true;
        damage_.rects.clear();
    }
    uint8_t sparse_get(uint16_t column, uint16_t row) const;
    void sparse_put(uint16_t column, uint16_t row, uint8_t nibble);
    uint8_t wide_get(uint16_t column, uint16_t row, uint8_t nibble) const;
    void wide_put(uint16_t column, uint16_t row, uint8_t colour);
    // The area moved into a store of width x height of our own, what it
    // holds (and what pages hold inside it) kept.
    void rebuild_area(uint32_t width, uint32_t height);
    // A read-only area copied into memory of our own, before a write.
    void own_area() { rebuild_area(dense_width_, dense_height_); }
    static uint32_t page_key(uint16_t column, uint16_t row) { return (uint32_t{row} / kPageSide) << 10 | column / kPageSide; }
    static std::size_t stride_of(uint32_t width) { return (std::size_t{width} + 7) / 8 * 4; }

    uint8_t mode_ = kTextMode;
    uint64_t generation_ = 0;
    ZeroedBytes dense_;
    FileBytes adopted_;          // the area when adopted, in place of dense_
    bool area_read_only_ = false;
    uint8_t* origin_ = nullptr;  // row 0 of the area
    std::ptrdiff_t step_ = 0;    // from one row to the next
    std::size_t stride_ = 0;     // the step's size
    uint32_t dense_width_ = 0;
    uint32_t dense_height_ = 0;
    std::unordered_map<uint32_t, std::unique_ptr<Page>> pages_;
    // The indices above 15, by row << 16 | column.
    std::unordered_map<uint32_t, uint8_t> wide_;
    std::array<Rgb6, 256> colours_{};
    Damage damage_{true, {}};
};

// Front-ends show a 6-bit component at full 8-bit range.
inline uint8_t component_to_8bit(uint8_t v) { return static_cast<uint8_t>((v & 63) << 2 | (v & 63) >> 4); }
Rgb8 colour_to_rgb8(Rgb6 colour);

// The four operations, on the run's screen model. Arguments are 16-bit;
// mode, colour and the components use their low 8 bits. The plane has one
// page, so the pixel calls name none.
void set_video_mode(ScreenModel& model, uint16_t mode);
void set_dac_colour(ScreenModel& model, uint16_t index, uint16_t red, uint16_t green, uint16_t blue);
inline void write_pixel(ScreenModel& model, uint16_t colour, uint16_t column, uint16_t row) {
    model.put(column, row, static_cast<uint8_t>(colour));
}
inline uint16_t read_pixel(const ScreenModel& model, uint16_t column, uint16_t row) { return model.get(column, row); }

}  // namespace veltrin
