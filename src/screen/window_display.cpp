// The SDL2 window display's life: opening SDL and the window, showing it
// while graphics mode is on, closing it; its sizes. The events are in
// window_events.cpp, the drawing in window_drawing.cpp, SDL's loading in
// sdl_library.cpp.
#include "screen/window_display.h"

#include <algorithm>

namespace veltrin {

WindowStart window_start(int usable_width, int usable_height, uint32_t picture_width, uint32_t picture_height,
                         int bar_height) {
    const int content_w = int(std::clamp<uint32_t>(picture_width, 320, 65536));
    const int content_h = int(std::clamp<uint32_t>(picture_height, 224, 65536));
    // "Comfortably": the window takes at most 85 % of each side.
    const int room_w = std::max(0, usable_width) * 85 / 100, room_h = std::max(0, usable_height) * 85 / 100;
    const int zoom = std::clamp(std::min(room_w / content_w, (room_h - bar_height) / content_h), 1, kMaxZoom);
    const int width = std::min(content_w * zoom, std::max(room_w, 320));
    const int height = std::min(content_h * zoom + bar_height, std::max(room_h, 224 + bar_height));
    // A picture smaller than that window is shown at the zoom that fills it.
    const int picture_w = picture_width > 0 ? int(std::min<uint32_t>(picture_width, 65536)) : content_w;
    const int picture_h = picture_height > 0 ? int(std::min<uint32_t>(picture_height, 65536)) : content_h;
    const int fill = std::min(width / picture_w, (height - bar_height) / picture_h);
    return {std::clamp(fill, zoom, kMaxZoom), width, height};
}

int fit_zoom(int zoom, int area_width, int area_height, int bar_height, uint32_t frame_width, uint32_t frame_height) {
    for (; zoom > 1; --zoom) {
        const WindowView view = window_view(area_width, area_height, zoom, bar_height);
        if (frame_width <= view.width && frame_height <= view.height) break;
    }
    return std::max(zoom, 1);
}

uint32_t zoom_anchor(uint32_t origin, int pointer, int old_zoom, int new_zoom) {
    pointer = std::max(pointer, 0);
    const int64_t under = int64_t{origin} + pointer / std::max(old_zoom, 1);
    return static_cast<uint32_t>(std::clamp<int64_t>(under - pointer / std::max(new_zoom, 1), 0, 65535));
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

Expected<std::unique_ptr<Display>> open_window_display(ScreenModel&) {
    return Outcome::failure("no window display in this build (SDL2 was not found)");
}

}  // namespace veltrin

#else

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "screen/video.h"
#include "screen/window_display_class.h"

namespace veltrin {

bool window_display_built() { return true; }

WindowDisplay::~WindowDisplay() {
    close();
    if (font_ != nullptr) close_font(font_);
    sdl.SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Outcome WindowDisplay::open() {
    sdl.SDL_GetDisplayUsableBounds(0, &usable_);
    // The font by the zoom of one Genesis screen; the window takes its size
    // for the picture when it shows.
    font_ = open_font(std::clamp(window_start(usable_.w, usable_.h, 0, 0, 0).zoom * 5, 10, 16));
    // Room for a status bar of two lines; one line leaves the view more.
    bar_height_ = font_ != nullptr ? 2 * line_skip(font_) + 6 : 8;
    const WindowStart start = window_start(usable_.w, usable_.h, 0, 0, bar_height_);
    zoom_ = start.zoom;
    window_ = sdl.SDL_CreateWindow("veltrin", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, start.width,
                                   start.height, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr || sdl.SDL_GetWindowSurface(window_) == nullptr) {
        Outcome failed = Outcome::failure(std::string("cannot open the window: ") + sdl.SDL_GetError());
        close();
        return failed;
    }
    sdl.SDL_SetWindowMinimumSize(window_, 64, 64 + bar_height_);
    update_title();
    return {};
}

void WindowDisplay::begin_selection() {
    if (window_ != nullptr && !shown_ && model_.mode() == kGraphicsMode) show();
}

void WindowDisplay::show_selection(const SelectionView& view) {
    pump_.told(view);
    update_title();
}

void WindowDisplay::end_selection() {
    // Keys typed on the terminal meanwhile were meant for the window.
    discard_terminal_input();
    raw_.reset();
    close();
}

void WindowDisplay::set_picture_name(std::string_view name) {
    picture_ = std::string(name);
    update_title();
}

void WindowDisplay::show() {
    // SDL's event queue takes events from any thread.
    stop_watch_.emplace(
        [](void*) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            sdl.SDL_PushEvent(&quit);
        },
        nullptr);
    sdl.SDL_StartTextInput();
    shown_ = true;
    placed_ = false;
    pump_.start();
    exposed_ = true;
    // The terminal stays quiet while the window has the keys.
    raw_.emplace();
    display_notice("the keys go to the window now; what is typed here is dropped");
}

void WindowDisplay::place() {
    const SelectionView& told = pump_.told();
    const WindowStart start = window_start(usable_.w, usable_.h, told.picture_width, told.picture_height, bar_height_);
    zoom_ = start.zoom;
    sdl.SDL_SetWindowSize(window_, start.width, start.height);
    sdl.SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    sdl.SDL_ShowWindow(window_);
    sdl.SDL_RaiseWindow(window_);
    placed_ = true;
    update_title();
}

void WindowDisplay::close() {
    stop_watch_.reset();
    free_surfaces();
    if (window_ != nullptr) sdl.SDL_DestroyWindow(window_);
    window_ = nullptr;
    surface_ = nullptr;
    shown_ = false;
}

Expected<std::unique_ptr<Display>> open_window_display(ScreenModel& model) {
    if (Outcome loaded = load_sdl(); loaded.failed()) return loaded;
    // The terminal keeps its own signal handling (Ctrl+C at the prompt, the
    // terminal restore); the picture tool does not hold off the screensaver.
    sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl.SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // SDL_VIDEODRIVER, when set, still decides.
    sdl.SDL_SetHint(SDL_HINT_VIDEODRIVER, shown_video_drivers());
    pass_late_wakeups();
    if (sdl.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return Outcome::failure(std::string("cannot open the window: ") + sdl.SDL_GetError());
    }
    // SDL_VIDEODRIVER=dummy (which many CI runners set) or offscreen: a
    // window there would wait for keys that nobody can type.
    const std::string driver = sdl.SDL_GetCurrentVideoDriver() ? sdl.SDL_GetCurrentVideoDriver() : "";
    if (!shows_a_window(driver)) {
        sdl.SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return Outcome::failure("cannot open the window: SDL's video driver '" + driver + "' shows nothing");
    }
    // X11 takes the window's surface as it is, a rectangle at a time; SDL
    // would otherwise put it through OpenGL, which on a software GL (Xvfb,
    // VNC, a virtual machine) costs more than all the drawing.
    if (driver == "x11") sdl.SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    auto display = std::make_unique<WindowDisplay>(model);
    if (Outcome opened = display->open(); opened.failed()) return opened;  // its destructor ends SDL video again
    return std::unique_ptr<Display>(std::move(display));
}

}  // namespace veltrin

#endif
