// SDL2 and SDL2_ttf loading tables and the font lookup.
#include "screen/sdl_library.h"

#include <cstdlib>
#include <dlfcn.h>

namespace veltrin {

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
#ifdef VELTRIN_HAVE_SDL_TTF
namespace {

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

}  // namespace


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
TtfFont* open_font(int) { return nullptr; }
int line_skip(TtfFont*) { return 0; }
void close_font(TtfFont*) {}
SDL_Surface* render_text(TtfFont*, const char*, SDL_Color) { return nullptr; }
#endif


}  // namespace veltrin
