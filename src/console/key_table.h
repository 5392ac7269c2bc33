// The one key table: every key, wheel notch and zoom chord, what it does,
// where it works, and the command it stands for. The key loop's dispatch,
// the displays' own keys (display_pump.cpp), the wheel and the zoom, the
// "?" table, the key list of -h and of the manual page are all read from
// it, so adding a key is one entry here and its command's action in the
// key loop or the display pump.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltrin {

enum class Command : uint8_t {
    kNone,
    // The key loop's, for every key source, scripted input too.
    kExport,
    kLeave,
    kNextColour,
    kPreviousColour,
    kUp,
    kLeft,
    kRight,
    kDown,
    kHigher,
    kLower,
    kWider,
    kNarrower,
    // The displays' own: the key loop never acts on them.
    kStep,  // Shift+arrow: as many moves as the frame is tiles wide or high
    kUndo,
    kOutlines,
    kGrid,
    kRecentre,
    kGenesisColours,
    kTransparency,
    kAnimate,
    kSlower,
    kFaster,
    kKeyTable,
    // The displays' wheel (two tiles a notch) and the window's zoom.
    kScrollUp,
    kScrollDown,
    kScrollLeft,
    kScrollRight,
    kZoomIn,
    kZoomOut,
};

// Where a key works: for every key source (the key loop's keys), in both
// showing displays, or in the window alone.
enum class Works : uint8_t { kEverywhere, kDisplays, kWindow };

struct KeyAction {
    uint8_t code;           // the character code, or the scan code after the 0 of an extended key
    bool extended = false;  // only as an extended key (the loop ignores the 0 and takes any code alone)
    Command command = Command::kNone;
};

// What a display reports besides key codes: a wheel notch, or the zoom
// chords Ctrl = (or +) and Ctrl -.
enum class Gesture : uint8_t { kWheelUp, kWheelDown, kWheelLeft, kWheelRight, kPlusKey, kMinusKey };
// The modifier held with it, as the display reports it (Ctrl before Shift).
enum class Held : uint8_t { kNone, kShift, kCtrl };

struct GestureAction {
    Gesture gesture;
    Held held = Held::kNone;
    Command command = Command::kNone;
};

struct KeyBinding {
    const char* keys;  // as the key table writes them ("r / t")
    const char* does;
    Works works;
    std::vector<KeyAction> actions;       // none for what is no key (the mouse)
    std::vector<GestureAction> gestures{};  // the wheel's and the zoom's
};

// The table, in the order the key loop searches it and the help lists it.
const std::vector<KeyBinding>& key_bindings();

// The key loop's command for a code (0 to 255), or kNone: codes not in the
// table are ignored.
Command loop_command(int code);

// Which display asks.
enum class KeysFor { kWindow, kTerminal, kHelp };

// A display's own command for a key it received (an extended key's scan
// code with `extended`), or kNone when the key is for the key loop.
Command display_command(uint8_t code, bool extended, KeysFor display);
// A display's command for a gesture, or kNone when it does nothing there.
Command gesture_command(Gesture gesture, Held held, KeysFor display);

// The key table as a display shows it ("?"), or as -h prints it: one entry a
// line, each display listing only the keys that work in it, the help all of
// them with the window's own marked.
const std::vector<std::string>& binding_lines(KeysFor which);

// The same as rows of a troff table (tbl), for the manual page.
std::string binding_troff_rows();

}  // namespace veltrin
