// The display choice: VELTRIN_DISPLAY=window|terminal|none, else by the terminal.
#include "driver/display_choice.h"

#include <cstdlib>

#include "screen/display.h"
#include "screen/terminal_display.h"
#include "screen/window_display.h"
#include "sys/process.h"

namespace veltrin {

namespace {

// Unset and set to nothing both come back as an empty view, so callers need only test empty(). The
// view points into the process environment and holds only while that variable is left unchanged.
std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Only where a desktop is announced is a window tried unasked: elsewhere SDL
// could take over the console's graphics device.
bool desktop_announced() {
    if (desktop_always_there()) return true;
    // A driver named here counts as a desktop only when shows_a_window accepts it; DISPLAY or
    // WAYLAND_DISPLAY count with any non-empty value.
    const std::string_view sdl_driver = environment("SDL_VIDEODRIVER");
    return !environment("DISPLAY").empty() || !environment("WAYLAND_DISPLAY").empty() ||
           (!sdl_driver.empty() && shows_a_window(sdl_driver));
}

Expected<std::unique_ptr<Display>> start(DisplayKind kind, ScreenModel& model) {
    switch (kind) {
        case DisplayKind::kWindow: return open_window_display(model);
        case DisplayKind::kTerminal: return open_terminal_display(model);
        case DisplayKind::kNone: break;
    }
    return std::unique_ptr<Display>(std::make_unique<HeadlessDisplay>());
}

}  // namespace

// Decides from its arguments alone. With nothing wanted, both streams terminals and a window
// possible, the order is window, terminal, none; with input piped, only none is left.
DisplayCandidates display_candidates(std::string_view wanted, bool stdin_terminal, bool stdout_terminal,
                                     bool window_possible) {
    DisplayCandidates result;
    if (wanted == "none") result.kinds = {DisplayKind::kNone};
    else if (wanted == "window") result.kinds = {DisplayKind::kWindow};
    else if (wanted == "terminal") result.kinds = {DisplayKind::kTerminal};
    else if (!wanted.empty()) result.unknown = true;
    // An unknown value is marked forced too, but with no kinds, so callers must test `unknown`
    // before walking the list.
    if (!result.kinds.empty() || result.unknown) {
        result.forced = true;
        return result;
    }
    // Keys piped in: nothing to show them to.
    if (stdin_terminal) {
        // Standard output is not asked about here: with it redirected to a file, a window can
        // still be tried.
        if (window_possible) result.kinds.push_back(DisplayKind::kWindow);
        if (stdout_terminal) result.kinds.push_back(DisplayKind::kTerminal);
    }
    result.kinds.push_back(DisplayKind::kNone);
    return result;
}

Expected<std::unique_ptr<Display>> choose_display(ScreenModel& model) {
    const std::string_view wanted = environment("VELTRIN_DISPLAY");
    const bool window_possible = window_display_built() && desktop_announced();
    // A dumb terminal only drops out of the automatic choice; VELTRIN_DISPLAY=terminal is still
    // tried on it.
    const bool dumb = environment("TERM") == "dumb";
    const DisplayCandidates candidates =
        display_candidates(wanted, is_terminal(kStandardInput), is_terminal(kStandardOutput) && !dumb, window_possible);
    if (candidates.unknown) {
        return Outcome::failure("VELTRIN_DISPLAY='" + std::string(wanted) + "' names no display (window, terminal or none)");
    }
    for (DisplayKind kind : candidates.kinds) {
        Expected<std::unique_ptr<Display>> display = start(kind, model);
        if (display.ok()) return display;
        // Only a forced display's failure is reported; otherwise the error is dropped and the next
        // kind tried, down to kNone, which cannot fail.
        if (candidates.forced) return display.outcome().in_context("", " (VELTRIN_DISPLAY=" + std::string(wanted) + ")");
    }
    return std::unique_ptr<Display>(std::make_unique<HeadlessDisplay>());
}

}  // namespace veltrin
