// Microbenchmarks of the inner loops: pixel access over a 4096 x 4096 picture,
// the loader's row unpacking, the tile text, the whole export and the
// frame's outline.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "output/asm_source.h"
#include "output/output_file.h"
#include "output/tile_export.h"
#include "picture/base_name.h"
#include "screen/display.h"
#include "screen/video.h"
#include "screen/view.h"
#include "selection/session.h"

using namespace veltrin;

// The screen model these benchmarks draw on, as a run has one.
static ScreenModel screen;

namespace {

constexpr uint32_t kSide = 4096;

// A 4096 x 4096 picture of pseudo-random indices, as the loader leaves it.
void load_random_picture() {
    set_video_mode(screen, kGraphicsMode);
    screen.reserve_area(kSide + 1, kSide);
    std::mt19937 random(20240601);
    std::vector<uint8_t> row(kSide / 2);
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint8_t& byte : row) byte = static_cast<uint8_t>(random());
        screen.put_nibble_row(static_cast<uint16_t>(y), row.data(), row.size());
    }
}

void BM_WritePixel(benchmark::State& state) {
    set_video_mode(screen, kGraphicsMode);
    screen.reserve_area(kSide + 1, kSide);
    for (auto _ : state) {
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x)
                write_pixel(screen, (x ^ y) & 15, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_WritePixel)->Unit(benchmark::kMillisecond);

void BM_ReadPixel(benchmark::State& state) {
    load_random_picture();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x) sum += read_pixel(screen, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_ReadPixel)->Unit(benchmark::kMillisecond);

// Off the contiguous area every access goes through the plane's pages.
void BM_ReadPixelOffArea(benchmark::State& state) {
    set_video_mode(screen, kGraphicsMode);
    for (uint32_t y = 0; y < 1024; ++y)
        for (uint32_t x = 0; x < 1024; ++x)
            write_pixel(screen, 1 + (x & 7), static_cast<uint16_t>(20000 + x), static_cast<uint16_t>(20000 + y));
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t y = 0; y < 1024; ++y)
            for (uint32_t x = 0; x < 1024; ++x)
                sum += read_pixel(screen, static_cast<uint16_t>(20000 + x), static_cast<uint16_t>(20000 + y));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_ReadPixelOffArea)->Unit(benchmark::kMillisecond);

void BM_PutNibbleRow(benchmark::State& state) {
    set_video_mode(screen, kGraphicsMode);
    screen.reserve_area(kSide + 1, kSide);
    std::vector<uint8_t> row(kSide / 2, 0x5A);
    for (auto _ : state) {
        for (uint32_t y = 0; y < kSide; ++y) screen.put_nibble_row(static_cast<uint16_t>(y), row.data(), row.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_PutNibbleRow)->Unit(benchmark::kMillisecond);

// One tile's text from packed rows (the path for tiles that leave the area).
void BM_TileTextFromRows(benchmark::State& state) {
    const std::array<uint32_t, 8> rows{0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210,
                                       0x0F1E2D3C, 0x4B5A6978, 0x8796A5B4, 0xC3D2E1F0};
    std::string text(kTileTextBytes, '\0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(put_tile_text(text.data(), rows));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kTileTextBytes);
}
BENCHMARK(BM_TileTextFromRows);

// One tile's text straight from the picture's store (the export's usual path).
void BM_TileTextFromStore(benchmark::State& state) {
    load_random_picture();
    std::string text(kTileTextBytes, '\0');
    uint32_t tx = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(put_tile_text(text.data(), screen.area_row(64) + tx / 2, screen.area_step(), false));
        benchmark::ClobberMemory();
        tx = (tx + 8) % kSide;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kTileTextBytes);
}
BENCHMARK(BM_TileTextFromStore);

// The whole export text of a 4096 x 4096 frame in map order, 262,144 tiles.
void BM_TileBlockText(benchmark::State& state) {
    load_random_picture();
    TileBlock block;
    block.width = block.height = static_cast<uint16_t>(kSide);
    block.label = "BIG";
    for (auto _ : state) {
        std::string text = tile_block_text(screen, block);
        benchmark::DoNotOptimize(text.data());
    }
    const int64_t tiles = (kSide / 8) * (kSide / 8);
    state.SetItemsProcessed(state.iterations() * tiles);
    state.SetBytesProcessed(state.iterations() * tiles * static_cast<int64_t>(kTileTextBytes));
}
BENCHMARK(BM_TileBlockText)->Unit(benchmark::kMillisecond);

// The whole export of a 4096 x 4096 frame into a file, as Enter does it:
// made and written in pieces by the write helper through the run's output
// object; a new output is claimed between iterations, outside the timing.
void BM_ExportWholePicture(benchmark::State& state) {
    load_random_picture();
    TileBlock block;
    block.width = block.height = static_cast<uint16_t>(kSide);
    block.label = "veltrin_bench";
    const std::string folder = std::filesystem::temp_directory_path().string();
    const OutputNames names{folder + "/veltrin_bench.bmp", folder + "/veltrin_bench.s", ""};
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(names.output);
        OutputSettings settings;
        settings.companions = false;
        Expected<Report<OutputFile>> claimed = OutputFile::claim(names, settings);
        if (claimed.failed() || claimed->value.begin({}, block.label).failed()) {
            state.SkipWithError("cannot claim the output");
            return;
        }
        OutputFile& output = claimed->value;
        state.ResumeTiming();
        const Outcome exported = output.export_frame(screen, {block.x, block.y, block.width, block.height});
        if (exported.failed()) state.SkipWithError(exported.message().c_str());
        state.PauseTiming();
        (void)output.finish();  // the sync at the end is not the export's
        state.ResumeTiming();
    }
    std::filesystem::remove(names.output);
    const int64_t tiles = (kSide / 8) * (kSide / 8);
    state.SetItemsProcessed(state.iterations() * tiles);
    state.SetBytesProcessed(state.iterations() * tiles * static_cast<int64_t>(kTileTextBytes));
}
BENCHMARK(BM_ExportWholePicture)->Unit(benchmark::kMillisecond)->UseRealTime();

// The repeat count of a 4096 x 4096 export: each of its 262,144 tiles
// looked up and added to the run's tiles, as Enter does in a display run;
// one by one, and fed a few hundred at a time as the key loop does.
template <class Add>
void count_whole_picture(benchmark::State& state, Add add) {
    load_random_picture();
    TileBlock block;
    block.width = block.height = static_cast<uint16_t>(kSide);
    for (auto _ : state) {
        TileSet tiles;
        benchmark::DoNotOptimize(add(tiles, block));
    }
    state.SetItemsProcessed(state.iterations() * (kSide / 8) * (kSide / 8));
}
void BM_RepeatsWholePicture(benchmark::State& state) {
    count_whole_picture(state, [](TileSet& tiles, const TileBlock& block) {
        TileFeed feed(tiles, block_tiles(block));
        for_each_tile(screen, block, [&](const TileRows& rows) {
            feed.add(rows);
            return true;
        });
        return feed.finish();
    });
}
BENCHMARK(BM_RepeatsWholePicture)->Unit(benchmark::kMillisecond);
void BM_RepeatsWholePictureOneByOne(benchmark::State& state) {
    count_whole_picture(state, [](TileSet& tiles, const TileBlock& block) {
        tiles.reserve(block_tiles(block));
        RepeatCount count;
        for_each_tile(screen, block, [&](const TileRows& rows) {
            count.add(tiles.add(rows));
            return true;
        });
        return count;
    });
}
BENCHMARK(BM_RepeatsWholePictureOneByOne)->Unit(benchmark::kMillisecond);
// The floor: the same tiles read, nothing looked up.
void BM_RepeatsFloorTilesRead(benchmark::State& state) {
    count_whole_picture(state, [](TileSet&, const TileBlock& block) {
        uint32_t sum = 0;
        for_each_tile(screen, block, [&](const TileRows& rows) {
            sum += rows[0];
            return true;
        });
        return sum;
    });
}
BENCHMARK(BM_RepeatsFloorTilesRead)->Unit(benchmark::kMillisecond);

// One Genesis screen of the view as a display draws it: the picture, the
// frame's dots over it and its outline.
void BM_DrawViewWithFrame(benchmark::State& state) {
    load_random_picture();
    SelectionView view;
    view.x = view.y = 8;
    view.width = view.height = 256;
    view.dots = {8, 8, 256, 256, 5};
    view.picture_width = view.picture_height = kSide;
    std::vector<Rgb8> image;
    for (auto _ : state) {
        draw_view(screen, {0, 0}, 320, 224, view, ViewMarks{}, image);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetItemsProcessed(state.iterations() * 320 * 224);
}
BENCHMARK(BM_DrawViewWithFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
