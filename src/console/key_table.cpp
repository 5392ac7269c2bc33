// The key table's entries.
#include "console/key_table.h"

#include <array>

#include "console/key_codes.h"

namespace veltrin {

// The table is built on the first call and kept for the rest of the run, so the returned reference
// stays valid. The lookups below walk it from the top and return at the first match, so an earlier
// entry wins where two share a code.
const std::vector<KeyBinding>& key_bindings() {
    using C = Command;
    // `works` decides which lookup sees an entry's key codes: loop_command reads the kEverywhere
    // entries alone, display_command the others alone. The arrows carry scan codes yet have
    // `extended` false, because loop_command never looks at that flag. In a displays' entry the
    // flag must be right, since display_command compares it.
    static const std::vector<KeyBinding> table = {
        {"Enter", "append the tiles under the frame", Works::kEverywhere, {{key::kEnter, false, C::kExport}}},
        {"Esc", "leave", Works::kEverywhere, {{key::kEsc, false, C::kLeave}}},
        {"arrows", "move the frame by a tile (also H K M P)", Works::kEverywhere,
         {{scan::kUp, false, C::kUp}, {scan::kLeft, false, C::kLeft}, {scan::kRight, false, C::kRight},
          {scan::kDown, false, C::kDown}}},
        {"Shift+arrow", "move the frame by its own width / height", Works::kDisplays,
         {{scan::kStepUp, true, C::kStep}, {scan::kStepLeft, true, C::kStep}, {scan::kStepRight, true, C::kStep},
          {scan::kStepDown, true, C::kStep}}},
        {"r / t", "a tile wider / narrower", Works::kEverywhere,
         {{key::kWider, false, C::kWider}, {key::kNarrower, false, C::kNarrower}}},
        {"f / g", "a tile higher / lower", Works::kEverywhere,
         {{key::kHigher, false, C::kHigher}, {key::kLower, false, C::kLower}}},
        {"+ / -", "next / previous frame colour", Works::kEverywhere,
         {{key::kNextColour, false, C::kNextColour}, {key::kPreviousColour, false, C::kPreviousColour}}},
        {"u", "undo the last export", Works::kDisplays, {{key::kUndo, false, C::kUndo}}},
        {"o", "show / hide the exported blocks' outlines", Works::kDisplays, {{key::kOutlines, false, C::kOutlines}}},
        {"#", "show / hide the tile grid", Works::kDisplays, {{key::kGrid, false, C::kGrid}}},
        {"c", "bring the view back to the frame", Works::kDisplays, {{key::kRecentre, false, C::kRecentre}}},
        {"v", "the Genesis's colours on / off", Works::kDisplays, {{key::kGenesisColours, false, C::kGenesisColours}}},
        {"0", "colour 0, transparent, as a checkerboard", Works::kDisplays,
         {{key::kTransparency, false, C::kTransparency}}},
        {"a", "play / stop the blocks of the frame's size", Works::kDisplays, {{key::kAnimate, false, C::kAnimate}}},
        {"[ / ]", "the animation slower / faster", Works::kDisplays,
         {{key::kSlower, false, C::kSlower}, {key::kFaster, false, C::kFaster}}},
        {"mouse", "press: move there; drag: size", Works::kDisplays, {}},
        {"wheel", "scroll the view (Shift: sideways)", Works::kDisplays, {},
         {{Gesture::kWheelUp, Held::kNone, C::kScrollUp}, {Gesture::kWheelDown, Held::kNone, C::kScrollDown},
          {Gesture::kWheelUp, Held::kShift, C::kScrollLeft}, {Gesture::kWheelDown, Held::kShift, C::kScrollRight},
          {Gesture::kWheelLeft, Held::kNone, C::kScrollLeft}, {Gesture::kWheelRight, Held::kNone, C::kScrollRight},
          {Gesture::kWheelLeft, Held::kShift, C::kScrollLeft}, {Gesture::kWheelRight, Held::kShift, C::kScrollRight}}},
        {"Ctrl+wheel", "zoom (also Ctrl = / Ctrl -)", Works::kWindow, {},
         {{Gesture::kWheelUp, Held::kCtrl, C::kZoomIn}, {Gesture::kWheelDown, Held::kCtrl, C::kZoomOut},
          {Gesture::kPlusKey, Held::kCtrl, C::kZoomIn}, {Gesture::kMinusKey, Held::kCtrl, C::kZoomOut}}},
        {"? or F1", "this table; the next key only closes it", Works::kDisplays,
         {{key::kKeyTable, false, C::kKeyTable}, {scan::kF1, true, C::kKeyTable}}},
    };
    return table;
}

// An extended key reaches this as two calls. For the up arrow, 0 matches no kEverywhere entry and
// gives kNone, then 72 gives kUp. `code` stays an int in the comparison, so a request such as 256
// cannot wrap round to a byte and match.
Command loop_command(int code) {
    for (const KeyBinding& binding : key_bindings()) {
        // Without this skip a "u" or an "a" in piped input would come back as a display's command.
        if (binding.works != Works::kEverywhere) continue;
        for (const KeyAction& action : binding.actions) {
            if (action.code == code) return action.command;
        }
    }
    return Command::kNone;
}

// kNone also covers the kEverywhere keys, which are skipped here on purpose: Enter gives kNone,
// which tells the display to leave it to the key loop.
Command display_command(uint8_t code, bool extended, KeysFor display) {
    for (const KeyBinding& binding : key_bindings()) {
        if (binding.works == Works::kEverywhere) continue;
        if (binding.works == Works::kWindow && display != KeysFor::kWindow) continue;
        for (const KeyAction& action : binding.actions) {
            // The flag separates codes that share a number: 59 with `extended` is F1 and gives
            // kKeyTable, while 59 without it is the character ";" and gives kNone.
            if (action.code == code && action.extended == extended) return action.command;
        }
    }
    return Command::kNone;
}

// `held` must match exactly. In the terminal Ctrl with the wheel gives kNone instead of scrolling,
// since the window's entry is skipped and the "wheel" entry lists only kNone and kShift.
Command gesture_command(Gesture gesture, Held held, KeysFor display) {
    for (const KeyBinding& binding : key_bindings()) {
        if (binding.works == Works::kWindow && display != KeysFor::kWindow) continue;
        for (const GestureAction& action : binding.gestures) {
            if (action.gesture == gesture && action.held == held) return action.command;
        }
    }
    return Command::kNone;
}

namespace {

std::vector<std::string> lines_for(KeysFor which) {
    std::vector<std::string> made;
    for (const KeyBinding& binding : key_bindings()) {
        if (binding.works == Works::kWindow && which == KeysFor::kTerminal) continue;
        std::string line = binding.keys;
        // resize pads a short label and would cut a long one: "r / t" gets 8 spaces after its 5
        // characters. A label needs to stay under 13 characters to keep a gap before the
        // description; the longest now, "Shift+arrow", has 11.
        line.resize(13, ' ');  // the keys in a column of their own
        line += binding.does;
        if (binding.works == Works::kWindow && which == KeysFor::kHelp) line += " (window)";
        made.push_back(line);
    }
    return made;
}

// Troff's own characters in a cell of text: a leading dot or quote, and backslashes.
std::string troff_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        // A bare backslash would start a troff escape, and a bare hyphen may be set as a
        // typographic hyphen instead of a minus, so "+ / -" becomes "+ / \-".
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    // Troff takes a line that begins with a dot or a quote as a request. The \& prints nothing but
    // moves that character off the line's start.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

}  // namespace

const std::vector<std::string>& binding_lines(KeysFor which) {
    // The order here must follow the enumerators of KeysFor, whose values are the index below:
    // kWindow 0, kTerminal 1, kHelp 2. A new enumerator needs its own element at the same place.
    static const std::array<std::vector<std::string>, 3> tables = {lines_for(KeysFor::kWindow),
                                                                   lines_for(KeysFor::kTerminal),
                                                                   lines_for(KeysFor::kHelp)};
    return tables[static_cast<std::size_t>(which)];
}

// Each row is three cells with a tab between them, ended by a newline, so no label or description
// may contain either character.
std::string binding_troff_rows() {
    std::string rows;
    for (const KeyBinding& binding : key_bindings()) {
        const char* where = binding.works == Works::kEverywhere ? "all" : binding.works == Works::kWindow ? "window" : "both displays";
        rows += troff_text(binding.keys) + "\t" + troff_text(binding.does) + "\t" + where + "\n";
    }
    return rows;
}

}  // namespace veltrin
