// Reading and judging the picture's headers.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "picture/bmp_headers.h"

namespace veltrin {

// The verdict: -1 can be converted, 1 too big, 2 not 4 bits per pixel,
// 3 compressed, 4 the file could not be opened.
using HeaderStatus = int;

inline constexpr HeaderStatus kConvertible = -1;
inline constexpr HeaderStatus kTooBig = 1;
inline constexpr HeaderStatus kNot16Colours = 2;
inline constexpr HeaderStatus kCompressed = 3;
inline constexpr HeaderStatus kCannotOpen = 4;

// The largest side, in pixels, whose whole tiles 16-bit coordinates can hold.
inline constexpr uint32_t kMaxPictureSide = 65528;

// The verdict on already decoded records.
HeaderStatus judge_picture_header(const BITMAPINFOHEADER& info);

// Opens `name`, fills the run's two records from its first 54 bytes and
// judges them. A file that cannot be opened leaves the records zero, names
// the file and the reason on standard error and gives kCannotOpen.
HeaderStatus read_picture_header(const std::string& name);

}  // namespace veltrin
