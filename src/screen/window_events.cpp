// The window display's events: SDL's keys, text, mouse, wheel and window
// events turned into PC key codes, zoom and scroll.
#include <algorithm>

#include "console/key_codes.h"
#include "screen/sdl_keys.h"
#include "screen/status_line.h"
#include "screen/window_display_class.h"

namespace veltrin {

namespace {

// SDL's X11 backend takes a key-up for auto-repeat when a key-down of the
// same key and time waits anywhere behind it, and marks that key-down a
// repeat: keys sent with no delay look so, and so does any burst a busy X
// server stamps alike. A held key's first repeat comes only after the
// keyboard's repeat delay (hundreds of milliseconds), so a "repeat" sooner
// than this after the press is a press of its own; and so is one after
// another key went down, since X repeats only the last key pressed. (The
// time alone misleads when the run was busy between the two, writing a
// block.)
constexpr uint32_t kHeldAfterMs = 100;

bool enter_or_esc(SDL_Keycode key) { return key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE; }

}  // namespace

bool WindowDisplay::wait_events(DisplayPump& pump) {
    SDL_Event event;
    // Blocks in the video driver's event wait: an idle window costs nothing.
    // While an animation plays, the wait ends when its next frame is due.
    if (const int limit = pump.wait_limit_ms(); limit >= 0) {
        if (sdl.SDL_WaitEventTimeout(&event, limit) == 0) return true;
    } else if (sdl.SDL_WaitEvent(&event) == 0) {
        return false;
    }
    handle(event);
    while (sdl.SDL_PollEvent(&event) != 0) handle(event);
    return true;
}

void WindowDisplay::set_zoom(int zoom, bool follow) {
    zoom = std::clamp(zoom, 1, kMaxZoom);
    if (zoom == zoom_) return;
    zoom_ = zoom;
    if (follow) pump_.selection().follow();
    keep_view_ = !follow;
    pump_.redraw();
    update_title();
}

// A window position (its surface's pixels) as a plane pixel; false off the view.
bool WindowDisplay::plane_pixel(int px, int py, uint32_t& x, uint32_t& y) const {
    if (px < 0 || py < 0 || px >= int(pump_.view_width()) * zoom_ || py >= int(pump_.view_height()) * zoom_) return false;
    x = pump_.origin().x + uint32_t(px / zoom_);
    y = pump_.origin().y + uint32_t(py / zoom_);
    return true;
}

bool WindowDisplay::held_down(const SDL_KeyboardEvent& key) {
    HeldKey& held = key.keysym.sym == SDLK_ESCAPE ? held_esc_ : held_enter_;
    if (key.repeat == 0 || held.others_since) {
        held = {key.timestamp, false, false};
        return false;
    }
    if (held.dropping || key.timestamp - held.pressed >= kHeldAfterMs) {
        held.dropping = true;
        return true;
    }
    held.pressed = key.timestamp;
    return false;
}

void WindowDisplay::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN: {
            const SDL_Keycode key = event.key.keysym.sym;
            const uint16_t mod = event.key.keysym.mod;
            swallow_text_ = false;
            if (key != SDLK_RETURN && key != SDLK_KP_ENTER) held_enter_.others_since = true;
            if (key != SDLK_ESCAPE) held_esc_.others_since = true;
            // Holding Enter or Esc would export or leave again and again.
            if (enter_or_esc(key) && held_down(event.key)) break;
            if ((mod & KMOD_CTRL) != 0 && (mod & KMOD_ALT) == 0) {
                const bool plus = key == SDLK_EQUALS || key == SDLK_PLUS || key == SDLK_KP_PLUS;
                const bool minus = key == SDLK_MINUS || key == SDLK_KP_MINUS;
                const Command zoom =
                    plus || minus ? pump_.gesture(plus ? Gesture::kPlusKey : Gesture::kMinusKey, Held::kCtrl) : Command::kNone;
                if (zoom == Command::kZoomIn || zoom == Command::kZoomOut) {
                    set_zoom(zoom_ + (zoom == Command::kZoomIn ? 1 : -1));
                    swallow_text_ = true;  // the "=" or "-" it also types is no key here
                    break;
                }
            }
            pump_.typed(key_press_codes(key, mod));
            break;
        }
        case SDL_KEYUP:
            if (enter_or_esc(event.key.keysym.sym)) (event.key.keysym.sym == SDLK_ESCAPE ? held_esc_ : held_enter_).dropping = false;
            break;
        case SDL_TEXTINPUT:
            if (!swallow_text_) pump_.typed(text_codes(event.text.text));
            swallow_text_ = false;
            break;
        case SDL_MOUSEBUTTONDOWN: {
            uint32_t x = 0, y = 0;
            const bool on_view = plane_pixel(event.button.x, event.button.y, x, y);
            pump_.press(event.button.button == SDL_BUTTON_LEFT, on_view, x, y);
            break;
        }
        case SDL_MOUSEMOTION:
            if (pump_.selection().held()) {
                uint32_t x = 0, y = 0;
                const bool on_view = plane_pixel(event.motion.x, event.motion.y, x, y);
                pump_.drag(on_view, x, y);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT) {
                uint32_t x = 0, y = 0;
                const bool on_view = plane_pixel(event.button.x, event.button.y, x, y);
                pump_.release(on_view, x, y);
            }
            break;
        case SDL_MOUSEWHEEL: {
            int up = event.wheel.y, right = event.wheel.x;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) up = -up, right = -right;
            const SDL_Keymod mod = sdl.SDL_GetModState();
            const Held held = (mod & KMOD_CTRL) != 0 ? Held::kCtrl : (mod & KMOD_SHIFT) != 0 ? Held::kShift : Held::kNone;
            // One zoom step an event, whatever its notches; a scroll for each
            // notch, none sideways with Shift held.
            if (held == Held::kCtrl) {
                if (up == 0) break;
                const Command zoom = pump_.gesture(up > 0 ? Gesture::kWheelUp : Gesture::kWheelDown, held);
                if (zoom != Command::kZoomIn && zoom != Command::kZoomOut) break;
                // About the pixel under the pointer, which stays where it is.
                const int old_zoom = zoom_;
                set_zoom(zoom_ + (zoom == Command::kZoomIn ? 1 : -1), false);
                if (zoom_ != old_zoom) {
                    int px = 0, py = 0;
                    sdl.SDL_GetMouseState(&px, &py);
                    ViewOrigin& origin = pump_.origin();
                    origin = {zoom_anchor(origin.x, px, old_zoom, zoom_), zoom_anchor(origin.y, py, old_zoom, zoom_)};
                }
                break;
            }
            if (held == Held::kNone) {
                for (int n = 0; n < (right < 0 ? -right : right); ++n) pump_.gesture(right > 0 ? Gesture::kWheelRight : Gesture::kWheelLeft, held);
            }
            for (int n = 0; n < (up < 0 ? -up : up); ++n) pump_.gesture(up > 0 ? Gesture::kWheelUp : Gesture::kWheelDown, held);
            break;
        }
        case SDL_QUIT: pump_.close_request(); break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) pump_.close_request();
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                event.window.event == SDL_WINDOWEVENT_SHOWN) {
                exposed_ = true;
            }
            break;
        default: break;
    }
}

}  // namespace veltrin
