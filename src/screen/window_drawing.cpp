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
    if (shown_) title += " - " + status_line(pump_.told(), utf8, 0, pump_.extras(0)) + zoom_text(utf8);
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

namespace {

// More changed rectangles than this, or more than this share of the view,
// and the whole view is drawn at once.
constexpr std::size_t kMostParts = 64;
constexpr uint64_t kMostPartShare = 2;  // half the view

// `r` clipped to the view at `origin`, `width` x `height`; empty when outside.
PlaneRect clipped(const PlaneRect& r, ViewOrigin origin, uint32_t width, uint32_t height) {
    const uint64_t left = std::max<uint64_t>(r.x, origin.x), top = std::max<uint64_t>(r.y, origin.y);
    const uint64_t right = std::min<uint64_t>(uint64_t{r.x} + r.width, uint64_t{origin.x} + width);
    const uint64_t bottom = std::min<uint64_t>(uint64_t{r.y} + r.height, uint64_t{origin.y} + height);
    if (left >= right || top >= bottom) return {};
    return {uint32_t(left), uint32_t(top), uint32_t(right - left), uint32_t(bottom - top)};
}

}  // namespace

std::vector<PlaneRect> WindowDisplay::changed_parts(const Shown& now, const ShownChanges& changes, const Damage& damage,
                                                    const std::vector<PlaneRect>& plates) const {
    std::vector<PlaneRect> parts = damage.rects;
    if (changes.outline) {
        for (const Shown* shown : {&drawn_, &now}) {
            const std::vector<PlaneRect> marks = frame_marks(shown->outline);
            parts.insert(parts.end(), marks.begin(), marks.end());
        }
    }
    if (changes.blocks) {
        // The blocks both lists begin with keep their plates (the layout
        // places them in order); the rest come or go with theirs.
        const bool both = drawn_.marks.outlines && now.marks.outlines;
        std::size_t same = 0;
        while (both && same < drawn_.blocks.size() && same < now.blocks.size() &&
               drawn_.blocks[same] == now.blocks[same]) {
            ++same;
        }
        const auto add = [&](const std::vector<BlockOutline>& blocks, const std::vector<PlaneRect>& at) {
            for (std::size_t i = same; i < blocks.size(); ++i) {
                parts.push_back(block_rect(blocks[i]));
                if (i < at.size()) parts.push_back(at[i]);
            }
        };
        if (drawn_.marks.outlines) add(drawn_.blocks, drawn_plates_);
        if (now.marks.outlines) add(now.blocks, plates);
    }
    return parts;
}

void WindowDisplay::draw_part(const PlaneRect& part) {
    const uint32_t width = pump_.view_width(), height = pump_.view_height();
    const ViewOrigin origin = pump_.origin();
    const PlaneRect whole{origin.x, origin.y, width, height};
    const PlaneRect r = part.empty() ? whole : clipped(part, origin, width, height);
    if (r.empty()) return;
    draw_view_part(origin, width, height, drawn_.outline, drawn_.marks, drawn_plates_, r, image_);
    const std::size_t first = std::size_t{r.y - origin.y} * width + (r.x - origin.x);
    for (uint32_t row = 0; row < r.height; ++row) {
        const Rgb8* from = image_.data() + first + std::size_t{row} * width;
        uint32_t* to = pixels_.data() + first + std::size_t{row} * width;
        for (uint32_t column = 0; column < r.width; ++column) {
            to[column] = 0xFF000000u | uint32_t{from[column].red} << 16 | uint32_t{from[column].green} << 8 |
                         from[column].blue;
        }
    }
    // Only the rectangle goes to the texture.
    const SDL_Rect at{int(r.x - origin.x), int(r.y - origin.y), int(r.width), int(r.height)};
    sdl.SDL_UpdateTexture(texture_, &at, pixels_.data() + first, int(width * sizeof(uint32_t)));
}

void WindowDisplay::present() {
    if (!shown_) return;
    if (!placed_) place();
    update_title();  // the display's own keys change it too
    int out_w = 0, out_h = 0;
    sdl.SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    const SelectionView& told = pump_.told();
    // Only a changed frame steps the zoom down, until the whole frame is in
    // view: a zoom chosen since stays.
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
    if (texture_ == nullptr || size.width != drawn_.width || size.height != drawn_.height) {
        if (texture_ != nullptr) sdl.SDL_DestroyTexture(texture_);
        texture_ = sdl.SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         int(size.width), int(size.height));
        pixels_.assign(std::size_t(size.width) * size.height, 0);
        image_.assign(pixels_.size(), Rgb8{0, 0, 0});
        texture_fresh_ = true;
    }
    // The view follows the frame when the frame changes (the wheel may take
    // it elsewhere in between).
    pump_.lay_out(size.width, size.height, keep_view_);
    keep_view_ = false;
    std::string bar_text;
    for (const std::string& line : bar) bar_text += line + "\n";
    Shown now = pump_.shown(bar_text);
    const ShownChanges changes = compare(drawn_, now);
    const Damage damage = screen.take_damage();
    const bool redraw = pump_.take_redraw();
    if (!texture_fresh_ && !redraw && !changes.any()) return;
    std::vector<PlaneRect> plates = drawn_plates_;
    if (changes.blocks || texture_fresh_) plates = now.marks.outlines ? plate_layout(now.blocks) : std::vector<PlaneRect>{};
    // A scroll, a zoom or a mark over the whole view draws all of it; a move
    // of the frame, a block's outline or plate only what they cover.
    bool all = texture_fresh_ || changes.view || damage.whole;
    std::vector<PlaneRect> parts;
    if (!all) {
        for (const PlaneRect& part : changed_parts(now, changes, damage, plates)) {
            const PlaneRect r = clipped(part, now.origin, now.width, now.height);
            if (!r.empty()) parts.push_back(r);
        }
        uint64_t area = 0;
        for (const PlaneRect& r : parts) area += uint64_t{r.width} * r.height;
        all = parts.size() > kMostParts || area * kMostPartShare > uint64_t{now.width} * now.height;
    }
    drawn_ = std::move(now);
    drawn_plates_ = std::move(plates);
    if (all) {
        draw_part({});
    } else {
        for (const PlaneRect& part : parts) draw_part(part);
    }
    texture_fresh_ = false;
    sdl.SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    sdl.SDL_RenderClear(renderer_);
    const SDL_Rect target{0, 0, int(drawn_.width) * zoom_, int(drawn_.height) * zoom_};
    sdl.SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    draw_bar(bar, out_w, out_h);
    if (pump_.keys().key_table) draw_key_table();
    sdl.SDL_RenderPresent(renderer_);
}

std::vector<std::string> WindowDisplay::bar_lines(int out_w) {
    const StatusExtras extras = pump_.extras(zoom_);
    if (font_ != nullptr && char_width_ == 0) {
        // The font is monospaced: ten characters measure one advance.
        int w = 0, h = 0;
        if (SDL_Texture* probe = text_texture("0000000000", SDL_Color{0, 0, 0, 255}, w, h)) {
            sdl.SDL_DestroyTexture(probe);
        }
        char_width_ = std::max(1, w / 10);
    }
    if (font_ == nullptr) return {status_line(pump_.told(), true, 0, extras)};
    const auto columns = static_cast<uint32_t>(std::max(1, (out_w - 8) / char_width_));
    return status_lines(pump_.told(), true, columns, extras);
}

// The status bar below the view, never over it.
void WindowDisplay::draw_bar(const std::vector<std::string>& lines, int out_w, int out_h) {
    const SDL_Rect bar{0, out_h - bar_height_, out_w, bar_height_};
    // A failed export turns the bar red; an export that would pass the VRAM budget, amber.
    const SelectionView& told = pump_.told();
    if (!told.failure.empty()) {
        sdl.SDL_SetRenderDrawColor(renderer_, 120, 0, 0, 255);
    } else if (vram_after_export(told) > 0) {
        sdl.SDL_SetRenderDrawColor(renderer_, 120, 72, 0, 255);
    } else {
        sdl.SDL_SetRenderDrawColor(renderer_, 40, 40, 48, 255);
    }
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
