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

bool shows_a_window(std::string_view video_driver) { return video_driver != "dummy" && video_driver != "offscreen"; }

WindowView window_view(int area_width, int area_height, int zoom, int bar_height) {
    zoom = std::max(1, zoom);
    return {static_cast<uint32_t>(std::max(1, area_width / zoom)),
            static_cast<uint32_t>(std::max(1, (area_height - bar_height) / zoom))};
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
#ifdef VELTRIN_HAVE_SDL_TTF
#include <SDL_ttf.h>
#endif

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/terminal_signals.h"
#include "screen/mouse_steer.h"
#include "screen/sdl_keys.h"
#include "screen/status_line.h"
#include "screen/video.h"
#include "screen/view.h"

namespace veltrin {

bool window_display_built() { return true; }

namespace {

// SDL2 is opened only when a window is wanted: linking it would load its
// fifty-odd libraries at every start, also for scripted runs.
#define VELTRIN_SDL_FUNCTIONS(X) \
    X(SDL_CreateRenderer) \
    X(SDL_CreateTexture) \
    X(SDL_CreateTextureFromSurface) \
    X(SDL_CreateWindow) \
    X(SDL_DestroyRenderer) \
    X(SDL_DestroyTexture) \
    X(SDL_DestroyWindow) \
    X(SDL_FreeSurface) \
    X(SDL_GetCurrentVideoDriver) \
    X(SDL_GetDisplayUsableBounds) \
    X(SDL_GetError) \
    X(SDL_GetModState) \
    X(SDL_GetRendererOutputSize) \
    X(SDL_GetWindowSize) \
    X(SDL_InitSubSystem) \
    X(SDL_PollEvent) \
    X(SDL_QueryTexture) \
    X(SDL_QuitSubSystem) \
    X(SDL_RaiseWindow) \
    X(SDL_RenderClear) \
    X(SDL_RenderCopy) \
    X(SDL_RenderFillRect) \
    X(SDL_RenderPresent) \
    X(SDL_SetHint) \
    X(SDL_SetRenderDrawBlendMode) \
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

// SDL2_ttf, opened the same way, for the status bar and the key table.
// Without it (in the build or on the machine) the text is in the title alone.
#ifdef VELTRIN_HAVE_SDL_TTF
#define VELTRIN_TTF_FUNCTIONS(X) \
    X(TTF_Init) \
    X(TTF_OpenFont) \
    X(TTF_CloseFont) \
    X(TTF_FontLineSkip) \
    X(TTF_RenderUTF8_Blended) \

struct TtfApi {
#define VELTRIN_TTF_POINTER(name) decltype(&::name) name = nullptr;
    VELTRIN_TTF_FUNCTIONS(VELTRIN_TTF_POINTER)
#undef VELTRIN_TTF_POINTER
};

TtfApi ttf;

bool load_ttf() {
    static const bool loaded = [] {
        void* library = dlopen("libSDL2_ttf-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return false;
#define VELTRIN_TTF_LOAD(name)                                                 \
    ttf.name = reinterpret_cast<decltype(ttf.name)>(dlsym(library, #name));   \
    if (ttf.name == nullptr) return false;
        VELTRIN_TTF_FUNCTIONS(VELTRIN_TTF_LOAD)
#undef VELTRIN_TTF_LOAD
        return ttf.TTF_Init() == 0;
    }();
    return loaded;
}

using TtfFont = TTF_Font;

// A monospaced font of Debian's fonts-dejavu-core, or the font file named by
// VELTRIN_FONT; nullptr when there is none.
TtfFont* open_font(int size) {
    if (!load_ttf()) return nullptr;
    const char* candidates[] = {std::getenv("VELTRIN_FONT"), "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                                "/usr/share/fonts/TTF/DejaVuSansMono.ttf", "/usr/share/fonts/dejavu/DejaVuSansMono.ttf"};
    for (const char* path : candidates) {
        if (path == nullptr || *path == '\0') continue;
        if (TtfFont* font = ttf.TTF_OpenFont(path, size)) return font;
    }
    return nullptr;
}
int line_skip(TtfFont* font) { return ttf.TTF_FontLineSkip(font); }
void close_font(TtfFont* font) { ttf.TTF_CloseFont(font); }
SDL_Surface* render_text(TtfFont* font, const char* text, SDL_Color colour) {
    return ttf.TTF_RenderUTF8_Blended(font, text, colour);
}
#else
struct TtfFont;
TtfFont* open_font(int) { return nullptr; }
int line_skip(TtfFont*) { return 0; }
void close_font(TtfFont*) {}
SDL_Surface* render_text(TtfFont*, const char*, SDL_Color) { return nullptr; }
#endif

constexpr int kMaxZoom = 16;

class WindowDisplay final : public Display, public KeySource {
public:
    ~WindowDisplay() override {
        close();
        if (font_ != nullptr) close_font(font_);
        sdl.SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Makes the window, hidden, so that a failure shows before the run starts.
    bool open(std::string& error) {
        SDL_Rect usable{0, 0, 1280, 1024};
        sdl.SDL_GetDisplayUsableBounds(0, &usable);
        zoom_ = default_window_scale(usable.w, usable.h);
        font_ = open_font(std::clamp(zoom_ * 5, 10, 16));
        bar_height_ = font_ != nullptr ? line_skip(font_) + 6 : 8;
        window_ = sdl.SDL_CreateWindow("veltrin", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * zoom_,
                                       kScreenHeight * zoom_ + bar_height_,
                                       SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (window_ != nullptr) renderer_ = sdl.SDL_CreateRenderer(window_, -1, 0);
        if (renderer_ == nullptr && window_ != nullptr) renderer_ = sdl.SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (renderer_ == nullptr) {
            error = std::string("veltrin: cannot open the window: ") + sdl.SDL_GetError();
            close();
            return false;
        }
        sdl.SDL_SetWindowMinimumSize(window_, 64, 64 + bar_height_);
        update_title();
        return true;
    }

    KeySource* key_source() override {
        if (window_ != nullptr && !shown_ && screen.mode() == kGraphicsMode) show();
        return shown_ ? this : nullptr;
    }

    void show_selection(const SelectionView& view) override {
        if (!same_rectangle(view, told_)) follow_ = true;
        told_ = view;
        steer_view_ = view;
        update_title();
    }

    void end_selection() override {
        // Keys typed on the terminal meanwhile were meant for the window.
        discard_terminal_input();
        raw_.reset();
        close();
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

    // "u" here is the undo request, which standard input can never send.
    bool next_keys(std::vector<int>& keys) override { return next_display_keys(*this, keys); }
    bool ready() override {
        SDL_Event event;
        while (sdl.SDL_PollEvent(&event) != 0) handle(event);
        return !pending_.empty();
    }

private:
    void show() {
        update_title();  // again now that the console has set the locale
        sdl.SDL_ShowWindow(window_);
        sdl.SDL_RaiseWindow(window_);
        sdl.SDL_StartTextInput();
        shown_ = true;
        view_ = {};
        follow_ = true;
        redraw_ = true;
        // The terminal stays quiet while the window has the keys.
        raw_.emplace();
        std::fputs("veltrin: the keys go to the window now; what is typed here is dropped\n", stderr);
    }

    void close() {
        for (SDL_Texture*& t : {std::ref(texture_), std::ref(bar_texture_)}) {
            if (t != nullptr) sdl.SDL_DestroyTexture(t);
            t = nullptr;
        }
        for (SDL_Texture* t : table_textures_) sdl.SDL_DestroyTexture(t);
        table_textures_.clear();
        if (renderer_ != nullptr) sdl.SDL_DestroyRenderer(renderer_);
        if (window_ != nullptr) sdl.SDL_DestroyWindow(window_);
        renderer_ = nullptr;
        window_ = nullptr;
        shown_ = false;
    }

    std::string zoom_text(bool utf8) const { return std::string("  zoom ") + (utf8 ? "\xC3\x97" : "x") + std::to_string(zoom_); }

    void update_title() {
        if (window_ == nullptr) return;
        // The locale's own text: X turns titles into the locale's charset.
        const bool utf8 = console_is_utf8();
        std::string title = "veltrin";
        if (!picture_.empty()) title += " - " + picture_;
        if (shown_) title += " - " + status_line(told_, utf8) + zoom_text(utf8);
        if (title == title_) return;
        title_ = title;
        sdl.SDL_SetWindowTitle(window_, title.c_str());
    }

    void set_zoom(int zoom) {
        zoom = std::clamp(zoom, 1, kMaxZoom);
        if (zoom == zoom_) return;
        zoom_ = zoom;
        follow_ = true;
        redraw_ = true;
        update_title();
    }

    // A window position (in SDL's window units) as a plane pixel; false off the view.
    bool plane_pixel(int window_x, int window_y, uint32_t& x, uint32_t& y) const {
        int window_w = 1, window_h = 1, out_w = 1, out_h = 1;
        sdl.SDL_GetWindowSize(window_, &window_w, &window_h);
        sdl.SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
        const int px = window_x * out_w / std::max(1, window_w), py = window_y * out_h / std::max(1, window_h);
        if (px < 0 || py < 0 || px >= int(view_size_.width) * zoom_ || py >= int(view_size_.height) * zoom_) return false;
        x = view_.x + uint32_t(px / zoom_);
        y = view_.y + uint32_t(py / zoom_);
        return true;
    }

    void handle(const SDL_Event& event) {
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
                break;
            }
            case SDL_TEXTINPUT:
                if (!swallow_text_) codes = text_codes(event.text.text);
                swallow_text_ = false;
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button == SDL_BUTTON_LEFT) {
                    uint32_t x, y;
                    if (plane_pixel(event.button.x, event.button.y, x, y)) {
                        codes = steer_.press(steer_view_, x, y);
                        redraw_ = true;
                    }
                }
                break;
            case SDL_MOUSEMOTION:
                if (steer_.held()) {
                    uint32_t x, y;
                    if (plane_pixel(event.motion.x, event.motion.y, x, y) && steer_.drag_to(x, y)) redraw_ = true;
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (event.button.button == SDL_BUTTON_LEFT && steer_.held()) {
                    uint32_t x, y;
                    codes = plane_pixel(event.button.x, event.button.y, x, y) ? steer_.release(steer_view_, x, y)
                                                                              : steer_.release(steer_view_);
                    redraw_ = true;
                }
                break;
            case SDL_MOUSEWHEEL: {
                int up = event.wheel.y, right = event.wheel.x;
                if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) up = -up, right = -right;
                const SDL_Keymod mod = sdl.SDL_GetModState();
                if ((mod & KMOD_CTRL) != 0) {
                    set_zoom(zoom_ + (up > 0 ? 1 : up < 0 ? -1 : 0));
                } else if ((mod & KMOD_SHIFT) != 0) {
                    view_ = scroll_view(view_, -2 * up, 0);
                } else {
                    view_ = scroll_view(view_, 2 * right, -2 * up);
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
            case SDL_RENDER_DEVICE_RESET: redraw_ = true; bar_text_.clear(); break;
            default: break;
        }
        if (!codes.empty()) {
            std::vector<uint8_t> all(pending_.begin(), pending_.end());
            const std::size_t from = all.size();
            all.insert(all.end(), codes.begin(), codes.end());
            const bool table = key_table_after(key_table_, all, from);
            if (table != key_table_ || table) redraw_ = true;
            key_table_ = table;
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

    SelectionView outlined() const {
        return steer_.outlined(told_);
    }

    SDL_Texture* text_texture(const std::string& text, SDL_Color colour, int& width, int& height) {
        width = height = 0;
        if (font_ == nullptr || text.empty()) return nullptr;
        SDL_Surface* surface = render_text(font_, text.c_str(), colour);
        if (surface == nullptr) return nullptr;
        SDL_Texture* texture = sdl.SDL_CreateTextureFromSurface(renderer_, surface);
        width = surface->w;
        height = surface->h;
        sdl.SDL_FreeSurface(surface);
        return texture;
    }

    void present() {
        if (!shown_) return;
        int out_w = 0, out_h = 0;
        sdl.SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
        const WindowView size = window_view(out_w, out_h, zoom_, bar_height_);
        if (size.width != view_size_.width || size.height != view_size_.height) {
            if (texture_ != nullptr) sdl.SDL_DestroyTexture(texture_);
            texture_ = sdl.SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                             size.width, size.height);
            pixels_.assign(std::size_t(size.width) * size.height, 0);
            view_size_ = size;
            follow_ = true;
            drawn_generation_ = ~uint64_t{0};
        }
        // The view follows the frame when the frame changes; the wheel may
        // take it elsewhere in between.
        if (follow_) view_ = follow_frame(view_, view_size_.width, view_size_.height, told_);
        follow_ = false;
        const SelectionView outline = outlined();
        const bool changed = screen.generation() != drawn_generation_ || view_ != drawn_view_ ||
                             !same_rectangle(outline, drawn_outline_) || told_.picture_width != drawn_outline_.picture_width;
        const std::string bar = status_line(told_, true) + zoom_text(true);
        if (!changed && !redraw_ && bar == bar_text_) return;
        if (changed) {
            const Palette8 rgb = current_palette();
            for (uint32_t row = 0; row < view_size_.height; ++row) {
                for (uint32_t column = 0; column < view_size_.width; ++column) {
                    const Rgb8 c = shown_colour(view_.x + column, view_.y + row, rgb[view_pixel(view_, column, row)], outline);
                    pixels_[std::size_t(row) * view_size_.width + column] =
                        0xFF000000u | uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
                }
            }
            sdl.SDL_UpdateTexture(texture_, nullptr, pixels_.data(), int(view_size_.width * sizeof(uint32_t)));
            drawn_generation_ = screen.generation();
            drawn_view_ = view_;
            drawn_outline_ = outline;
        }
        sdl.SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        sdl.SDL_RenderClear(renderer_);
        const SDL_Rect target{0, 0, int(view_size_.width) * zoom_, int(view_size_.height) * zoom_};
        sdl.SDL_RenderCopy(renderer_, texture_, nullptr, &target);
        draw_bar(bar, out_w, out_h);
        if (key_table_) draw_key_table();
        sdl.SDL_RenderPresent(renderer_);
        redraw_ = false;
    }

    // The status bar below the view, never over it.
    void draw_bar(const std::string& text, int out_w, int out_h) {
        const SDL_Rect bar{0, out_h - bar_height_, out_w, bar_height_};
        const bool failed = !told_.failure.empty();
        sdl.SDL_SetRenderDrawColor(renderer_, failed ? 120 : 40, failed ? 0 : 40, failed ? 0 : 48, 255);
        sdl.SDL_RenderFillRect(renderer_, &bar);
        if (text != bar_text_) {
            if (bar_texture_ != nullptr) sdl.SDL_DestroyTexture(bar_texture_);
            bar_texture_ = text_texture(text, SDL_Color{235, 235, 235, 255}, bar_w_, bar_h_);
            bar_text_ = text;
        }
        if (bar_texture_ != nullptr) {
            const SDL_Rect at{4, bar.y + (bar_height_ - bar_h_) / 2, bar_w_, bar_h_};
            sdl.SDL_RenderCopy(renderer_, bar_texture_, nullptr, &at);
        }
    }

    // The key table over the picture, on a dark box, until the next key.
    void draw_key_table() {
        if (font_ == nullptr) return;
        if (table_textures_.empty()) {
            for (const std::string& line : key_table_lines()) {
                int w = 0, h = 0;
                table_textures_.push_back(text_texture(line, SDL_Color{255, 255, 255, 255}, w, h));
                table_width_ = std::max(table_width_, w);
                table_line_ = std::max(table_line_, h);
            }
        }
        const SDL_Rect box{8, 8, table_width_ + 16, table_line_ * int(table_textures_.size()) + 16};
        sdl.SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        sdl.SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 210);
        sdl.SDL_RenderFillRect(renderer_, &box);
        sdl.SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        int y = 16;
        for (SDL_Texture* line : table_textures_) {
            if (line != nullptr) {
                int w = 0, h = 0;
                sdl.SDL_QueryTexture(line, nullptr, nullptr, &w, &h);
                const SDL_Rect at{16, y, w, h};
                sdl.SDL_RenderCopy(renderer_, line, nullptr, &at);
            }
            y += table_line_;
        }
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Texture* bar_texture_ = nullptr;
    std::vector<SDL_Texture*> table_textures_;
    int table_width_ = 0, table_line_ = 0;
    TtfFont* font_ = nullptr;
    int bar_height_ = 8;
    int bar_w_ = 0, bar_h_ = 0;
    std::string bar_text_;
    std::string title_;
    int zoom_ = 2;
    bool shown_ = false;
    bool redraw_ = true;
    bool follow_ = true;
    bool key_table_ = false;
    bool swallow_text_ = false;
    bool close_requested_ = false;
    std::optional<RawTerminal> raw_;
    std::string picture_;
    SelectionView told_;
    SelectionView steer_view_;
    SelectionView drawn_outline_;
    MouseSteer steer_;
    std::deque<uint8_t> pending_;
    WindowView view_size_{0, 0};
    ViewOrigin view_{};
    ViewOrigin drawn_view_{};
    uint64_t drawn_generation_ = ~uint64_t{0};
    std::vector<uint32_t> pixels_;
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
    // SDL_VIDEODRIVER=dummy (which many CI runners set) or offscreen: a
    // window there would wait for keys that nobody can type.
    const std::string driver = sdl.SDL_GetCurrentVideoDriver() ? sdl.SDL_GetCurrentVideoDriver() : "";
    if (!shows_a_window(driver)) {
        sdl.SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error = "veltrin: cannot open the window: SDL's video driver '" + driver + "' shows nothing";
        return nullptr;
    }
    auto display = std::make_unique<WindowDisplay>();
    if (!display->open(error)) return nullptr;  // its destructor ends SDL video again
    return display;
}

}  // namespace veltrin

#endif
