// Fuzz target: picture file bytes through the header verdict and, for a
// convertible picture, the loading and a scripted key stream with exports.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "driver/driver.h"
#include "selection/selection_state.h"
#include "fuzz_support.h"
#include "picture/picture_header.h"
#include "picture/picture_loader.h"
#include "reliability/output_parse.h"
#include "screen/video.h"
#include "selection/selection_frame.h"

using namespace veltrin;

namespace {

// Exports an 8 x 8 block, a grown and recoloured one, a moved one and one
// back at the top left. Sprite mode also jumps to its limits (at most 40).
constexpr std::string_view kMapKeys = "\r+rrf\rMMPP\rKH-t\r\033";
constexpr std::string_view kSpriteKeys = "\r+rrf\rMMPP\rKHtg\r\033";
constexpr std::size_t kExports = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    reset_run_state();
    decode_picture_header(bytes.first(std::min(size, kHeaderBytes)), file_header, info_header);
    const HeaderStatus status = judge_picture_header(info_header);
    FUZZ_CHECK(status == HeaderStatus::kConvertible || status == HeaderStatus::kTooBig ||
               status == HeaderStatus::kNot16Colours || status == HeaderStatus::kCompressed);
    if (status != HeaderStatus::kConvertible) return 0;

    // bfReserved1, which the program never reads, picks the switches.
    run_options.sprite_mode = (file_header.bfReserved1 & 1) != 0;
    run_options.empty_first_tile = (file_header.bfReserved1 & 2) != 0;
    const bool empty_tile = run_options.empty_first_tile;
    const BaseName base{scratch_directory(), "P"};
    const std::string path = base.output_file();
    {
        const std::string palette = palette_block_text(bytes, info_header, base.name);
        std::FILE* out = std::fopen(path.c_str(), "wb");
        FUZZ_CHECK(out != nullptr);
        std::fwrite(palette.data(), 1, palette.size(), out);
        std::fclose(out);
    }

    set_video_mode(kGraphicsMode);
    size_limits = compute_size_limits(info_header, run_options.sprite_mode);
    plot_picture(bytes, file_header, info_header);
    block_number = 0;
    reset_frame();
    for (char key : run_options.sprite_mode ? kSpriteKeys : kMapKeys) {
        if (!handle_key(static_cast<uint8_t>(key), base)) break;
        check_frame(info_header);
    }

    const ParsedOutput output = parse_output(read_output(path), base.name);
    FUZZ_CHECK(output.ok);
    FUZZ_CHECK(output.empty_tile == empty_tile);
    FUZZ_CHECK(output.blocks.size() == kExports);
    for (const ParsedBlock& b : output.blocks) FUZZ_CHECK(b.tiles == std::size_t{b.width_tiles} * b.height_tiles);
    set_video_mode(kTextMode);
    return 0;
}
