// Choosing the display once, at start, from VELTRIN_DISPLAY and the terminal.
#pragma once

#include <string>

// Installs the display for this run. False (with `error` set) when a forced
// display cannot start or VELTRIN_DISPLAY names no display.
bool choose_display(std::string& error);
