// What the fuzz targets share: a scratch directory for output files, a
// check that stops the run with a message, and the frame's invariants.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "console/keyboard.h"
#include "output/output_file.h"
#include "picture/bmp_headers.h"
#include "screen/display.h"
#include "screen/video.h"
#include "selection/key_loop.h"
#include "selection/selection_state.h"
#include "selection/session.h"

using namespace veltrin;

// Aborts with the failed condition, so libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

// One directory for the whole fuzzing process, under TMPDIR.
inline const std::string& scratch_directory() {
    static const std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/veltrin-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern + "/";
    }();
    return dir;
}

// One input's run: its own screen model, no display, and an output claimed
// afresh in the scratch directory.
struct FuzzRun {
    ScreenModel screen;
    HeadlessDisplay display;
    Keyboard keyboard;
    Session session{screen, display, keyboard};
    std::optional<OutputFile> output;

    // The output at `path`, new, begun with `palette`, written as `label`'s
    // under the session's switches.
    void open_output(const std::string& path, const std::array<PaletteEntry, 16>& palette, std::string_view label) {
        ::unlink(path.c_str());
        OutputSettings settings;
        settings.companions = false;
        settings.syntax = session.syntax;
        settings.switches = {session.run_options.sprite_mode, session.run_options.empty_first_tile};
        Expected<Report<OutputFile>> claimed = OutputFile::claim({path + ".bmp", path, ""}, settings);
        FUZZ_CHECK(claimed.ok());
        output.emplace(std::move(claimed->value));
        FUZZ_CHECK(output->begin(palette, label).ok());
        session.output = &*output;
    }
};

// The frame is whole tiles, starts inside the picture and is no larger than
// the largest size the size keys reach.
inline void check_frame(const Session& s) {
    const BITMAPINFOHEADER& info = s.info_header;
    const SelectionFrame& f = s.selection_frame;
    FUZZ_CHECK(f.x % 8 == 0 && f.y % 8 == 0);
    FUZZ_CHECK(f.width % 8 == 0 && f.height % 8 == 0);
    FUZZ_CHECK(f.width >= 8 && f.width <= reachable_limit(s.size_limits.width_limit));
    FUZZ_CHECK(f.height >= 8 && f.height <= reachable_limit(s.size_limits.height_limit));
    FUZZ_CHECK(f.x == 0 || f.x < info.biWidth);
    FUZZ_CHECK(f.y == 0 || f.y < picture_height_magnitude(info));
    FUZZ_CHECK(f.colour < 16);
}
