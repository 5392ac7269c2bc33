// What a durable export costs: blocks of one 8x8 tile appended to an output
// through the run's output object, synced to the disk before each is
// reported (as in a display) or once at the end (as in a scripted run).
//   veltrin_export_sync [BLOCKS] [FOLDER]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "output/output_file.h"
#include "output/tile_export.h"
#include "screen/video.h"

using namespace veltrin;

// The screen model these benchmarks draw on, as a run has one.
static ScreenModel screen;

namespace {

double run(const std::string& folder, int blocks, bool durable) {
    const std::string output = folder + "/sync.s";
    ::unlink(output.c_str());
    OutputSettings settings;
    settings.durable_writes = durable;
    settings.companions = false;
    Expected<Report<OutputFile>> claimed = OutputFile::claim({folder + "/sync.bmp", output, ""}, settings);
    if (claimed.failed()) {
        std::fprintf(stderr, "%s\n", claimed.outcome().message().c_str());
        std::exit(2);
    }
    OutputFile& file = claimed->value;
    if (file.begin({}, "sync").failed()) std::exit(2);
    set_video_mode(screen, kGraphicsMode);
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < blocks; ++n) {
        if (Outcome exported = file.export_frame(screen, {0, 0, 8, 8}); exported.failed()) {
            std::fprintf(stderr, "%s\n", exported.message().c_str());
            std::exit(2);
        }
    }
    if (Outcome finished = file.finish(); finished.failed()) std::exit(2);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return took.count() / blocks;
}

}  // namespace

int main(int argc, char** argv) {
    const int blocks = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::string folder = argc > 2 ? argv[2] : ".";
    for (int round = 0; round < 3; ++round) {
        const double batch = run(folder, blocks, false), durable = run(folder, blocks, true);
        std::printf("round %d: %d blocks, ms per export: synced once at the end %.3f, synced each %.3f\n", round,
                    blocks, batch, durable);
    }
}
