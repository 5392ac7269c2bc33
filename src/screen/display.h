// The display contract: what a front-end (window, terminal or none) is told
// and asked. The rest of the program sees only this and the screen model.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "genesis/tile_repeats.h"
#include "genesis/vram.h"

namespace veltrin {

class KeySource;

// One exported block: its rectangle on the picture, in pixels, and its
// number in the labels.
struct BlockOutline {
    uint16_t x = 0, y = 0, width = 0, height = 0;
    uint16_t number = 0;
    bool operator==(const BlockOutline&) const = default;
};

// The exported blocks a view shows, oldest first. Shared by every copy of
// the view (a copy is a pointer's), so that telling the display before each
// key costs nothing however many there are, and two copies of one list
// compare equal at once; adding or taking one makes a new list.
class BlockOutlines {
public:
    BlockOutlines() = default;
    BlockOutlines(std::vector<BlockOutline> blocks)  // NOLINT: a list of blocks is one
        : list_(blocks.empty() ? nullptr : std::make_shared<const std::vector<BlockOutline>>(std::move(blocks))) {}
    BlockOutlines(std::initializer_list<BlockOutline> blocks) : BlockOutlines(std::vector<BlockOutline>(blocks)) {}

    const std::vector<BlockOutline>& items() const { return list_ ? *list_ : none(); }
    std::size_t size() const { return items().size(); }
    bool empty() const { return items().empty(); }
    const BlockOutline& operator[](std::size_t i) const { return items()[i]; }
    const BlockOutline& back() const { return items().back(); }
    auto begin() const { return items().begin(); }
    auto end() const { return items().end(); }
    // Whether both are the very list, not merely equal ones.
    bool same_list(const BlockOutlines& other) const { return list_ == other.list_; }
    void push_back(const BlockOutline& block) {
        std::vector<BlockOutline> more = items();
        more.push_back(block);
        *this = BlockOutlines(std::move(more));
    }
    void pop_back() { *this = BlockOutlines(std::vector<BlockOutline>(begin(), end() - 1)); }
    bool operator==(const BlockOutlines& other) const { return same_list(other) || items() == other.items(); }
    bool operator==(const std::vector<BlockOutline>& other) const { return items() == other; }

private:
    static const std::vector<BlockOutline>& none() {
        static const std::vector<BlockOutline> empty;
        return empty;
    }
    std::shared_ptr<const std::vector<BlockOutline>> list_;
};

// The frame's dots: every second pixel of its four edges in its colour,
// which the displays paint over the picture. The edges' ends are 16-bit
// sums: a frame that reaches past column or row 65535 has its far edge
// where the sum wraps to, and no dotted row or column across it.
struct FrameDots {
    uint16_t x = 0, y = 0, width = 0, height = 0;  // none while empty
    uint16_t colour = 0;
    bool operator==(const FrameDots&) const = default;
};

// Whether plane pixel (x, y) holds one of the dots.
bool frame_dot(uint32_t x, uint32_t y, const FrameDots& dots);

// What the key loop tells the display before each key: the rectangle to keep
// in view and everything the status line shows. Plain values, so the
// displays never read the selection state themselves.
struct SelectionView {
    uint16_t x = 0, y = 0, width = 8, height = 8;  // the frame, in pixels
    uint16_t colour = 0;
    // The key loop's frame as dots: they stay where it is while the
    // display outlines a drag's span in x, y, width and height.
    FrameDots dots;
    uint16_t width_limit = 8, height_limit = 8;  // the largest frame the size keys reach
    uint32_t picture_width = 0, picture_height = 0;
    uint16_t next_block = 0;
    bool sprite_mode = false;
    bool sprite_pieces = false;  // VELTRIN_SPRITES=pieces: the block is cut in pieces of up to 4 x 4 tiles
    std::string output_file;
    // The last export: the block it wrote and its size in tiles, or, with
    // `failure` set, why it wrote nothing (the line without the program's
    // name). Neither before the first Enter.
    bool exported = false;
    uint16_t last_block = 0, last_width_tiles = 0, last_height_tiles = 0;
    std::string failure;
    // The blocks this run has exported and not undone, oldest first, for
    // the outlines drawn on the picture.
    BlockOutlines blocks;
    // Tiles written to the output by this run, the empty tile included.
    uint32_t tiles_written = 0;
    // Whether the next export writes the empty tile of "-f" before its block.
    bool empty_tile_pending = false;
    // With VELTRIN_TILES=unique: the tiles the next export would add, the
    // empty tile included (the tiles the file does not hold yet, flips
    // counted as the same); -1 without the setting, where it adds every tile.
    int64_t frame_new_tiles = -1;
    // The tiles a program has for its own in VRAM: VELTRIN_VRAM_TILES, or
    // what SGDK's default layout leaves.
    uint32_t vram_budget = kSgdkUserTiles;
    // How many of the frame's tiles repeat a tile this run exported before,
    // or an earlier tile of the frame, as they are or flipped.
    RepeatCount frame_repeats;
    // The palette entries the picture's pixels use, entry i in bit i.
    uint16_t used_colours = 0xFFFF;
    // A one-off message for the status line (what an undo did or why it
    // could not); empty when there is none.
    std::string notice;
};

// Whether two views hold the same frame rectangle, whatever else differs.
inline bool same_rectangle(const SelectionView& a, const SelectionView& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

class Display {
public:
    virtual ~Display() = default;

    // The key loop is starting: a display that shows the screen looks at the
    // model's mode and, in graphics mode, comes up (the window shows, the
    // terminal enters its alternate screen).
    virtual void begin_selection() {}

    // Where the key loop's keys come from; nullptr means the console
    // keyboard. Asks only: a display that has come up gives its own source,
    // which presents the model and the selection before it waits.
    virtual KeySource* key_source() = 0;

    // The selection as it stands, before every key.
    virtual void show_selection(const SelectionView& view) = 0;
    // Whether the display shows the selection at all. One that does not is
    // not told it, so a scripted run does not build a view (with every
    // exported block of the run) for each of its keys.
    virtual bool shows_selection() const { return true; }

    // The key loop has ended: the display goes away before text mode.
    virtual void end_selection() {}

    // The picture being shown, for displays that name it (a window title).
    virtual void set_picture_name(std::string_view) {}
};

// The headless display: shows nothing, keys from the console keyboard.
class HeadlessDisplay final : public Display {
public:
    KeySource* key_source() override { return nullptr; }
    void show_selection(const SelectionView&) override {}
    bool shows_selection() const override { return false; }
};

// A display's one-line notices for the user (the window saying where the
// keys go), handed to whoever prints; the screen layer never prints itself.
// Without a printer they are dropped.
using NoticePrinter = void (*)(std::string_view line);
void set_notice_printer(NoticePrinter printer);
void display_notice(std::string_view line);

}  // namespace veltrin
