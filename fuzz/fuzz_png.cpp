// Fuzz target: PNG file bytes through libspng into the 4-bit picture, and
// for a picture taken, the loading and a scripted key stream with exports.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz_support.h"
#include "output/asm_source.h"
#include "picture/picture_loader.h"
#include "picture/png_picture.h"
#include "reliability/output_parse.h"
#include "screen/video.h"

using namespace veltrin;

namespace {

constexpr std::string_view kKeys = "\r+rrf\rMMPP\rKH-t\r\033";
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The signature is given, so every input reaches the decoder.
    PictureRead read;
    ZeroedBytes bytes(sizeof kSignature + size + kFileSlack);
    std::memcpy(bytes.data(), kSignature, sizeof kSignature);
    if (size > 0) std::memcpy(bytes.data() + sizeof kSignature, data, size);
    read.bytes.block = FileBytes(std::move(bytes));
    read.bytes.size = sizeof kSignature + size;
    const std::vector<std::string> lines = read_png_picture("fuzz.png", read);
    FUZZ_CHECK(read.png.has_value());
    FUZZ_CHECK(!png_information_screen("fuzz.png", *read.png, true).empty());
    if (read.status != HeaderStatus::kConvertible) {
        FUZZ_CHECK(lines.size() == 1 && !lines[0].empty());  // every refusal says why, in one line
        FUZZ_CHECK(read.bytes.size == 0);
        return 0;
    }
    // What is taken is a whole 4-bit picture within the size limits.
    const BITMAPINFOHEADER& info = read.info;
    FUZZ_CHECK(info.biBitCount == 4 && info.biCompression == 0);
    FUZZ_CHECK(info.biWidth >= 1 && info.biWidth <= kMaxPictureSide);
    FUZZ_CHECK(picture_height_magnitude(info) >= 1 && picture_height_magnitude(info) <= kMaxPictureSide);
    FUZZ_CHECK(rows_in_file(read.bytes.bytes(), read.file, info) == picture_height_magnitude(info));

    FuzzRun run;
    Session& s = run.session;
    s.info_header = info;
    s.base_name = {scratch_directory(), "P"};
    run.open_output(s.base_name.output_file(), read_palette(read.bytes.bytes(), info), s.base_name.name);
    Expected<Report<LoadedPicture>> loaded = load_picture(run.screen, read, "fuzz.png", false, true);
    FUZZ_CHECK(loaded.ok());
    FUZZ_CHECK(loaded->warnings.empty());
    s.size_limits = loaded->value.size_limits;
    s.selection_frame = kStartFrame;
    for (char key : kKeys) {
        if (!handle_key(s, static_cast<uint8_t>(key))) break;
        check_frame(s);
    }
    const ParsedOutput output = parse_output(read_output(s.base_name.output_file()), s.base_name.name);
    FUZZ_CHECK(output.ok);
    FUZZ_CHECK(output.blocks.size() == 4);
    set_video_mode(run.screen, kTextMode);
    return 0;
}
