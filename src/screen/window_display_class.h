// The window display's class, for its three files: window_display.cpp (the
// window's life), window_events.cpp (SDL's events as key codes) and
// window_drawing.cpp (what it draws). Only they include this; the rest sees
// window_display.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keyboard.h"
#include "console/terminal_signals.h"
#include "screen/display.h"
#include "screen/display_pump.h"
#include "screen/sdl_library.h"
#include "screen/status_line.h"
#include "screen/view.h"
#include "screen/window_display.h"

namespace veltrin {

class WindowDisplay final : public Display, public KeySource, private EventDecoder {
public:
    explicit WindowDisplay(ScreenModel& model) : model_(model) {}
    ~WindowDisplay() override;

    // Makes the window, hidden, so that a failure shows before the run starts.
    [[nodiscard]] Outcome open();

    void begin_selection() override;
    KeySource* key_source() override { return shown_ ? this : nullptr; }
    void show_selection(const SelectionView& view) override;
    void end_selection() override;
    void set_picture_name(std::string_view name) override;

    bool next_codes(std::vector<uint8_t>& codes) override { return pump_.next_codes(*this, codes); }
    // "u" here is the undo request, which standard input can never send.
    bool next_keys(std::vector<int>& keys) override { return pump_.next_keys(*this, keys); }

private:
    void show();
    void close();
    // Sizes, places and shows the window for the picture the key loop told.
    void place();

    // Events (window_events.cpp).
    bool wait_events(DisplayPump& pump) override;
    // A new zoom; `follow` brings the view to the frame, else the view
    // stays as the caller set it.
    void set_zoom(int zoom, bool follow = true);
    bool plane_pixel(int window_x, int window_y, uint32_t& x, uint32_t& y) const;
    void handle(const SDL_Event& event);
    // Whether a key-down that SDL marks as a repeat is the key held down,
    // rather than a new press whose key-up SDL took for auto-repeat.
    bool held_down(const SDL_KeyboardEvent& key);

    // Drawing (window_drawing.cpp), straight into the window's surface:
    // SDL's renderer would draw and send the whole window for each key.
    std::string zoom_text(bool utf8) const { return std::string("  zoom ") + (utf8 ? "\xC3\x97" : "x") + std::to_string(zoom_); }
    void update_title();
    SDL_Surface* text_surface(const std::string& text, SDL_Color colour);
    void present() override;
    // Draws the view's pixels in `part` (all of it when empty) into the
    // window's surface at the zoom, and notes the window's rectangle.
    void draw_part(const PlaneRect& part);
    // The plane rectangles a present must draw again, from what changed.
    std::vector<PlaneRect> changed_parts(const Shown& now, const ShownChanges& changes, const Damage& damage,
                                         const std::vector<PlaneRect>& plates) const;
    // The status in lines of the bar: one, or two when one cannot hold it.
    std::vector<std::string> bar_lines(int out_w);
    void draw_bar(const std::vector<std::string>& lines);
    void draw_key_table();
    void free_surfaces();

    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // the window's, valid for one present
    std::vector<SDL_Rect> updated_;   // the window rectangles this present drew
    std::vector<SDL_Surface*> bar_surfaces_;  // the bar's lines
    std::vector<SDL_Surface*> table_surfaces_;
    SDL_Surface* table_box_ = nullptr;  // the key table's see-through background
    int table_width_ = 0, table_line_ = 0;
    TtfFont* font_ = nullptr;
    int bar_height_ = 8;
    int ten_width_ = 0;  // ten characters of the monospaced font; 0 until measured
    std::string bar_text_;
    std::string title_;
    int zoom_ = 2;
    bool shown_ = false;
    bool placed_ = false;
    bool exposed_ = true;     // the window lost what it showed: all of it again
    bool keep_view_ = false;  // a zoom about the pointer set the view: no follow for its new size
    SDL_Rect usable_{0, 0, 1280, 1024};
    bool swallow_text_ = false;
    // Enter and Esc held down act once: the time of the last press of each
    // that acted, and whether its repeats are being dropped.
    struct HeldKey {
        uint32_t pressed = 0;
        bool dropping = false;
        bool others_since = false;  // another key went down after its last press
    };
    HeldKey held_enter_, held_esc_;
    std::optional<RawTerminal> raw_;
    std::optional<StopWatch> stop_watch_;  // a stop request closes the window as its close button does
    std::string picture_;
    SelectionView fitted_frame_;  // the frame the zoom was last fitted to
    ScreenModel& model_;
    DisplayPump pump_{model_, KeysFor::kWindow};
    Shown drawn_;                       // what the window shows
    std::vector<PlaneRect> drawn_plates_;  // where its number plates are
    int drawn_surface_w_ = 0, drawn_surface_h_ = 0, drawn_zoom_ = 0;
    std::vector<Rgb8> image_;        // the view's pixels, one a plane pixel
    std::vector<uint32_t> row_;      // one window row being written
};

}  // namespace veltrin
