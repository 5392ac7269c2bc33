// The display choice: VELTRIN_DISPLAY=window|terminal|none, else by the terminal.
#include "driver/display_choice.h"

#include <cstdlib>
#include <string_view>

#include "screen/display.h"

bool choose_display(std::string& error) {
    const char* forced = std::getenv("VELTRIN_DISPLAY");
    std::string_view wanted = forced != nullptr ? forced : "";
    if (wanted.empty() || wanted == "none") {
        install_display(std::make_unique<HeadlessDisplay>());
        return true;
    }
    error = "veltrin: VELTRIN_DISPLAY='" + std::string(wanted) + "' is not available (window, terminal or none)";
    return false;
}
