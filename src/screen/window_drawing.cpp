// What the window display draws: the view with the frame's outline, the
// exported blocks and the grid, the status bar below it, the key table over
// it, and the title.
#include <algorithm>

#include "console/console.h"
#include "screen/colour_maps.h"
#include "screen/status_line.h"
#include "screen/video.h"
#include "screen/window_display_class.h"

namespace veltrin {

void WindowDisplay::update_title() {
    if (window_ == nullptr) return;
    // The locale's own text: X turns titles into the locale's charset.
    const bool utf8 = console_is_utf8();
    std::string title = "veltrin";
    if (!picture_.empty()) title += " - " + picture_;
    const StatusExtras extras{keys_.genesis_colours, genesis_merges(picture_palette()), 0};
    if (shown_) title += " - " + status_line(selection_.view(), utf8, 0, extras) + zoom_text(utf8);
    if (title == title_) return;
    title_ = title;
    sdl.SDL_SetWindowTitle(window_, title.c_str());
}

SDL_Texture* WindowDisplay::text_texture(const std::string& text, SDL_Color colour, int& width, int& height) {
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

void WindowDisplay::present() {
    if (!shown_) return;
    if (!placed_) place();
    update_title();  // the display's own keys change it too
    int out_w = 0, out_h = 0;
    sdl.SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    const SelectionView& told = selection_.view();
    // The view follows the frame when the frame changes (the wheel may take
    // it elsewhere in between), and the zoom steps down until the whole
    // frame is in it.
    bool follow = selection_.take_follow();
    // Only a changed frame steps the zoom down: a zoom chosen since stays.
    if (!same_rectangle(told, fitted_frame_)) {
        fitted_frame_ = told;
        const int fitted = fit_zoom(zoom_, out_w, out_h, bar_height_, told.width, told.height);
        if (fitted != zoom_) {
            zoom_ = fitted;
            update_title();
        }
    }
    const std::vector<std::string> bar = bar_lines(out_w);
    if (font_ != nullptr) bar_height_ = int(bar.size()) * line_skip(font_) + 6;
    const WindowView size = window_view(out_w, out_h, zoom_, bar_height_);
    if (size.width != view_size_.width || size.height != view_size_.height) {
        if (texture_ != nullptr) sdl.SDL_DestroyTexture(texture_);
        texture_ = sdl.SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         size.width, size.height);
        pixels_.assign(std::size_t(size.width) * size.height, 0);
        view_size_ = size;
        if (!keep_view_) follow = true;
        drawn_generation_ = ~uint64_t{0};
    }
    keep_view_ = false;
    if (follow) view_ = follow_frame(view_, view_size_.width, view_size_.height, told);
    const SelectionView outline = selection_.outlined();
    ViewMarks marks = marks_;
    marks.genesis_colours = keys_.genesis_colours;
    const bool changed = screen.generation() != drawn_generation_ || view_ != drawn_view_ ||
                         !same_rectangle(outline, drawn_outline_) || told.picture_width != drawn_outline_.picture_width ||
                         marks != drawn_marks_ || told.blocks != drawn_blocks_;
    std::string bar_text;
    for (const std::string& line : bar) bar_text += line + "\n";
    if (!changed && !redraw_ && bar_text == bar_text_) return;
    if (changed) {
        draw_view(view_, view_size_.width, view_size_.height, outline, marks, image_);
        for (std::size_t i = 0; i < image_.size(); ++i) {
            const Rgb8 c = image_[i];
            pixels_[i] = 0xFF000000u | uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
        }
        sdl.SDL_UpdateTexture(texture_, nullptr, pixels_.data(), int(view_size_.width * sizeof(uint32_t)));
        drawn_generation_ = screen.generation();
        drawn_view_ = view_;
        drawn_outline_ = outline;
        drawn_marks_ = marks;
        drawn_blocks_ = told.blocks;
    }
    sdl.SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    sdl.SDL_RenderClear(renderer_);
    const SDL_Rect target{0, 0, int(view_size_.width) * zoom_, int(view_size_.height) * zoom_};
    sdl.SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    draw_bar(bar, out_w, out_h);
    if (keys_.key_table) draw_key_table();
    sdl.SDL_RenderPresent(renderer_);
    redraw_ = false;
}

std::vector<std::string> WindowDisplay::bar_lines(int out_w) {
    const StatusExtras extras{keys_.genesis_colours, genesis_merges(picture_palette()), zoom_};
    if (font_ != nullptr && char_width_ == 0) {
        // The font is monospaced: ten characters measure one advance.
        int w = 0, h = 0;
        if (SDL_Texture* probe = text_texture("0000000000", SDL_Color{0, 0, 0, 255}, w, h)) {
            sdl.SDL_DestroyTexture(probe);
        }
        char_width_ = std::max(1, w / 10);
    }
    if (font_ == nullptr) return {status_line(selection_.view(), true, 0, extras)};
    const auto columns = static_cast<uint32_t>(std::max(1, (out_w - 8) / char_width_));
    return status_lines(selection_.view(), true, columns, extras);
}

// The status bar below the view, never over it.
void WindowDisplay::draw_bar(const std::vector<std::string>& lines, int out_w, int out_h) {
    const SDL_Rect bar{0, out_h - bar_height_, out_w, bar_height_};
    const bool failed = !selection_.view().failure.empty();
    sdl.SDL_SetRenderDrawColor(renderer_, failed ? 120 : 40, failed ? 0 : 40, failed ? 0 : 48, 255);
    sdl.SDL_RenderFillRect(renderer_, &bar);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    SDL_Texture** textures[] = {&bar_texture_, &bar_second_texture_};
    if (text != bar_text_) {
        for (std::size_t i = 0; i < 2; ++i) {
            if (*textures[i] != nullptr) sdl.SDL_DestroyTexture(*textures[i]);
            int w = 0, h = 0;
            *textures[i] = i < lines.size() ? text_texture(lines[i], SDL_Color{235, 235, 235, 255}, w, h) : nullptr;
        }
        bar_text_ = text;
    }
    const int line = font_ != nullptr ? line_skip(font_) : 0;
    for (std::size_t i = 0; i < 2; ++i) {
        if (*textures[i] == nullptr) continue;
        int w = 0, h = 0;
        sdl.SDL_QueryTexture(*textures[i], nullptr, nullptr, &w, &h);
        const SDL_Rect at{4, bar.y + 3 + int(i) * line, w, h};
        sdl.SDL_RenderCopy(renderer_, *textures[i], nullptr, &at);
    }
}

// The key table over the picture, on a dark box, until the next key.
void WindowDisplay::draw_key_table() {
    if (font_ == nullptr) return;
    if (table_textures_.empty()) {
        for (const std::string& line : key_table_lines(KeyTableFor::kWindow)) {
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

}  // namespace veltrin
