// The test Session.
#include "support/test_session.h"

#include <gtest/gtest.h>

#include "output/asm_source.h"
#include "picture/picture_loader.h"
#include "selection/key_loop.h"

using namespace veltrin;

// Resets the run options, so switches a test wants beyond `sprite` are set after this call. The
// header is filled before compute_size_limits, which works from it.
void TestSession::start(uint32_t width, uint32_t height, bool sprite) {
    session.run_options = {};
    session.run_options.sprite_mode = sprite;
    session.info_header = {};
    session.info_header.biWidth = width;
    session.info_header.biHeight = height;
    session.exports = {};
    set_video_mode(screen, kGraphicsMode);
    session.size_limits = compute_size_limits(session.info_header, sprite);
    session.selection_frame = kStartFrame;
}

void TestSession::open_output(const std::string& path, bool append) {
    // Destroys the output of an earlier call before the new claim is made.
    output.reset();
    // The settings are taken from the session as it stands now; later changes to its options do
    // not reach them.
    const OutputSettings settings{append, false, true, session.syntax,
                                  {session.run_options.sprite_mode, session.run_options.empty_first_tile, unique_tiles,
                                   sprite_pieces}};
    Expected<Report<OutputFile>> claimed = OutputFile::claim({path + ".picture", path, ""}, settings);
    ASSERT_TRUE(claimed.ok()) << claimed.outcome().message();
    output.emplace(std::move(claimed->value));
    const Expected<std::vector<std::string>> begun = output->begin({}, session.base_name.name);
    ASSERT_TRUE(begun.ok()) << begun.outcome().message();
    // This points into `output`, so it holds only until the next open_output resets that.
    session.output = &*output;
}

std::string TestSession::palette_text() const {
    std::string text;
    append_palette_block(text, session.base_name.name, {}, session.syntax);
    return text;
}

void TestSession::keys(std::string_view codes, bool undo) {
    // Without `undo`, 'U' goes through as its own code. The cast keeps codes above 127 from
    // turning negative.
    for (char c : codes) handle_key(session, undo && c == 'U' ? kUndoRequest : static_cast<uint8_t>(c));
}
