// SDL2 and SDL2_ttf, opened with dlopen when a window is wanted, and the
// font lookup: the window display's only way to reach either library.
#pragma once

#include <SDL.h>
#ifdef VELTRIN_HAVE_SDL_TTF
#include <SDL_ttf.h>
#endif

#include <string>

#include "sys/outcome.h"

namespace veltrin {

// SDL2 is opened only when a window is wanted: linking it would load its
// fifty-odd libraries at every start, also for scripted runs.
#define VELTRIN_SDL_FUNCTIONS(X) \
    X(SDL_CreateRGBSurfaceWithFormat) \
    X(SDL_CreateWindow) \
    X(SDL_DestroyWindow) \
    X(SDL_FillRect) \
    X(SDL_FreeSurface) \
    X(SDL_GetCurrentVideoDriver) \
    X(SDL_GetDisplayUsableBounds) \
    X(SDL_GetError) \
    X(SDL_GetModState) \
    X(SDL_GetMouseState) \
    X(SDL_GetWindowSurface) \
    X(SDL_InitSubSystem) \
    X(SDL_MapRGB) \
    X(SDL_PollEvent) \
    X(SDL_PushEvent) \
    X(SDL_QuitSubSystem) \
    X(SDL_RaiseWindow) \
    X(SDL_SetHint) \
    X(SDL_SetSurfaceBlendMode) \
    X(SDL_SetWindowMinimumSize) \
    X(SDL_SetWindowPosition) \
    X(SDL_SetWindowSize) \
    X(SDL_SetWindowTitle) \
    X(SDL_ShowWindow) \
    X(SDL_StartTextInput) \
    X(SDL_UpdateWindowSurface) \
    X(SDL_UpdateWindowSurfaceRects) \
    X(SDL_UpperBlit) \
    X(SDL_WaitEvent) \
    X(SDL_WaitEventTimeout) \

struct SdlApi {
#define VELTRIN_SDL_POINTER(name) decltype(&::name) name = nullptr;
    VELTRIN_SDL_FUNCTIONS(VELTRIN_SDL_POINTER)
#undef VELTRIN_SDL_POINTER
};

extern SdlApi sdl;

// Opens SDL2 once and fills `sdl`; a failure says why.
[[nodiscard]] Outcome load_sdl();

// Before SDL starts its video: under X11, an X error that is SDL's own
// wake-up message reaching a window already destroyed (BadWindow on
// SendEvent) is let pass, every other goes on to Xlib's handler. SDL sends
// that message on a second connection to the server, so a busy server may
// take it after the window's destruction, and Xlib's handler would end the
// run with status 1 as SDL closes. Nothing on Windows.
void pass_late_wakeups();

// The SDL video drivers to try, for SDL_HINT_VIDEODRIVER: only those that
// show something (SDL would fall back to an invisible off-screen window);
// Wayland where its runtime directory is there (else it only complains).
const char* shown_video_drivers();

// A monospaced font of Debian's fonts-dejavu-core, or the font file named by
// VELTRIN_FONT; nullptr when there is none or SDL2_ttf is missing (in the
// build or on the machine): the text is then in the title alone.
#ifdef VELTRIN_HAVE_SDL_TTF
using TtfFont = TTF_Font;
#else
struct TtfFont;
#endif
TtfFont* open_font(int size);
int line_skip(TtfFont* font);
void close_font(TtfFont* font);
SDL_Surface* render_text(TtfFont* font, const char* text, SDL_Color colour);

}  // namespace veltrin
