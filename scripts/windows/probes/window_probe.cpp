// The window under Windows (or wine): SDL2.dll and SDL2_ttf.dll opened with
// LoadLibrary from the program's folder, a window with the `windows` video
// driver, text in a TrueType font from the Windows fonts folder, and the keys
// that reach it.
//
//   window_probe.exe [SECONDS]   shows the window until a key is released,
//                                the window is closed, or SECONDS (10) pass
//
// Standard output: the fonts found, the font used, the video driver, each
// key, and "window shown" once the text is on the window.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shlobj.h>

#define SDL_MAIN_HANDLED  // our own main: SDL2main is not linked
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string narrow(const std::wstring& text) {
    std::string out(WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), int(out.size()), nullptr, nullptr);
    return out;
}

// The fonts folder as Windows names it (C:\Windows\Fonts, wherever Windows is).
std::wstring fonts_folder() {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &path))) folder = path;
    CoTaskMemFree(path);
    return folder;
}

// Monospaced fonts first, in the order Windows has had them: Consolas
// (Vista on), Lucida Console, Courier New; DejaVu Sans Mono where it was
// installed (and where wine lists the host's fonts).
struct KnownFont {
    const wchar_t* file;  // in the fonts folder, as Windows installs it
    const wchar_t* name;  // the value naming it in the registry's font list
};
constexpr KnownFont kFonts[] = {{L"consola.ttf", L"Consolas (TrueType)"},
                                {L"lucon.ttf", L"Lucida Console (TrueType)"},
                                {L"cour.ttf", L"Courier New (TrueType)"},
                                {L"DejaVuSansMono.ttf", L"DejaVu Sans Mono (TrueType)"}};

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The installed fonts' list names each font's file: a bare name lies in
// the fonts folder, a full path anywhere (a user's own fonts, and wine's
// view of the host's fonts under Z:).
std::wstring listed_font(HKEY root, const KnownFont& font, const std::wstring& folder) {
    wchar_t value[MAX_PATH];
    DWORD size = sizeof value;
    if (RegGetValueW(root, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", font.name, RRF_RT_REG_SZ, nullptr, value,
                     &size) != ERROR_SUCCESS) {
        return {};
    }
    std::wstring path = value;
    if (path.find(L'\\') == std::wstring::npos) path = folder + L"\\" + path;
    return exists(path) ? path : std::wstring();
}

// How the font was found, and its path; empty when none was.
std::wstring find_font(const std::wstring& folder, std::string& how) {
    for (const KnownFont& font : kFonts) {
        if (exists(folder + L"\\" + font.file)) {
            how = "in the fonts folder";
            return folder + L"\\" + font.file;
        }
    }
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        for (const KnownFont& font : kFonts) {
            std::wstring path = listed_font(root, font, folder);
            if (!path.empty()) {
                how = std::string("in the font list of ") + (root == HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU");
                return path;
            }
        }
    }
    return {};
}

struct Sdl {
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_Init) Init;
    decltype(&SDL_Quit) Quit;
    decltype(&SDL_GetError) GetError;
    decltype(&SDL_GetCurrentVideoDriver) GetCurrentVideoDriver;
    decltype(&SDL_CreateWindow) MakeWindow;
    decltype(&SDL_GetWindowSurface) GetWindowSurface;
    decltype(&SDL_FillRect) FillRect;
    decltype(&SDL_UpperBlit) UpperBlit;
    decltype(&SDL_UpdateWindowSurface) UpdateWindowSurface;
    decltype(&SDL_FreeSurface) FreeSurface;
    decltype(&SDL_PollEvent) PollEvent;
    decltype(&SDL_GetScancodeName) GetScancodeName;
    decltype(&SDL_Delay) Delay;
    decltype(&SDL_GetTicks) GetTicks;
    decltype(&TTF_Init) TtfInit;
    decltype(&TTF_OpenFont) OpenFont;
    decltype(&TTF_RenderUTF8_Blended) RenderBlended;
};

template <typename F>
bool take(HMODULE library, const char* name, F& function) {
    function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    if (function == nullptr) std::printf("FAIL missing %s\n", name);
    return function != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);  // the C runtime's text mode would end each line with "\r\n"
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    // The program's own folder and System32 only: never a DLL from the current folder.
    constexpr DWORD kSearch = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
    HMODULE sdl = LoadLibraryExW(L"SDL2.dll", nullptr, kSearch);
    HMODULE ttf = sdl ? LoadLibraryExW(L"SDL2_ttf.dll", nullptr, kSearch) : nullptr;
    std::printf("%s LoadLibrary SDL2.dll %s, SDL2_ttf.dll %s\n", sdl && ttf ? "ok" : "FAIL", sdl ? "loaded" : "missing",
                ttf ? "loaded" : "missing");
    if (!sdl || !ttf) return 1;
    Sdl f{};
    bool all = take(sdl, "SDL_SetHint", f.SetHint) && take(sdl, "SDL_Init", f.Init) && take(sdl, "SDL_Quit", f.Quit) &&
               take(sdl, "SDL_GetError", f.GetError) && take(sdl, "SDL_GetCurrentVideoDriver", f.GetCurrentVideoDriver) &&
               take(sdl, "SDL_CreateWindow", f.MakeWindow) && take(sdl, "SDL_GetWindowSurface", f.GetWindowSurface) &&
               take(sdl, "SDL_FillRect", f.FillRect) && take(sdl, "SDL_UpperBlit", f.UpperBlit) &&
               take(sdl, "SDL_UpdateWindowSurface", f.UpdateWindowSurface) && take(sdl, "SDL_FreeSurface", f.FreeSurface) &&
               take(sdl, "SDL_PollEvent", f.PollEvent) && take(sdl, "SDL_GetScancodeName", f.GetScancodeName) &&
               take(sdl, "SDL_Delay", f.Delay) && take(sdl, "SDL_GetTicks", f.GetTicks) && take(ttf, "TTF_Init", f.TtfInit) &&
               take(ttf, "TTF_OpenFont", f.OpenFont) && take(ttf, "TTF_RenderUTF8_Blended", f.RenderBlended);
    if (!all) return 1;

    const std::wstring folder = fonts_folder();
    std::string listed;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\*.tt?").c_str(), &found);
    for (bool more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &found)) listed += " " + narrow(found.cFileName);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    std::printf("fonts folder %s:%s\n", narrow(folder).c_str(), listed.empty() ? " (no TrueType fonts)" : listed.c_str());
    std::string how;
    const std::string font_path = narrow(find_font(folder, how));
    std::printf("%s font %s\n", font_path.empty() ? "FAIL" : "ok",
                font_path.empty() ? "none of the known ones" : (font_path + ", " + how).c_str());

    f.SetHint(SDL_HINT_VIDEODRIVER, "windows");
    if (f.Init(SDL_INIT_VIDEO) != 0) {
        std::printf("FAIL SDL_Init: %s\n", f.GetError());
        return 1;
    }
    std::printf("ok video driver %s\n", f.GetCurrentVideoDriver());
    SDL_Window* window = f.MakeWindow("veltrin window probe", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 480, 160, SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        std::printf("FAIL SDL_CreateWindow: %s\n", f.GetError());
        return 1;
    }
    SDL_Surface* surface = f.GetWindowSurface(window);
    f.FillRect(surface, nullptr, 0xff203040);
    bool text = false;
    if (!font_path.empty() && f.TtfInit() == 0) {
        if (TTF_Font* font = f.OpenFont(font_path.c_str(), 24)) {
            if (SDL_Surface* line = f.RenderBlended(font, "veltrin: text from the fonts folder", SDL_Color{255, 255, 0, 255})) {
                SDL_Rect at{16, 60, 0, 0};
                text = f.UpperBlit(line, nullptr, surface, &at) == 0;
                f.FreeSurface(line);
            }
        }
    }
    f.UpdateWindowSurface(window);
    std::printf("%s text rendered with SDL2_ttf%s\n", text ? "ok" : "FAIL", text ? "" : f.GetError());
    std::printf("window shown\n");
    std::fflush(stdout);

    const Uint32 until = f.GetTicks() + Uint32(seconds) * 1000;
    bool done = false;
    while (!done && f.GetTicks() < until) {
        SDL_Event event;
        while (f.PollEvent(&event)) {
            if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
                std::printf("key %s %s\n", event.type == SDL_KEYDOWN ? "down" : "up", f.GetScancodeName(event.key.keysym.scancode));
                std::fflush(stdout);
                done = done || event.type == SDL_KEYUP;
            } else if (event.type == SDL_QUIT) {
                std::printf("closed\n");
                done = true;
            } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                f.UpdateWindowSurface(window);
            }
        }
        f.Delay(10);
    }
    f.Quit();
    return text ? 0 : 1;
}
