// The one key table: every key, what it does, where it works, and the
// command it stands for. The key loop's dispatch, the displays' own keys,
// the "?" table, the key list of -h and of the manual page are all read
// from it, so adding a key is one entry here (and its command's action).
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
    kZoom,
    // Not keys; listed for the user.
    kMouse,
    kWheel,
};

// Where a key works: for every key source (the key loop's keys), in both
// showing displays, or in the window alone.
enum class Works : uint8_t { kEverywhere, kDisplays, kWindow };

struct KeyAction {
    uint8_t code;           // the character code, or the scan code after the 0 of an extended key
    bool extended = false;  // only as an extended key (the loop ignores the 0 and takes any code alone)
    Command command = Command::kNone;
};

struct KeyBinding {
    const char* keys;  // as the key table writes them ("r / t")
    const char* does;
    Works works;
    std::vector<KeyAction> actions;  // none for what is no key (the mouse)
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

// The key table as a display shows it ("?"), or as -h prints it: one entry a
// line, each display listing only the keys that work in it, the help all of
// them with the window's own marked.
const std::vector<std::string>& binding_lines(KeysFor which);

// The same as rows of a troff table (tbl), for the manual page.
std::string binding_troff_rows();

}  // namespace veltrin
