// The package's stand-in program: opens SDL2.dll and SDL2_ttf.dll from its
// own folder, as the window display will, and prints their versions.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

// Three bytes in the order of SDL's own SDL_version, since both libraries read or write it through
// pointers.
struct Version {
    unsigned char major, minor, patch;
};

}  // namespace

int main() {
    // Binary mode keeps each "\n" a single byte instead of CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    // Leaves out PATH and the current folder, so a DLL found only there does not count.
    constexpr DWORD kSearch = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
    HMODULE sdl = LoadLibraryExW(L"SDL2.dll", nullptr, kSearch);
    // Skipped when SDL2 fails, so GetLastError below still belongs to the DLL named in the
    // message.
    HMODULE ttf = sdl ? LoadLibraryExW(L"SDL2_ttf.dll", nullptr, kSearch) : nullptr;
    if (sdl == nullptr || ttf == nullptr) {
        std::printf("cannot open %s (error %lu)\n", sdl ? "SDL2_ttf.dll" : "SDL2.dll", GetLastError());
        return 1;
    }
    using GetVersion = void (*)(Version*);
    using LinkedVersion = const Version* (*)();
    auto sdl_version = reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(sdl, "SDL_GetVersion")));
    auto ttf_version = reinterpret_cast<LinkedVersion>(reinterpret_cast<void*>(GetProcAddress(ttf, "TTF_Linked_Version")));
    if (sdl_version == nullptr || ttf_version == nullptr) return 1;
    Version version{};
    sdl_version(&version);
    // Points into SDL2_ttf's own storage, so it is not freed and the DLL stays loaded.
    const Version* text = ttf_version();
    std::printf("SDL2 %u.%u.%u, SDL2_ttf %u.%u.%u\n", version.major, version.minor, version.patch, text->major, text->minor,
                text->patch);
    return 0;
}
