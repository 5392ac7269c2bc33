// NAME.s as the format describes it, built for given frames by the tests
// themselves: printf formats of the documented layout (the palette words,
// the empty tile, each block's header and tiles, the GNU flavour's "0x" and
// weak empty tile), and the record of what the file holds worked out from
// those bytes. Nothing of src/output makes the text, so a fault there
// cannot make the expected bytes agree with it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

class ExpectedSource {
public:
    ExpectedSource(TestPicture picture, std::string label, std::string picture_name, veltrin::OutputSwitches switches,
                   veltrin::AsmSyntax syntax);

    // An Enter on this frame (whole tiles): the empty tile first with "-f"
    // when the file has none, then the block.
    void export_block(veltrin::PixelRect frame);
    // The last export taken back, with the empty tile that came with it.
    void undo();

    const std::string& text() const { return text_; }
    // What the file holds, in the program's terms, as these bytes give it.
    const veltrin::OutputModel& model() const { return model_; }
    // The palette block in the "$" flavour, as the picture gives it.
    std::string palette_text() const;

private:
    TestPicture picture_;
    veltrin::OutputModel model_;
    std::string text_;
};
