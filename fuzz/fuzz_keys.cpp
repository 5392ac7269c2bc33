// Fuzz target: key codes through the key loop over a small fixed picture.
// After every key the frame is whole tiles within its limits, erasing it
// gives back the loaded picture exactly, and every export appends one
// block whose tile count matches its size words.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "selection/selection_state.h"
#include "fuzz_support.h"
#include "output/tile_export.h"
#include "picture/picture_loader.h"
#include "plane_copy.h"
#include "reliability/output_parse.h"
#include "screen/video.h"
#include "support/bmp_builder.h"

using namespace veltrin;

namespace {

struct Picture {
    int32_t width, height;  // negative height: stored top-down
};
// Odd sizes that the size keys cannot meet exactly, a sliver, and one as
// big as the screen.
constexpr Picture kPictures[] = {{37, 21}, {40, 24}, {5, 3}, {17, -9}, {320, 200}, {1, 64}, {64, 1}, {0, 0}};

const std::vector<uint8_t>& picture_bytes(std::size_t index) {
    static std::vector<std::vector<uint8_t>> built = [] {
        std::vector<std::vector<uint8_t>> all;
        for (const Picture& p : kPictures) {
            BmpSpec spec;
            spec.width = p.width;
            spec.height = p.height;
            spec.pixel = [](int x, int y) { return static_cast<uint8_t>((x * 5 + y * 11 + x * y) % 16); };
            all.push_back(build_bmp(spec));
        }
        return all;
    }();
    return built[index];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the picture and the switches; the rest are keys.
    const uint8_t setup = data[0];
    const std::vector<uint8_t>& bytes = picture_bytes(setup % std::size(kPictures));

    FuzzRun run;
    Session& s = run.session;
    s.run_options.sprite_mode = (setup & 0x40) != 0;
    s.run_options.empty_first_tile = (setup & 0x80) != 0;
    BITMAPFILEHEADER file{};
    decode_picture_header(bytes, file, s.info_header);
    s.base_name = {scratch_directory(), "K"};
    const std::string path = s.base_name.output_file();
    run.open_output(path, {}, s.base_name.name);

    set_video_mode(run.screen, kGraphicsMode);
    s.size_limits = compute_size_limits(s.info_header, s.run_options.sprite_mode);
    plot_picture(run.screen, bytes, file, s.info_header);
    const PlaneCopy loaded = PlaneCopy::take(run.screen);

    s.selection_frame = kStartFrame;
    std::size_t written = read_output(path).size();  // the palette
    for (std::size_t i = 1; i < size; ++i) {
        const uint16_t block_before = run.output->record().next_block();
        const bool more = handle_key(s, data[i]);
        check_frame(s);
        if (data[i] == 13) {
            const std::string text = read_output(path);
            FUZZ_CHECK(run.output->record().next_block() == block_before + 1);
            ParsedOutput appended = parse_blocks(std::string_view(text).substr(written), "K", block_before);
            FUZZ_CHECK(appended.ok && appended.blocks.size() == 1);
            const ParsedBlock& b = appended.blocks[0];
            FUZZ_CHECK(b.tiles == std::size_t{b.width_tiles} * b.height_tiles);
            FUZZ_CHECK(b.width_tiles == s.selection_frame.width / 8u && b.height_tiles == s.selection_frame.height / 8u);
            written = text.size();
        }
        FUZZ_CHECK(loaded.matches(run.screen));  // the frame is drawn over the picture, never into it
        if (!more) break;
    }
    return 0;
}
