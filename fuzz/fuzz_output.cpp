// Fuzz target: bytes read as an existing output, as an appending run reads
// the NAME.s it goes on from: the palette, blocks with their tiles, name
// tables and pieces. A file that reads has blocks that tile it exactly,
// name-table entries among its tiles, and, with name tables, a catalogue
// of as many tiles as the file holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "genesis/name_table.h"
#include "output/asm_source.h"
#include "output/existing_output.h"

using namespace veltrin;

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz_output: %s\n", what);
    std::abort();
}

const std::string& palette() {
    static const std::string text = [] {
        std::string out;
        append_palette_block(out, "P", {});
        return out;
    }();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The palette in front, so that the fuzzer's bytes are the blocks.
    const bool gnu = size > 0 && (data[0] & 1) != 0;
    std::string text = gnu ? gnu_palette(palette()) : palette();
    if (size > 0) text.append(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const TileOrder order : {TileOrder::kMap, TileOrder::kSprite}) {
        const Expected<OutputModel> parsed = parse_output_blocks(text, palette(), "P", order);
        if (parsed.failed()) continue;
        const OutputModel& model = parsed.value();
        require(model.bytes() == text.size(), "the blocks do not end where the file ends");
        uint64_t at = model.palette_bytes;
        for (const BlockRecord& block : model.blocks) {
            if (model.empty_tile && model.empty_tile->before_block == block.number) at = block.start;
            require(block.start == at && block.end > block.start, "a block out of place");
            at = block.end;
        }
        if (model.switches.unique_tiles) {
            const Expected<UniqueTiles> tiles = collect_tiles(text, model);
            if (tiles.ok()) require(tiles->size() == model.tiles(), "a catalogue of another size");
        }
    }
    return 0;
}
