// What the window display draws, straight into the window's surface: the
// view with the frame's outline, the exported blocks and the grid at the
// zoom, the status bar below it, the key table over it, and the title. A
// present sends the window only the rectangles it drew.
#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "console/key_table.h"
#include "screen/colour_maps.h"
#include "screen/status_line.h"
#include "screen/video.h"
#include "screen/window_display_class.h"

namespace veltrin {

namespace {

// More changed rectangles than this, or more than this share of the view,
// and the whole view is drawn at once.
constexpr std::size_t kMostParts = 64;
constexpr uint64_t kMostPartShare = 2;  // half the view

constexpr Rgb8 kBarColour{40, 40, 48}, kBarFailed{120, 0, 0}, kBarOverBudget{120, 72, 0};
constexpr SDL_Color kBarText{235, 235, 235, 255}, kTableText{255, 255, 255, 255};
constexpr uint8_t kTableShade = 210;  // the key table's background, black at this opacity

// `r` clipped to the view at `origin`, `width` x `height`; empty when outside.
PlaneRect clipped(const PlaneRect& r, ViewOrigin origin, uint32_t width, uint32_t height) {
    const uint64_t left = std::max<uint64_t>(r.x, origin.x), top = std::max<uint64_t>(r.y, origin.y);
    const uint64_t right = std::min<uint64_t>(uint64_t{r.x} + r.width, uint64_t{origin.x} + width);
    const uint64_t bottom = std::min<uint64_t>(uint64_t{r.y} + r.height, uint64_t{origin.y} + height);
    if (left >= right || top >= bottom) return {};
    return {uint32_t(left), uint32_t(top), uint32_t(right - left), uint32_t(bottom - top)};
}

// An 8-bit colour as the surface stores it.
uint32_t mapped(const SDL_Surface* surface, Rgb8 c) { return sdl.SDL_MapRGB(surface->format, c.red, c.green, c.blue); }

// The same without a call a pixel where the surface keeps 8 bits a channel
// (X's 24-bit visuals do).
struct Packer {
    explicit Packer(const SDL_Surface* surface) : surface(surface) {
        const SDL_PixelFormat* f = surface->format;
        direct = f->BytesPerPixel == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0;
    }
    uint32_t operator()(Rgb8 c) const {
        if (!direct) return mapped(surface, c);
        const SDL_PixelFormat* f = surface->format;
        return uint32_t{c.red} << f->Rshift | uint32_t{c.green} << f->Gshift | uint32_t{c.blue} << f->Bshift | f->Amask;
    }
    const SDL_Surface* surface;
    bool direct = false;
};

void fill(SDL_Surface* surface, const SDL_Rect& r, Rgb8 c) { sdl.SDL_FillRect(surface, &r, mapped(surface, c)); }

}  // namespace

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

SDL_Surface* WindowDisplay::text_surface(const std::string& text, SDL_Color colour) {
    if (font_ == nullptr || text.empty()) return nullptr;
    return render_text(font_, text.c_str(), colour);
}

void WindowDisplay::free_surfaces() {
    for (auto* list : {&bar_surfaces_, &table_surfaces_}) {
        for (SDL_Surface* s : *list) {
            if (s != nullptr) sdl.SDL_FreeSurface(s);
        }
        list->clear();
    }
    if (table_box_ != nullptr) sdl.SDL_FreeSurface(table_box_);
    table_box_ = nullptr;
    bar_text_.clear();
}

std::vector<PlaneRect> WindowDisplay::changed_parts(const Shown& now, const ShownChanges& changes, const Damage& damage) const {
    std::vector<PlaneRect> parts = damage.rects;
    if (changes.outline) {
        for (const Shown* shown : {&drawn_, &now}) {
            const std::vector<PlaneRect> marks = frame_marks(shown->outline);
            parts.insert(parts.end(), marks.begin(), marks.end());
            const std::vector<PlaneRect> dots = dot_edges(shown->outline.dots);
            parts.insert(parts.end(), dots.begin(), dots.end());
        }
    }
    if (changes.animation) parts.push_back({now.outline.x, now.outline.y, now.outline.width, now.outline.height});
    return parts;
}

void WindowDisplay::draw_part(const PlaneRect& part) {
    const uint32_t width = pump_.view_width(), height = pump_.view_height();
    const ViewOrigin origin = pump_.origin();
    const PlaneRect whole{origin.x, origin.y, width, height};
    const PlaneRect r = part.empty() ? whole : clipped(part, origin, width, height);
    if (r.empty()) return;
    draw_view_part(model_, origin, width, height, drawn_.outline, drawn_.marks, &drawn_marks_, r, image_);
    // Each plane pixel as a square of zoom x zoom window pixels.
    const int zoom = zoom_, bytes = surface_->format->BytesPerPixel;
    const int left = int(r.x - origin.x) * zoom, top = int(r.y - origin.y) * zoom;
    const int span = int(r.width) * zoom;
    auto* pixels = static_cast<uint8_t*>(surface_->pixels);
    row_.resize(std::size_t(span));
    const Packer pack(surface_);
    for (uint32_t y = 0; y < r.height; ++y) {
        const Rgb8* from = image_.data() + std::size_t{r.y - origin.y + y} * width + (r.x - origin.x);
        if (zoom == 1 && pack.direct) {
            auto* to = reinterpret_cast<uint32_t*>(pixels + std::ptrdiff_t(top + int(y)) * surface_->pitch) + left;
            for (uint32_t x = 0; x < r.width; ++x) to[x] = pack(from[x]);
            continue;
        }
        for (uint32_t x = 0; x < r.width; ++x) {
            const uint32_t c = pack(from[x]);
            std::fill_n(row_.begin() + std::ptrdiff_t(x) * zoom, zoom, c);
        }
        for (int copy = 0; copy < zoom; ++copy) {
            uint8_t* to = pixels + std::ptrdiff_t(top + int(y) * zoom + copy) * surface_->pitch + std::ptrdiff_t(left) * bytes;
            if (bytes == 4) {
                std::memcpy(to, row_.data(), std::size_t(span) * 4);
            } else {
                for (int x = 0; x < span; ++x) std::memcpy(to + std::ptrdiff_t(x) * bytes, &row_[std::size_t(x)], std::size_t(bytes));
            }
        }
    }
    updated_.push_back({left, top, span, int(r.height) * zoom});
}

void WindowDisplay::present() {
    if (!shown_) return;
    if (!placed_) place();
    update_title();  // the display's own keys change it too
    SDL_Surface* surface = sdl.SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    // A new surface (the window was resized) holds nothing yet.
    if (surface != surface_ || surface->w != drawn_surface_w_ || surface->h != drawn_surface_h_) exposed_ = true;
    surface_ = surface;
    drawn_surface_w_ = surface->w;
    drawn_surface_h_ = surface->h;
    const int out_w = surface->w, out_h = surface->h;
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
    const int bar_height = font_ != nullptr ? int(bar.size()) * line_skip(font_) + 6 : bar_height_;
    if (bar_height != bar_height_) exposed_ = true;
    bar_height_ = bar_height;
    const WindowView size = window_view(out_w, out_h, zoom_, bar_height_);
    if (size.width != drawn_.width || size.height != drawn_.height || zoom_ != drawn_zoom_) exposed_ = true;
    drawn_zoom_ = zoom_;
    image_.resize(std::size_t(size.width) * size.height);
    // The view follows the frame when the frame changes (the wheel may take
    // it elsewhere in between).
    pump_.lay_out(size.width, size.height, keep_view_);
    keep_view_ = false;
    std::string bar_text;
    for (const std::string& line : bar) bar_text += line + "\n";
    Shown now = pump_.shown(bar_text);
    const ShownChanges changes = compare(drawn_, now);
    const Damage damage = model_.take_damage();
    pump_.take_redraw();  // whatever it marked shows in the changes
    if (!exposed_ && !changes.any()) return;
    // The blocks both lists begin with keep their outlines and plates; the
    // rest come or go, and what they cover is drawn again.
    std::vector<PlaneRect> block_parts;
    drawn_marks_.update(now.marks.outlines ? now.blocks : BlockOutlines{}, &block_parts);
    // A scroll, a zoom or a mark over the whole view draws all of it, and
    // so does the key table, which lies over it; a move of the frame, a
    // block's outline or plate only what they cover.
    bool all = exposed_ || changes.view || changes.key_table || now.key_table || damage.whole;
    std::vector<PlaneRect> parts;
    if (!all) {
        std::vector<PlaneRect> changed = changed_parts(now, changes, damage);
        changed.insert(changed.end(), block_parts.begin(), block_parts.end());
        for (const PlaneRect& part : changed) {
            const PlaneRect r = clipped(part, now.origin, now.width, now.height);
            if (!r.empty()) parts.push_back(r);
        }
        uint64_t area = 0;
        for (const PlaneRect& r : parts) area += uint64_t{r.width} * r.height;
        all = parts.size() > kMostParts || area * kMostPartShare > uint64_t{now.width} * now.height;
    }
    const bool bar_changed = changes.status || all;
    drawn_ = std::move(now);
    updated_.clear();
    if (all) {
        // The strips right of and below the view, narrower than a zoomed pixel.
        const int view_w = int(drawn_.width) * zoom_, view_h = int(drawn_.height) * zoom_;
        fill(surface_, {view_w, 0, out_w - view_w, out_h - bar_height_}, {0, 0, 0});
        fill(surface_, {0, view_h, view_w, out_h - bar_height_ - view_h}, {0, 0, 0});
        draw_part({});
    } else {
        for (const PlaneRect& part : parts) draw_part(part);
    }
    if (bar_changed) draw_bar(bar);
    if (drawn_.key_table) draw_key_table();
    if (all) {
        sdl.SDL_UpdateWindowSurface(window_);
    } else if (!updated_.empty()) {
        sdl.SDL_UpdateWindowSurfaceRects(window_, updated_.data(), int(updated_.size()));
    }
    exposed_ = false;
}

std::vector<std::string> WindowDisplay::bar_lines(int out_w) {
    const StatusExtras extras = pump_.extras(zoom_);
    if (font_ != nullptr && ten_width_ == 0) {
        // The font is monospaced: ten characters measure its advance, which
        // need not be a whole pixel.
        if (SDL_Surface* probe = text_surface("0000000000", kBarText)) {
            ten_width_ = probe->w;
            sdl.SDL_FreeSurface(probe);
        }
        ten_width_ = std::max(10, ten_width_);
    }
    if (font_ == nullptr) return {status_line(pump_.told(), true, 0, extras)};
    const auto columns = static_cast<uint32_t>(std::max(1, (out_w - 8) * 10 / ten_width_));
    return status_lines(pump_.told(), true, columns, extras);
}

// The status bar below the view, never over it.
void WindowDisplay::draw_bar(const std::vector<std::string>& lines) {
    const SDL_Rect bar{0, surface_->h - bar_height_, surface_->w, bar_height_};
    // A failed export turns the bar red; VRAM past the budget, written or with the frame, amber.
    const SelectionView& told = pump_.told();
    fill(surface_, bar, !told.failure.empty() ? kBarFailed : vram_over(told) != VramOver::kNone ? kBarOverBudget : kBarColour);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    if (text != bar_text_) {
        for (SDL_Surface* s : bar_surfaces_) {
            if (s != nullptr) sdl.SDL_FreeSurface(s);
        }
        bar_surfaces_.clear();
        for (const std::string& line : lines) bar_surfaces_.push_back(text_surface(line, kBarText));
        bar_text_ = text;
    }
    const int line = font_ != nullptr ? line_skip(font_) : 0;
    for (std::size_t i = 0; i < bar_surfaces_.size(); ++i) {
        if (bar_surfaces_[i] == nullptr) continue;
        SDL_Rect at{4, bar.y + 3 + int(i) * line, bar_surfaces_[i]->w, bar_surfaces_[i]->h};
        sdl.SDL_UpperBlit(bar_surfaces_[i], nullptr, surface_, &at);
    }
    updated_.push_back(bar);
}

// The key table over the picture, on a dark box, until the next key.
void WindowDisplay::draw_key_table() {
    if (font_ == nullptr) return;
    if (table_surfaces_.empty()) {
        for (const std::string& line : binding_lines(KeysFor::kWindow)) {
            SDL_Surface* text = text_surface(line, kTableText);
            if (text != nullptr) {
                table_width_ = std::max(table_width_, text->w);
                table_line_ = std::max(table_line_, text->h);
            }
            table_surfaces_.push_back(text);
        }
    }
    SDL_Rect box{8, 8, table_width_ + 16, table_line_ * int(table_surfaces_.size()) + 16};
    if (table_box_ == nullptr) {
        table_box_ = sdl.SDL_CreateRGBSurfaceWithFormat(0, box.w, box.h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (table_box_ == nullptr) return;
        sdl.SDL_FillRect(table_box_, nullptr, uint32_t{kTableShade} << 24);
        sdl.SDL_SetSurfaceBlendMode(table_box_, SDL_BLENDMODE_BLEND);
    }
    SDL_Rect at = box;
    sdl.SDL_UpperBlit(table_box_, nullptr, surface_, &at);
    int y = 16;
    for (SDL_Surface* line : table_surfaces_) {
        if (line != nullptr) {
            SDL_Rect to{16, y, line->w, line->h};
            sdl.SDL_UpperBlit(line, nullptr, surface_, &to);
        }
        y += table_line_;
    }
    updated_.push_back(box);
}

}  // namespace veltrin
