// The PC key codes every key source delivers and the key loop carries out:
// an ordinary key is its character code, an extended key is kExtended
// followed by its scan code. The one place a key code is named.
#pragma once

#include <cstdint>

namespace veltrin {

namespace key {
// Comes before the scan code of an extended key (arrows, F1, ...).
inline constexpr uint8_t kExtended = 0;
inline constexpr uint8_t kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27;

// The frame's keys besides the moves: one tile wider, narrower, higher,
// lower; the next and the previous frame colour.
inline constexpr uint8_t kWider = 'r', kNarrower = 't', kHigher = 'f', kLower = 'g';
inline constexpr uint8_t kNextColour = '+', kPreviousColour = '-';
// Brings up the key table (as F1 does); the key loop ignores it.
inline constexpr uint8_t kKeyTable = '?';
// The displays' own keys, which the key loop's table ignores, so they never
// change the frame or the output through it: undo the last export, show or
// hide the exported blocks' outlines and the tile grid, bring the view back
// to the frame, preview the picture in the colours the Genesis shows, and
// show colour 0, which the Genesis shows through, as a checkerboard.
inline constexpr uint8_t kUndo = 'u', kOutlines = 'o', kGrid = '#', kRecentre = 'c', kGenesisColours = 'v';
inline constexpr uint8_t kTransparency = '0';
// Plays the exported blocks of the frame's size one after another, slower or faster.
inline constexpr uint8_t kAnimate = 'a', kSlower = '[', kFaster = ']';
}  // namespace key

namespace scan {
inline constexpr uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63;
inline constexpr uint8_t kF6 = 64, kF7 = 65, kF8 = 66, kF9 = 67, kF10 = 68;
inline constexpr uint8_t kHome = 71, kUp = 72, kPageUp = 73, kLeft = 75, kRight = 77;
inline constexpr uint8_t kEnd = 79, kDown = 80, kPageDown = 81, kInsert = 82, kDelete = 83;
inline constexpr uint8_t kShiftTab = 15, kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117;
inline constexpr uint8_t kCtrlPageDown = 118, kCtrlHome = 119, kCtrlPageUp = 132;
inline constexpr uint8_t kF11 = 133, kF12 = 134;
// Shift with an arrow, as the window and the terminal display read it: they
// turn it into as many move codes as the frame is tiles wide or high, so
// these never reach the key loop (the console keyboard gives plain arrows).
inline constexpr uint8_t kStepUp = 240, kStepLeft = 241, kStepRight = 242, kStepDown = 243;
}  // namespace scan

// The key loop moves the frame on the arrows' scan codes alone; they are the
// codes of "H", "K", "M" and "P", so those letters move it too.
static_assert(scan::kUp == 'H' && scan::kLeft == 'K' && scan::kRight == 'M' && scan::kDown == 'P');

}  // namespace veltrin
