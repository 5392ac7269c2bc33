// SDL key and text events as PC key codes.
#include <gtest/gtest.h>

#include "console/key_codes.h"
#include "screen/sdl_keys.h"

using namespace veltrin;

namespace {

using Codes = std::vector<uint8_t>;

TEST(SdlKeys, KeyPressesAsPcCodes) {
    struct Case {
        SDL_Keycode key;
        uint16_t modifiers;
        Codes codes;
    };
    const Case cases[] = {
        {SDLK_RETURN, KMOD_NONE, {13}},
        {SDLK_KP_ENTER, KMOD_NUM, {13}},
        {SDLK_ESCAPE, KMOD_NONE, {27}},
        {SDLK_BACKSPACE, KMOD_NONE, {8}},
        {SDLK_TAB, KMOD_NONE, {9}},
        {SDLK_TAB, KMOD_LSHIFT, {0, scan::kShiftTab}},
        {SDLK_UP, KMOD_NONE, {0, 72}},
        {SDLK_LEFT, KMOD_NONE, {0, 75}},
        {SDLK_RIGHT, KMOD_NONE, {0, 77}},
        {SDLK_DOWN, KMOD_NONE, {0, 80}},
        {SDLK_RIGHT, KMOD_LCTRL, {0, 116}},  // acts as "t"
        {SDLK_RIGHT, KMOD_LSHIFT, {0, scan::kStepRight}},  // steps by the frame
        {SDLK_UP, KMOD_RSHIFT, {0, scan::kStepUp}},
        {SDLK_KP_4, KMOD_LSHIFT, {0, scan::kStepLeft}},
        {SDLK_DOWN, KMOD_LSHIFT | KMOD_LCTRL, {0, 80}},
        {SDLK_LEFT, KMOD_RCTRL, {0, 115}},
        {SDLK_HOME, KMOD_NONE, {0, scan::kHome}},
        {SDLK_END, KMOD_NONE, {0, scan::kEnd}},
        {SDLK_PAGEUP, KMOD_NONE, {0, scan::kPageUp}},
        {SDLK_PAGEDOWN, KMOD_NONE, {0, scan::kPageDown}},
        {SDLK_INSERT, KMOD_NONE, {0, scan::kInsert}},
        {SDLK_DELETE, KMOD_NONE, {0, scan::kDelete}},
        {SDLK_F1, KMOD_NONE, {0, 59}},
        {SDLK_F10, KMOD_NONE, {0, 68}},
        {SDLK_KP_6, KMOD_NONE, {0, 77}},  // keypad without Num Lock: an arrow
        {SDLK_KP_6, KMOD_NUM, {}},        // with it the digit comes as text
        {SDLK_r, KMOD_LCTRL, {18}},
        {SDLK_r, KMOD_LCTRL | KMOD_RALT, {}},  // AltGr types text instead
        {SDLK_r, KMOD_NONE, {}},               // printable: comes as text
        {SDLK_r, KMOD_LSHIFT, {}},
        {SDLK_LSHIFT, KMOD_NONE, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key_press_codes(c.key, c.modifiers), c.codes) << "key " << c.key << " mod " << c.modifiers;
    }
}

TEST(SdlKeys, TextAsCharacterCodes) {
    EXPECT_EQ(text_codes("r"), Codes{'r'});
    EXPECT_EQ(text_codes("+-HR"), (Codes{'+', '-', 'H', 'R'}));
    EXPECT_EQ(text_codes(" "), Codes{' '});
    EXPECT_EQ(text_codes("\xC3\xA9"), Codes{});  // é has no code here
}

}  // namespace
