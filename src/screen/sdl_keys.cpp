// SDL key translation, kept free of SDL calls so the tables test alone.
#include "screen/sdl_keys.h"

#include <utility>

#include "console/key_codes.h"

namespace veltrin {

namespace {

struct Extended {
    SDL_Keycode key;
    uint8_t scan;
    uint8_t ctrl_scan;  // with Ctrl held; 0: the same as without
};

constexpr Extended kExtended[] = {
    {SDLK_UP, scan::kUp, 0},
    {SDLK_DOWN, scan::kDown, 0},
    {SDLK_LEFT, scan::kLeft, scan::kCtrlLeft},
    {SDLK_RIGHT, scan::kRight, scan::kCtrlRight},
    {SDLK_HOME, scan::kHome, scan::kCtrlHome},
    {SDLK_END, scan::kEnd, scan::kCtrlEnd},
    {SDLK_PAGEUP, scan::kPageUp, scan::kCtrlPageUp},
    {SDLK_PAGEDOWN, scan::kPageDown, scan::kCtrlPageDown},
    {SDLK_INSERT, scan::kInsert, 0},
    {SDLK_DELETE, scan::kDelete, 0},
    {SDLK_F1, scan::kF1, 0},
    {SDLK_F2, scan::kF2, 0},
    {SDLK_F3, scan::kF3, 0},
    {SDLK_F4, scan::kF4, 0},
    {SDLK_F5, scan::kF5, 0},
    {SDLK_F6, scan::kF6, 0},
    {SDLK_F7, scan::kF7, 0},
    {SDLK_F8, scan::kF8, 0},
    {SDLK_F9, scan::kF9, 0},
    {SDLK_F10, scan::kF10, 0},
    {SDLK_F11, scan::kF11, 0},
    {SDLK_F12, scan::kF12, 0},
};

// The keypad without Num Lock is the editing block; with it, it types digits.
struct KeypadKey {
    SDL_Keycode key;
    SDL_Keycode as;
};
constexpr KeypadKey kKeypad[] = {
    {SDLK_KP_8, SDLK_UP},     {SDLK_KP_2, SDLK_DOWN},     {SDLK_KP_4, SDLK_LEFT},   {SDLK_KP_6, SDLK_RIGHT},
    {SDLK_KP_7, SDLK_HOME},   {SDLK_KP_1, SDLK_END},      {SDLK_KP_9, SDLK_PAGEUP}, {SDLK_KP_3, SDLK_PAGEDOWN},
    {SDLK_KP_0, SDLK_INSERT}, {SDLK_KP_PERIOD, SDLK_DELETE},
};

}  // namespace

std::vector<uint8_t> key_press_codes(SDL_Keycode key, uint16_t modifiers) {
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool alt = (modifiers & KMOD_ALT) != 0;
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    if ((modifiers & KMOD_NUM) == 0) {
        for (const KeypadKey& k : kKeypad) {
            if (k.key == key) key = k.as;
        }
    }
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return {key::kEnter};
        case SDLK_ESCAPE: return {key::kEsc};
        case SDLK_BACKSPACE: return {key::kBackspace};
        case SDLK_TAB: return shift ? std::vector<uint8_t>{key::kExtended, scan::kShiftTab} : std::vector<uint8_t>{key::kTab};
        default: break;
    }
    // Shift with an arrow steps by the frame (the display turns it into move codes).
    if (shift && !ctrl && !alt) {
        constexpr std::pair<SDL_Keycode, uint8_t> kSteps[] = {
            {SDLK_UP, scan::kStepUp}, {SDLK_DOWN, scan::kStepDown}, {SDLK_LEFT, scan::kStepLeft}, {SDLK_RIGHT, scan::kStepRight}};
        for (const auto& [arrow, step] : kSteps) {
            if (arrow == key) return {key::kExtended, step};
        }
    }
    for (const Extended& e : kExtended) {
        if (e.key == key) return {key::kExtended, ctrl && e.ctrl_scan != 0 ? e.ctrl_scan : e.scan};
    }
    // Ctrl with a letter brings no text event; on the PC it is the control
    // code. Ctrl with Alt is AltGr on many layouts, which does type text.
    if (ctrl && !alt && key >= SDLK_a && key <= SDLK_z) return {static_cast<uint8_t>(key - SDLK_a + 1)};
    return {};
}

std::vector<uint8_t> text_codes(std::string_view utf8) {
    std::vector<uint8_t> codes;
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte < 127) codes.push_back(byte);
    }
    return codes;
}

}  // namespace veltrin
