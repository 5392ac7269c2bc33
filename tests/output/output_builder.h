// Outputs made in memory as a run writes them for given frames, from the
// library's texts: the palette, the empty tile of "-f", each block's header
// and tiles in the run's order, and the model kept in step. The tests take
// their NAME.s, NAME.h and NAME.inc from here until the binary writes the
// GNU flavour and the companions itself.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "output/asm_source.h"
#include "output/output_model.h"

struct TestPicture {
    int width = 0, height = 0;
    std::array<veltrin::PaletteEntry, 16> palette{};
    std::function<uint8_t(int x, int y)> pixel;  // y = 0 the top row
    // Colour 0 outside the picture, as the export reads the screen there.
    uint8_t at(int x, int y) const { return x < width && y < height ? pixel(x, y) & 15 : 0; }
};

// An uncompressed BMP of 4 bits per pixel with the 40-byte header, as
// examples/logo.bmp is; the test fails on anything else.
TestPicture read_bmp4(const std::string& bytes);

class OutputBuilder {
public:
    OutputBuilder(TestPicture picture, std::string label, std::string picture_name, veltrin::OutputSwitches switches,
                  veltrin::AsmSyntax syntax);
    // Going on with an output read back (an append): `model` as read and recalled.
    OutputBuilder(TestPicture picture, veltrin::OutputModel model, std::string text);

    // An Enter on this frame (whole tiles): the empty tile first with "-f"
    // when the file has none, then the block.
    void export_block(veltrin::PixelRect frame);
    // The last export taken back.
    void undo();

    const std::string& text() const { return text_; }
    const veltrin::OutputModel& model() const { return model_; }
    // The palette block as the loader makes it, "$" numbers whatever the flavour.
    std::string palette_text() const;

private:
    TestPicture picture_;
    veltrin::OutputModel model_;
    std::string text_;
};
