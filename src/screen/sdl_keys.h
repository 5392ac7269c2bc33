// SDL key and text events as PC key codes: an ordinary key is its character
// code, an extended key is 0 followed by its scan code.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace veltrin {

// The codes of a key press that brings no text event: Enter, Esc, Backspace,
// Tab, the arrows, the editing and function keys, Ctrl with a letter.
// Printable characters come as text and yield nothing here.
std::vector<uint8_t> key_press_codes(SDL_Keycode key, uint16_t modifiers);

// The codes of a text event (UTF-8): each printable ASCII character as its
// code; other characters have no PC code here and are dropped.
std::vector<uint8_t> text_codes(std::string_view utf8);

}  // namespace veltrin
