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
#include "selection/selection_frame.h"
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
        std::vector<std::string> notes, warnings;
        OutputSettings settings;
        settings.companions = false;
        Expected<OutputFile> output = OutputFile::claim(names, settings, notes);
        if (output.failed() || output->begin("", block.label, warnings).failed()) {
            state.SkipWithError("cannot claim the output");
            return;
        }
        TileBlockSource source(screen, block);
        state.ResumeTiming();
        const Expected<ExportMark> exported = output->append(source, source.size(), source.head(), {});
        if (exported.failed()) state.SkipWithError(exported.outcome().message().c_str());
        state.PauseTiming();
        (void)output->finish();  // the sync at the end is not the export's
        state.ResumeTiming();
    }
    std::filesystem::remove(names.output);
    const int64_t tiles = (kSide / 8) * (kSide / 8);
    state.SetItemsProcessed(state.iterations() * tiles);
    state.SetBytesProcessed(state.iterations() * tiles * static_cast<int64_t>(kTileTextBytes));
}
BENCHMARK(BM_ExportWholePicture)->Unit(benchmark::kMillisecond)->UseRealTime();

// The repeat count of a 4096 x 4096 export: each of its 262,144 tiles
// looked up and added to the run's tiles, as Enter does in a display run.
template <class Tiles>
void count_whole_picture(benchmark::State& state) {
    load_random_picture();
    TileBlock block;
    block.width = block.height = static_cast<uint16_t>(kSide);
    for (auto _ : state) {
        Tiles tiles;
        if constexpr (requires { tiles.reserve(1); }) tiles.reserve((kSide / 8) * (kSide / 8));
        RepeatCount count;
        for_each_tile(screen, block, [&](const TileRows& rows) {
            count.add(tiles.add(rows));
            return true;
        });
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * (kSide / 8) * (kSide / 8));
}
void BM_RepeatsWholePicture(benchmark::State& state) { count_whole_picture<TileSet>(state); }
BENCHMARK(BM_RepeatsWholePicture)->Unit(benchmark::kMillisecond);
// The floor: the same tiles read, nothing looked up.
struct NoTiles {
    TileMatch add(const TileRows& rows) {
        benchmark::DoNotOptimize(rows[0]);
        return TileMatch::kNew;
    }
};
void BM_RepeatsFloorTilesRead(benchmark::State& state) { count_whole_picture<NoTiles>(state); }
BENCHMARK(BM_RepeatsFloorTilesRead)->Unit(benchmark::kMillisecond);

void BM_DrawEraseFrame(benchmark::State& state) {
    load_random_picture();
    HeadlessDisplay display;
    Keyboard keyboard;
    Session session(screen, display, keyboard);
    session.selection_frame = {0, 0, static_cast<uint16_t>(kSide), static_cast<uint16_t>(kSide), 5};
    for (auto _ : state) {
        draw_frame(session);
        erase_frame(session);
    }
    state.SetItemsProcessed(state.iterations() * 4 * (kSide / 2));  // outline pixels saved, painted, restored
}
BENCHMARK(BM_DrawEraseFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
