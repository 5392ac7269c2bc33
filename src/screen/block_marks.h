// The exported blocks as a display draws them, kept between redraws: each
// block's outline and its number plate, indexed by where they lie, so that
// a redraw visits only the marks in the part it draws, and a block added or
// taken back is laid out alone.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "screen/display.h"
#include "screen/video.h"

namespace veltrin {

class BlockMarks {
public:
    BlockMarks() = default;
    explicit BlockMarks(const BlockOutlines& blocks) { update(blocks); }

    // Brings the marks to `blocks`: the blocks both lists begin with keep
    // their plates (each plate's place depends on the plates before it
    // alone), the rest are taken back or laid out. `changed`, when given,
    // receives the rectangles and plates of the blocks taken back or added.
    void update(const BlockOutlines& blocks, std::vector<PlaneRect>* changed = nullptr);

    const BlockOutlines& blocks() const { return blocks_; }
    // Where each block's number plate lies, in the blocks' order: inside the
    // block's top-left corner, or where that would cover an earlier plate, to
    // its right along the block's top or on a row below, so that no plate
    // ever covers another. Each rectangle holds the plate and its black edge.
    const std::vector<PlaneRect>& plates() const { return plates_; }

    // The blocks whose outline may meet `part` and the plates that meet it,
    // each in the blocks' order. An outline drawn again later by a block of
    // the same rectangle is left out: the later one covers it pixel for pixel.
    void meeting(PlaneRect part, std::vector<uint32_t>& outlines, std::vector<uint32_t>& plates) const;

private:
    using Cells = std::unordered_map<uint64_t, std::vector<uint32_t>>;
    void add(const BlockOutline& block);
    void remove_last();

    BlockOutlines blocks_;           // those laid out
    std::vector<PlaneRect> plates_;  // one a block
    // The blocks by their rectangle: one slot a rectangle, made by its first
    // block, that lists its blocks; the last of them is the outline drawn.
    // Blocks go last first, so the slot that empties is always the last made.
    std::vector<std::vector<uint32_t>> slots_;
    std::vector<uint32_t> slot_of_;                       // each block's
    std::unordered_map<uint64_t, uint32_t> slot_of_rect_;
    Cells plate_buckets_;  // the plates by buckets of 32 x 8 pixels, for the layout's overlap test
    Cells outline_cells_;  // the slots whose outline's edges lie in each cell
    Cells plate_cells_;    // the plates in each cell
    // Below a block, where its plate is tried row by row at one column: the
    // rows from the first below the block up to `until` are taken for a
    // plate at least `width` wide. Plates only come and go last first, so
    // this holds until one goes.
    struct FullRows {
        int64_t until;
        int64_t width;
    };
    std::unordered_map<uint64_t, FullRows> full_rows_;  // by the column's left and first row
};

// The plates of `blocks` laid out from nothing (BlockMarks::plates).
std::vector<PlaneRect> plate_layout(const BlockOutlines& blocks);

}  // namespace veltrin
