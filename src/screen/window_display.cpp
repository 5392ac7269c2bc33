// The SDL2 window display: one window while graphics mode is on, redrawn only
// when the model, the view or the window changed, keys from its events.
#include "screen/window_display.h"

#include <algorithm>

namespace veltrin {

int default_window_scale(int usable_width, int usable_height) {
    // "Comfortably": the window takes at most 85 % of each side.
    const int by_width = usable_width * 85 / 100 / 320;
    const int by_height = usable_height * 85 / 100 / 200;
    return std::max(2, std::min(by_width, by_height));
}

PictureRect picture_rect(int area_width, int area_height) {
    const int scale = std::max(1, std::min(area_width / 320, area_height / 200));
    const int width = 320 * scale, height = 200 * scale;
    return {(area_width - width) / 2, (area_height - height) / 2, width, height};
}

}  // namespace veltrin

#ifndef VELTRIN_HAVE_SDL

namespace veltrin {

bool window_display_built() { return false; }

std::unique_ptr<Display> open_window_display(std::string& error) {
    error = "veltrin: no window display in this build (SDL2 was not found)";
    return nullptr;
}

}  // namespace veltrin

#else

#include <SDL.h>
#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "console/keyboard.h"
#include "screen/sdl_keys.h"
#include "screen/video.h"
#include "screen/view.h"
#include "selection/selection_state.h"

namespace veltrin {

bool window_display_built() { return true; }

namespace {

// SDL2 is opened only when a window is wanted: linking it would load its
// fifty-odd libraries at every start, also for scripted runs.
#define VELTRIN_SDL_FUNCTIONS(X) \
    X(SDL_CreateRenderer) \
    X(SDL_CreateTexture) \
    X(SDL_CreateWindow) \
    X(SDL_DestroyRenderer) \
    X(SDL_DestroyTexture) \
    X(SDL_DestroyWindow) \
    X(SDL_GetDisplayUsableBounds) \
    X(SDL_GetError) \
    X(SDL_GetRendererOutputSize) \
    X(SDL_InitSubSystem) \
    X(SDL_PollEvent) \
    X(SDL_QuitSubSystem) \
    X(SDL_RaiseWindow) \
    X(SDL_RenderClear) \
    X(SDL_RenderCopy) \
    X(SDL_RenderPresent) \
    X(SDL_SetHint) \
    X(SDL_SetRenderDrawColor) \
    X(SDL_SetWindowMinimumSize) \
    X(SDL_SetWindowTitle) \
    X(SDL_ShowWindow) \
    X(SDL_StartTextInput) \
    X(SDL_UpdateTexture) \
    X(SDL_WaitEvent) \

struct SdlApi {
#define VELTRIN_SDL_POINTER(name) decltype(&::name) name = nullptr;
    VELTRIN_SDL_FUNCTIONS(VELTRIN_SDL_POINTER)
#undef VELTRIN_SDL_POINTER
};

SdlApi sdl;

bool load_sdl(std::string& error) {
    static void* library = nullptr;
    if (library != nullptr) return true;
    void* opened = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (opened == nullptr) {
        error = std::string("veltrin: cannot open the window: ") + dlerror();
        return false;
    }
#define VELTRIN_SDL_LOAD(name)                                                        \
    sdl.name = reinterpret_cast<decltype(sdl.name)>(dlsym(opened, #name));           \
    if (sdl.name == nullptr) {                                                        \
        error = "veltrin: cannot open the window: SDL2 has no " #name;                \
        dlclose(opened);                                                              \
        return false;                                                                 \
    }
    VELTRIN_SDL_FUNCTIONS(VELTRIN_SDL_LOAD)
#undef VELTRIN_SDL_LOAD
    library = opened;
    return true;
}

}  // namespace


namespace {

class WindowDisplay final : public Display, public KeySource {
public:
    ~WindowDisplay() override {
        close();
        sdl.SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Makes the window, hidden, so that a failure shows before the run starts.
    bool open(std::string& error) {
        SDL_Rect usable{0, 0, 1280, 1024};
        sdl.SDL_GetDisplayUsableBounds(0, &usable);
        const int scale = default_window_scale(usable.w, usable.h);
        window_ = sdl.SDL_CreateWindow("veltrin", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale,
                                   200 * scale, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (window_ != nullptr) renderer_ = sdl.SDL_CreateRenderer(window_, -1, 0);
        if (renderer_ == nullptr && window_ != nullptr) renderer_ = sdl.SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (renderer_ != nullptr) {
            texture_ = sdl.SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                         kScreenHeight);
        }
        if (texture_ == nullptr) {
            error = std::string("veltrin: cannot open the window: ") + sdl.SDL_GetError();
            close();
            return false;
        }
        sdl.SDL_SetWindowMinimumSize(window_, kScreenWidth, kScreenHeight);
        update_title();
        return true;
    }

    void mode_changed(uint8_t mode) override {
        if (window_ == nullptr) return;
        if (mode == kGraphicsMode) {
            update_title();  // again now that the console has set the locale
            sdl.SDL_ShowWindow(window_);
            sdl.SDL_RaiseWindow(window_);
            sdl.SDL_StartTextInput();
            shown_ = true;
            view_ = {};
            redraw_ = true;
        } else {
            close();
        }
    }

    KeySource* key_source() override { return shown_ ? this : nullptr; }

    void show_status(std::string_view text) override {
        if (text == status_) return;
        status_ = std::string(text);
        update_title();
    }

    void set_picture_name(std::string_view name) override {
        picture_ = std::string(name);
        update_title();
    }

    bool next_codes(std::vector<uint8_t>& codes) override {
        while (pending_.empty()) {
            present();
            SDL_Event event;
            // Blocks in the video driver's event wait: an idle window costs nothing.
            if (sdl.SDL_WaitEvent(&event) == 0) return false;
            handle(event);
            while (sdl.SDL_PollEvent(&event) != 0) handle(event);
        }
        codes.insert(codes.end(), pending_.begin(), pending_.end());
        pending_.clear();
        return true;
    }

    bool ready() override {
        SDL_Event event;
        while (sdl.SDL_PollEvent(&event) != 0) handle(event);
        return !pending_.empty();
    }

private:
    void close() {
        if (texture_ != nullptr) sdl.SDL_DestroyTexture(texture_);
        if (renderer_ != nullptr) sdl.SDL_DestroyRenderer(renderer_);
        if (window_ != nullptr) sdl.SDL_DestroyWindow(window_);
        texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
        shown_ = false;
    }

    void update_title() {
        if (window_ == nullptr) return;
        std::string title = "veltrin";
        // ASCII separators: X turns titles into the locale's charset.
        if (!picture_.empty()) title += " - " + picture_;
        if (!status_.empty()) title += " - " + status_;
        sdl.SDL_SetWindowTitle(window_, title.c_str());
    }

    void handle(const SDL_Event& event) {
        std::vector<uint8_t> codes;
        switch (event.type) {
            case SDL_KEYDOWN: codes = key_press_codes(event.key.keysym.sym, event.key.keysym.mod); break;
            case SDL_TEXTINPUT: codes = text_codes(event.text.text); break;
            case SDL_QUIT: codes = close_request(); break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) codes = close_request();
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    event.window.event == SDL_WINDOWEVENT_SHOWN) {
                    redraw_ = true;
                }
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET: redraw_ = true; break;
            default: break;
        }
        pending_.insert(pending_.end(), codes.begin(), codes.end());
    }

    // Closing the window leaves as Esc does; it comes as a window event and
    // as a quit, and counts once.
    std::vector<uint8_t> close_request() {
        if (close_requested_) return {};
        close_requested_ = true;
        return {27};
    }

    void present() {
        if (!shown_) return;
        view_ = follow_frame(view_, kScreenWidth, kScreenHeight, selection_frame);
        const bool model_changed = screen.generation() != drawn_generation_ || view_ != drawn_view_;
        if (!model_changed && !redraw_) return;
        if (model_changed) {
            std::array<uint32_t, 256> argb;
            for (int i = 0; i < 256; ++i) {
                const Rgb8 c = colour_to_rgb8(screen.colour(static_cast<uint8_t>(i)));
                argb[i] = 0xFF000000u | uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
            }
            for (uint32_t row = 0; row < kScreenHeight; ++row) {
                for (uint32_t column = 0; column < kScreenWidth; ++column) {
                    pixels_[row * kScreenWidth + column] = argb[view_pixel(view_, column, row)];
                }
            }
            sdl.SDL_UpdateTexture(texture_, nullptr, pixels_.data(), kScreenWidth * sizeof(uint32_t));
            drawn_generation_ = screen.generation();
            drawn_view_ = view_;
        }
        int width = 0, height = 0;
        sdl.SDL_GetRendererOutputSize(renderer_, &width, &height);
        const PictureRect place = picture_rect(width, height);
        const SDL_Rect target{place.x, place.y, place.width, place.height};
        sdl.SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        sdl.SDL_RenderClear(renderer_);
        sdl.SDL_RenderCopy(renderer_, texture_, nullptr, &target);
        sdl.SDL_RenderPresent(renderer_);
        redraw_ = false;
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool shown_ = false;
    bool redraw_ = true;
    bool close_requested_ = false;
    std::string picture_;
    std::string status_;
    std::deque<uint8_t> pending_;
    ViewOrigin view_{};
    ViewOrigin drawn_view_{};
    uint64_t drawn_generation_ = ~uint64_t{0};
    std::vector<uint32_t> pixels_ = std::vector<uint32_t>(std::size_t{kScreenWidth} * kScreenHeight);
};

}  // namespace

std::unique_ptr<Display> open_window_display(std::string& error) {
    if (!load_sdl(error)) return nullptr;
    // The terminal keeps its own signal handling (Ctrl+C at the prompt, the
    // terminal restore); the picture tool does not hold off the screensaver.
    sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl.SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    sdl.SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Only drivers that show something: SDL would fall back to an invisible
    // off-screen window. Wayland needs its runtime directory (else it only
    // complains). SDL_VIDEODRIVER, when set, still decides.
    const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr || std::getenv("XDG_RUNTIME_DIR") != nullptr;
    sdl.SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland ? "x11,wayland,KMSDRM" : "x11,KMSDRM");
    if (sdl.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("veltrin: cannot open the window: ") + sdl.SDL_GetError();
        return nullptr;
    }
    auto display = std::make_unique<WindowDisplay>();
    if (!display->open(error)) return nullptr;  // its destructor ends SDL video again
    return display;
}

}  // namespace veltrin

#endif
