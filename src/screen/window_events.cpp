// The window display's events: SDL's keys, text, mouse, wheel and window
// events turned into PC key codes, zoom and scroll.
#include <algorithm>

#include "console/key_codes.h"
#include "screen/sdl_keys.h"
#include "screen/status_line.h"
#include "screen/window_display_class.h"

namespace veltrin {

bool WindowDisplay::next_codes(std::vector<uint8_t>& codes) {
    const std::size_t before = codes.size();
    for (;;) {
        // Codes held back behind a step come first, without a wait.
        selection_.take_held(codes);
        codes.insert(codes.end(), pending_.begin(), pending_.end());
        pending_.clear();
        if (selection_.take_view_keys(codes, before, marks_)) redraw_ = true;
        if (codes.size() != before) return true;
        present();
        SDL_Event event;
        // Blocks in the video driver's event wait: an idle window costs nothing.
        if (sdl.SDL_WaitEvent(&event) == 0) return false;
        handle(event);
        while (sdl.SDL_PollEvent(&event) != 0) handle(event);
    }
}

bool WindowDisplay::ready() {
    SDL_Event event;
    while (sdl.SDL_PollEvent(&event) != 0) handle(event);
    return !pending_.empty() || selection_.holding();
}

void WindowDisplay::set_zoom(int zoom, bool follow) {
    zoom = std::clamp(zoom, 1, kMaxZoom);
    if (zoom == zoom_) return;
    zoom_ = zoom;
    if (follow) selection_.follow();
    keep_view_ = !follow;
    redraw_ = true;
    update_title();
}

void WindowDisplay::output_pixel(int window_x, int window_y, int& px, int& py) const {
    int window_w = 1, window_h = 1, out_w = 1, out_h = 1;
    sdl.SDL_GetWindowSize(window_, &window_w, &window_h);
    sdl.SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    px = window_x * out_w / std::max(1, window_w);
    py = window_y * out_h / std::max(1, window_h);
}

// A window position (in SDL's window units) as a plane pixel; false off the view.
bool WindowDisplay::plane_pixel(int window_x, int window_y, uint32_t& x, uint32_t& y) const {
    int px = 0, py = 0;
    output_pixel(window_x, window_y, px, py);
    if (px < 0 || py < 0 || px >= int(view_size_.width) * zoom_ || py >= int(view_size_.height) * zoom_) return false;
    x = view_.x + uint32_t(px / zoom_);
    y = view_.y + uint32_t(py / zoom_);
    return true;
}

void WindowDisplay::handle(const SDL_Event& event) {
    std::vector<uint8_t> codes;
    switch (event.type) {
        case SDL_KEYDOWN: {
            const SDL_Keycode key = event.key.keysym.sym;
            const uint16_t mod = event.key.keysym.mod;
            swallow_text_ = false;
            // Holding Enter or Esc would export or leave again and again.
            if (event.key.repeat != 0 && (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE)) break;
            if ((mod & KMOD_CTRL) != 0 && (mod & KMOD_ALT) == 0) {
                int step = 0;
                if (key == SDLK_EQUALS || key == SDLK_PLUS || key == SDLK_KP_PLUS) step = 1;
                if (key == SDLK_MINUS || key == SDLK_KP_MINUS) step = -1;
                if (step != 0) {
                    set_zoom(zoom_ + step);
                    swallow_text_ = true;  // the "=" or "-" it also types is no key here
                    break;
                }
            }
            codes = key_press_codes(key, mod);
            if (take_screen_keys(keys_, codes, 0)) redraw_ = true;
            break;
        }
        case SDL_TEXTINPUT:
            if (!swallow_text_) codes = text_codes(event.text.text);
            if (take_screen_keys(keys_, codes, 0)) redraw_ = true;
            swallow_text_ = false;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (keys_.key_table) {  // a press puts the key table away as a key does
                keys_.key_table = false;
                redraw_ = true;
            }
            if (event.button.button == SDL_BUTTON_LEFT) {
                uint32_t x, y;
                if (plane_pixel(event.button.x, event.button.y, x, y)) {
                    codes = selection_.press(x, y);
                    redraw_ = true;
                }
            }
            break;
        case SDL_MOUSEMOTION:
            if (selection_.held()) {
                uint32_t x = 0, y = 0;
                const bool on_view = plane_pixel(event.motion.x, event.motion.y, x, y);
                if (selection_.drag(on_view, x, y)) redraw_ = true;
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT && selection_.held()) {
                uint32_t x = 0, y = 0;
                const bool on_view = plane_pixel(event.button.x, event.button.y, x, y);
                if (selection_.release(on_view, x, y, codes)) redraw_ = true;
            }
            break;
        case SDL_MOUSEWHEEL: {
            int up = event.wheel.y, right = event.wheel.x;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) up = -up, right = -right;
            const SDL_Keymod mod = sdl.SDL_GetModState();
            const SelectionView& told = selection_.view();
            if ((mod & KMOD_CTRL) != 0) {
                // About the pixel under the pointer, which stays where it is.
                const int old_zoom = zoom_;
                set_zoom(zoom_ + (up > 0 ? 1 : up < 0 ? -1 : 0), false);
                if (zoom_ != old_zoom) {
                    int window_x = 0, window_y = 0, px = 0, py = 0;
                    sdl.SDL_GetMouseState(&window_x, &window_y);
                    output_pixel(window_x, window_y, px, py);
                    view_ = {zoom_anchor(view_.x, px, old_zoom, zoom_), zoom_anchor(view_.y, py, old_zoom, zoom_)};
                }
            } else if ((mod & KMOD_SHIFT) != 0) {
                view_ = scroll_view(view_, -2 * up, 0, view_size_.width, view_size_.height, told);
            } else {
                view_ = scroll_view(view_, 2 * right, -2 * up, view_size_.width, view_size_.height, told);
            }
            break;
        }
        case SDL_QUIT: codes = close_request(); break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) codes = close_request();
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                event.window.event == SDL_WINDOWEVENT_SHOWN) {
                redraw_ = true;
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET: redraw_ = true; bar_text_.clear(); char_width_ = 0; break;
        default: break;
    }
    pending_.insert(pending_.end(), codes.begin(), codes.end());
}

// Closing the window leaves as Esc does; it comes as a window event and
// as a quit, and counts once.
std::vector<uint8_t> WindowDisplay::close_request() {
    if (close_requested_) return {};
    close_requested_ = true;
    return {key::kEsc};
}

}  // namespace veltrin
