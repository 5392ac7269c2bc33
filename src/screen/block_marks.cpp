// The exported blocks' outlines and plates, laid out a block at a time and
// found by where they lie.
#include "screen/block_marks.h"

#include <algorithm>
#include <string>

namespace veltrin {

namespace {

constexpr int64_t kPlateHeight = 7;  // a digit's 5 rows and a pixel above and below
constexpr int64_t kBucketW = 32, kBucketH = 8;
constexpr int64_t kCell = 128;

int64_t plate_width(uint16_t number) { return 4 * int64_t(std::to_string(number).size()) + 1 + 1; }

uint64_t key(int64_t x, int64_t y) { return uint64_t(x) << 32 | uint64_t(uint32_t(y)); }

uint64_t rect_key(const BlockOutline& b) {
    return uint64_t{b.x} << 48 | uint64_t{b.y} << 32 | uint64_t{b.width} << 16 | b.height;
}

// Calls `visit` with the key of each cell (of w x h pixels) that the rectangle meets.
template <typename Visit>
void for_cells(int64_t x, int64_t y, int64_t w, int64_t h, int64_t cw, int64_t ch, Visit visit) {
    if (w <= 0 || h <= 0) return;
    for (int64_t cy = y / ch; cy <= (y + h - 1) / ch; ++cy) {
        for (int64_t cx = x / cw; cx <= (x + w - 1) / cw; ++cx) visit(key(cx, cy));
    }
}

// The strips of an outline's edges: the amber line and the black one inside it.
template <typename Visit>
void for_edges(const BlockOutline& b, Visit visit) {
    const int64_t x = b.x, y = b.y, w = b.width, h = b.height;
    const int64_t tw = std::min<int64_t>(2, w), th = std::min<int64_t>(2, h);
    visit(x, y, w, th);
    visit(x, y + h - th, w, th);
    visit(x, y, tw, h);
    visit(x + w - tw, y, tw, h);
}

bool meets(const PlaneRect& a, int64_t x, int64_t y, int64_t w, int64_t h) {
    return x < int64_t{a.x} + a.width && int64_t{a.x} < x + w && y < int64_t{a.y} + a.height && int64_t{a.y} < y + h;
}

}  // namespace

void BlockMarks::update(const BlockOutlines& blocks, std::vector<PlaneRect>* changed) {
    if (blocks.same_list(blocks_)) return;
    const auto [held, wanted] = std::mismatch(blocks_.begin(), blocks_.end(), blocks.begin(), blocks.end());
    const std::size_t same = static_cast<std::size_t>(held - blocks_.begin());
    const auto report = [&](std::size_t i) {
        if (changed == nullptr) return;
        const BlockOutline& b = blocks_[i];
        changed->push_back({b.x, b.y, b.width, b.height});
        changed->push_back(plates_[i]);
    };
    while (plates_.size() > same) {
        report(plates_.size() - 1);
        remove_last();
    }
    blocks_ = blocks;
    for (std::size_t i = same; i < blocks.size(); ++i) {
        add(blocks[i]);
        report(i);
    }
}

void BlockMarks::add(const BlockOutline& block) {
    const auto index = static_cast<uint32_t>(plates_.size());
    // The plate: along the block's top, then row by row below; past the
    // block's bottom a row holds one plate, so the search always ends.
    const int64_t w = plate_width(block.number), h = kPlateHeight + 1;
    const auto covered = [&](int64_t x, int64_t y) -> const PlaneRect* {
        const PlaneRect* found = nullptr;
        for_cells(x, y, w, h, kBucketW, kBucketH, [&](uint64_t k) {
            if (found != nullptr) return;
            const auto it = plate_buckets_.find(k);
            if (it == plate_buckets_.end()) return;
            for (const uint32_t i : it->second) {
                if (meets(plates_[i], x, y, w, h)) {
                    found = &plates_[i];
                    return;
                }
            }
        });
        return found;
    };
    const int64_t right = std::max<int64_t>(int64_t{block.x} + block.width - 1, int64_t{block.x} + 1 + w);
    const int64_t left = int64_t{block.x} + 1, top = int64_t{block.y} + 1, bottom = int64_t{block.y} + block.height;
    // The first row that reaches past the block's bottom: from there on each
    // row is tried at `left` alone, so the rows found full before can be
    // skipped (a pile of blocks at one place would cost a row each).
    const int64_t rows_in = top + h > bottom ? 0 : (bottom - top - h) / h + 1;
    const int64_t first_below = top + rows_in * h;
    const uint64_t column = key(left, first_below);
    int64_t x = left, y = top;
    for (;;) {
        if (y == first_below && x == left) {
            const auto full = full_rows_.find(column);
            if (full != full_rows_.end() && w >= full->second.width) y = full->second.until;
        }
        const PlaneRect* other = covered(x, y);
        if (other == nullptr) break;
        x = int64_t{other->x} + other->width;
        if (x + w > right || y + h > bottom) {
            x = left;
            y += h;
        }
    }
    // Full up to this plate's row, and that row now too, for a plate as wide
    // or wider (a wider one meets whatever met this one).
    if (y >= first_below) full_rows_[column] = {y + h, w};
    plates_.push_back({uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h)});
    for_cells(x, y, w, h, kBucketW, kBucketH, [&](uint64_t k) { plate_buckets_[k].push_back(index); });
    for_cells(x, y, w, h, kCell, kCell, [&](uint64_t k) { plate_cells_[k].push_back(index); });
    // The outline: a rectangle already outlined has its slot; a new one gets one.
    const auto emplaced = slot_of_rect_.try_emplace(rect_key(block), static_cast<uint32_t>(slots_.size()));
    const uint32_t slot = emplaced.first->second;  // a plain name: lambdas below use it
    if (emplaced.second) {
        slots_.emplace_back();
        if (block.width > 0 && block.height > 0) {
            for_edges(block, [&](int64_t ex, int64_t ey, int64_t ew, int64_t eh) {
                for_cells(ex, ey, ew, eh, kCell, kCell, [&](uint64_t k) {
                    std::vector<uint32_t>& in = outline_cells_[k];
                    if (in.empty() || in.back() != slot) in.push_back(slot);
                });
            });
        }
    }
    slots_[slot].push_back(index);
    slot_of_.push_back(slot);
}

void BlockMarks::remove_last() {
    const auto index = static_cast<uint32_t>(plates_.size() - 1);
    const BlockOutline& block = blocks_[index];
    const PlaneRect plate = plates_.back();
    full_rows_.clear();  // the rows this plate filled are free again
    const auto take = [&](Cells& cells, uint32_t value) {
        return [&cells, value](uint64_t k) {
            const auto it = cells.find(k);
            if (it == cells.end() || it->second.empty() || it->second.back() != value) return;
            it->second.pop_back();
            if (it->second.empty()) cells.erase(it);
        };
    };
    for_cells(plate.x, plate.y, plate.width, plate.height, kBucketW, kBucketH, take(plate_buckets_, index));
    for_cells(plate.x, plate.y, plate.width, plate.height, kCell, kCell, take(plate_cells_, index));
    plates_.pop_back();
    const uint32_t slot = slot_of_.back();
    slot_of_.pop_back();
    slots_[slot].pop_back();
    if (slots_[slot].empty()) {
        // Its rectangle's first block: the slot is the last one made.
        if (block.width > 0 && block.height > 0) {
            for_edges(block, [&](int64_t ex, int64_t ey, int64_t ew, int64_t eh) {
                for_cells(ex, ey, ew, eh, kCell, kCell, take(outline_cells_, slot));
            });
        }
        slot_of_rect_.erase(rect_key(block));
        slots_.pop_back();
    }
}

void BlockMarks::meeting(PlaneRect part, std::vector<uint32_t>& outlines, std::vector<uint32_t>& plates) const {
    outlines.clear();
    plates.clear();
    for_cells(part.x, part.y, part.width, part.height, kCell, kCell, [&](uint64_t k) {
        if (const auto it = outline_cells_.find(k); it != outline_cells_.end()) {
            for (const uint32_t slot : it->second) outlines.push_back(slots_[slot].back());
        }
        if (const auto it = plate_cells_.find(k); it != plate_cells_.end()) {
            for (const uint32_t i : it->second) {
                if (meets(plates_[i], part.x, part.y, part.width, part.height)) plates.push_back(i);
            }
        }
    });
    for (std::vector<uint32_t>* found : {&outlines, &plates}) {
        std::sort(found->begin(), found->end());
        found->erase(std::unique(found->begin(), found->end()), found->end());
    }
}

std::vector<PlaneRect> plate_layout(const BlockOutlines& blocks) { return BlockMarks(blocks).plates(); }

}  // namespace veltrin
