// Fuzz target: picture file bytes through the header verdict and, for a
// convertible picture, the loading and a scripted key stream with exports.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "selection/selection_state.h"
#include "fuzz_support.h"
#include "picture/picture_header.h"
#include "output/asm_source.h"
#include "picture/picture_loader.h"
#include "reliability/output_parse.h"
#include "screen/video.h"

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
    FuzzRun run;
    Session& s = run.session;
    BITMAPFILEHEADER file{};
    decode_picture_header(bytes.first(std::min(size, kHeaderBytes)), file, s.info_header);
    const HeaderStatus status = judge_picture_header(s.info_header);
    FUZZ_CHECK(status == HeaderStatus::kConvertible || status == HeaderStatus::kTooBig ||
               status == HeaderStatus::kNot16Colours || status == HeaderStatus::kCompressed);
    if (status != HeaderStatus::kConvertible) return 0;

    // bfReserved1, which the program never reads, picks the switches.
    s.run_options.sprite_mode = (file.bfReserved1 & 1) != 0;
    s.run_options.empty_first_tile = (file.bfReserved1 & 2) != 0;
    const bool empty_tile = s.run_options.empty_first_tile;
    s.base_name = {scratch_directory(), "P"};
    run.open_output(s.base_name.output_file(), read_palette(bytes, s.info_header), s.base_name.name);

    set_video_mode(run.screen, kGraphicsMode);
    s.size_limits = compute_size_limits(s.info_header, s.run_options.sprite_mode);
    plot_picture(run.screen, bytes, file, s.info_header);
    s.selection_frame = kStartFrame;
    for (char key : s.run_options.sprite_mode ? kSpriteKeys : kMapKeys) {
        if (!handle_key(s, static_cast<uint8_t>(key))) break;
        check_frame(s);
    }

    const ParsedOutput output = parse_output(read_output(s.base_name.output_file()), s.base_name.name);
    FUZZ_CHECK(output.ok);
    FUZZ_CHECK(output.empty_tile == empty_tile);
    FUZZ_CHECK(output.blocks.size() == kExports);
    for (const ParsedBlock& b : output.blocks) FUZZ_CHECK(b.tiles == std::size_t{b.width_tiles} * b.height_tiles);
    set_video_mode(run.screen, kTextMode);
    return 0;
}
