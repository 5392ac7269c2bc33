// The test Session.
#include "support/test_session.h"

#include <gtest/gtest.h>

#include "picture/picture_loader.h"
#include "selection/key_loop.h"
#include "selection/selection_frame.h"

using namespace veltrin;

void TestSession::start(uint32_t width, uint32_t height, bool sprite) {
    session.run_options = {};
    session.run_options.sprite_mode = sprite;
    session.info_header = {};
    session.info_header.biWidth = width;
    session.info_header.biHeight = height;
    session.exports = {};
    session.block_number = 0;
    set_video_mode(screen, kGraphicsMode);
    session.size_limits = compute_size_limits(session.info_header, sprite);
    reset_frame(session);
}

void TestSession::open_output(const std::string& path, std::string_view palette, bool append) {
    output.reset();
    std::vector<std::string> notes;
    const OutputSettings settings{append, false, true, session.syntax,
                                  {session.run_options.sprite_mode, session.run_options.empty_first_tile, unique_tiles,
                                   sprite_pieces}};
    Expected<OutputFile> claimed = OutputFile::claim({path + ".picture", path, ""}, settings, notes);
    ASSERT_TRUE(claimed.ok()) << claimed.outcome().message();
    output.emplace(std::move(claimed.value()));
    std::vector<std::string> warnings;
    const Outcome begun = output->begin(palette, session.base_name.name, warnings);
    ASSERT_TRUE(begun.ok()) << begun.message();
    session.output = &*output;
    session.block_number = output->first_block();
}

void TestSession::keys(std::string_view codes, bool undo) {
    for (char c : codes) handle_key(session, undo && c == 'U' ? kUndoRequest : static_cast<uint8_t>(c));
}
