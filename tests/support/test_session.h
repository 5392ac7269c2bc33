// A run's Session for tests of one room: a screen model of its own, the
// headless display, a keyboard, and an output claimed in a folder of the test's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/keyboard.h"
#include "output/output_file.h"
#include "screen/display.h"
#include "screen/video.h"
#include "selection/session.h"

struct TestSession {
    veltrin::ScreenModel screen;
    veltrin::HeadlessDisplay display;
    veltrin::Keyboard keyboard;
    veltrin::Session session{screen, display, keyboard};
    std::optional<veltrin::OutputFile> output;
    // The output's layout settings (VELTRIN_TILES=unique, VELTRIN_SPRITES=pieces).
    bool unique_tiles = false, sprite_pieces = false;

    // A picture of width x height (the height's 32 bits as biHeight holds
    // them) in graphics mode, with the limits of the mode; the frame at the start.
    void start(uint32_t width, uint32_t height, bool sprite = false);
    // Claims `path` as the output and begins it with a black palette
    // (appending with `append`); fails the test when that is refused.
    void open_output(const std::string& path, bool append = false);
    // The palette block open_output begins the file with.
    std::string palette_text() const;
    // Carries out the codes as the key loop does; 'U' in `codes` stands for
    // the display's undo request when `undo` is set.
    void keys(std::string_view codes, bool undo = false);
};
