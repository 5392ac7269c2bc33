// SDL2 and SDL2_ttf loading tables and the font lookup.
#include "screen/sdl_library.h"

#include <cstdlib>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace veltrin {

namespace {

// A shared library opened by name, its symbols, and why opening failed:
// dlopen on POSIX; on Windows LoadLibrary, from the program's own folder
// first (where the package puts the DLLs), then where Windows looks.
#ifdef _WIN32
std::wstring program_folder() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

void* open_library(const wchar_t* name) {
    HMODULE module = LoadLibraryW((program_folder() + name).c_str());
    if (module == nullptr) module = LoadLibraryW(name);
    return reinterpret_cast<void*>(module);
}
void* find_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void close_library(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }
std::string open_error() { return "SDL2.dll could not be loaded (Windows error " + std::to_string(GetLastError()) + ")"; }
#define VELTRIN_SDL_NAME L"SDL2.dll"
#define VELTRIN_TTF_NAME L"SDL2_ttf.dll"
#else
void* open_library(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }
void* find_symbol(void* library, const char* name) { return dlsym(library, name); }
void close_library(void* library) { dlclose(library); }
std::string open_error() { return dlerror(); }
#define VELTRIN_SDL_NAME "libSDL2-2.0.so.0"
#define VELTRIN_TTF_NAME "libSDL2_ttf-2.0.so.0"
#endif

}  // namespace

SdlApi sdl;

#ifdef _WIN32
void pass_late_wakeups() {}
#else
namespace {

// Xlib's XErrorEvent, field for field (the program needs no X11 headers).
struct XError {
    int type;
    void* display;
    unsigned long resource;
    unsigned long serial;
    unsigned char error_code;
    unsigned char request_code;
    unsigned char minor_code;
};
using XErrorHandler = int (*)(void*, XError*);
constexpr unsigned char kBadWindow = 3, kSendEvent = 25;
XErrorHandler xlib_handler = nullptr;  // Xlib's own, which ends the process

int on_x_error(void* display, XError* error) {
    if (error->error_code == kBadWindow && error->request_code == kSendEvent) return 0;
    return xlib_handler != nullptr ? xlib_handler(display, error) : 0;
}

}  // namespace

void pass_late_wakeups() {
    // Set before SDL starts its X11 driver, so that SDL takes this handler
    // for the one it found and puts it back when it stops, just before it
    // closes its second connection: that close is where the late error is
    // read. libX11 stays loaded for the handler's sake.
    static void* const x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr) return;
    using SetHandler = XErrorHandler (*)(XErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler"))) {
        const XErrorHandler previous = set(on_x_error);
        if (previous != on_x_error) xlib_handler = previous;
    }
}
#endif

const char* shown_video_drivers() {
#ifdef _WIN32
    return "windows";
#else
    const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr || std::getenv("XDG_RUNTIME_DIR") != nullptr;
    return wayland ? "x11,wayland,KMSDRM" : "x11,KMSDRM";
#endif
}

Outcome load_sdl() {
    static void* library = nullptr;
    if (library != nullptr) return {};
    void* opened = open_library(VELTRIN_SDL_NAME);
    if (opened == nullptr) return Outcome::failure("cannot open the window: " + open_error());
#define VELTRIN_SDL_LOAD(name)                                                        \
    sdl.name = reinterpret_cast<decltype(sdl.name)>(find_symbol(opened, #name));       \
    if (sdl.name == nullptr) {                                                        \
        close_library(opened);                                                        \
        return Outcome::failure("cannot open the window: SDL2 has no " #name);        \
    }
    VELTRIN_SDL_FUNCTIONS(VELTRIN_SDL_LOAD)
#undef VELTRIN_SDL_LOAD
    library = opened;
    return {};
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
        void* library = open_library(VELTRIN_TTF_NAME);
        if (library == nullptr) return false;
#define VELTRIN_TTF_LOAD(name)                                                 \
    ttf.name = reinterpret_cast<decltype(ttf.name)>(find_symbol(library, #name));   \
    if (ttf.name == nullptr) return false;
        VELTRIN_TTF_FUNCTIONS(VELTRIN_TTF_LOAD)
#undef VELTRIN_TTF_LOAD
        return ttf.TTF_Init() == 0;
    }();
    return loaded;
}

}  // namespace


// VELTRIN_FONT, else a monospaced font where the system keeps its fonts:
// on Windows its fonts folder (Consolas, Lucida Console, Courier New, or a
// DejaVu Sans Mono put there), then the Linux places (under wine they are
// on the drive the program runs from).
std::vector<std::string> font_candidates() {
    std::vector<std::string> candidates;
    if (const char* chosen = std::getenv("VELTRIN_FONT"); chosen != nullptr && *chosen != '\0') {
        candidates.push_back(chosen);
    }
#ifdef _WIN32
    wchar_t windows_folder[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(windows_folder, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        const std::wstring folder = std::wstring(windows_folder, n) + L"\\Fonts\\";
        for (const wchar_t* name : {L"consola.ttf", L"DejaVuSansMono.ttf", L"lucon.ttf", L"cour.ttf"}) {
            const std::wstring path = folder + name;
            const int size = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
            std::string utf8(static_cast<std::size_t>(size), '\0');
            WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, utf8.data(), size, nullptr, nullptr);
            utf8.resize(utf8.size() - 1);  // SDL takes UTF-8 names
            candidates.push_back(utf8);
        }
    }
#endif
    for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "/usr/share/fonts/TTF/DejaVuSansMono.ttf",
                             "/usr/share/fonts/dejavu/DejaVuSansMono.ttf"}) {
        candidates.push_back(path);
    }
    return candidates;
}

TtfFont* open_font(int size) {
    if (!load_ttf()) return nullptr;
    for (const std::string& path : font_candidates()) {
        if (TtfFont* font = ttf.TTF_OpenFont(path.c_str(), size)) return font;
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
