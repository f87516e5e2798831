#pragma once

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <string>

// SDL_syswm.h's, which brings the window systems' headers with it: only where it is used.
struct SDL_SysWMinfo;

namespace sys {

// SDL2, loaded at run time rather than linked, so that a run that needs neither sound nor a
// window never loads it (nor the fifty libraries behind it), and a machine without it only
// loses what SDL would have given. The sound and the window share this one table of the
// functions they use: one SDL in the process, whoever loads it first.
struct SdlLibrary {
    // The shared library's name, as the SDL2 runtime package installs it.
    static constexpr const char* defaultName = "libSDL2-2.0.so.0";

    // Loads `name` and its functions, once per process and thread-safe; later calls return
    // the same table (whatever name they give). Null, with `why` set, if it cannot be loaded
    // or lacks one of them; a failed attempt is not remembered, so another name may be tried.
    static const SdlLibrary* load(std::string& why, const char* name = defaultName);

    // Both
    decltype(&::SDL_InitSubSystem) InitSubSystem;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem;
    decltype(&::SDL_GetError) GetError;
    decltype(&::SDL_SetHint) SetHint;
    // Sound
    decltype(&::SDL_WasInit) WasInit;
    decltype(&::SDL_Quit) Quit;
    decltype(&::SDL_LogSetOutputFunction) LogSetOutputFunction;
    decltype(&::SDL_LogSetAllPriority) LogSetAllPriority;
    decltype(&::SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&::SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&::SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&::SDL_GetAudioDeviceStatus) GetAudioDeviceStatus;
    // The window
    decltype(&::SDL_GetCurrentVideoDriver) GetCurrentVideoDriver;
    decltype(&::SDL_GetDisplayUsableBounds) GetDisplayUsableBounds;
    decltype(&::SDL_CreateWindow) CreateWindow;
    decltype(&::SDL_DestroyWindow) DestroyWindow;
    decltype(&::SDL_SetWindowMinimumSize) SetWindowMinimumSize;
    decltype(&::SDL_SetWindowTitle) SetWindowTitle;
    decltype(&::SDL_GetWindowSize) GetWindowSize;
    SDL_bool (*GetWindowWMInfo)(SDL_Window*, SDL_SysWMinfo*);
    decltype(&::SDL_GetWindowSurface) GetWindowSurface;
    decltype(&::SDL_UpdateWindowSurfaceRects) UpdateWindowSurfaceRects;
    decltype(&::SDL_GetWindowFlags) GetWindowFlags;
    decltype(&::SDL_SetWindowFullscreen) SetWindowFullscreen;
    decltype(&::SDL_GetWindowID) GetWindowID;
    decltype(&::SDL_GetWindowDisplayMode) GetWindowDisplayMode;
    decltype(&::SDL_LockSurface) LockSurface;
    decltype(&::SDL_UnlockSurface) UnlockSurface;
    decltype(&::SDL_ConvertPixels) ConvertPixels;
    decltype(&::SDL_StartTextInput) StartTextInput;
    decltype(&::SDL_PumpEvents) PumpEvents;
    decltype(&::SDL_PollEvent) PollEvent;
    decltype(&::SDL_WaitEventTimeout) WaitEventTimeout;
    decltype(&::SDL_PushEvent) PushEvent;
    decltype(&::SDL_RegisterEvents) RegisterEvents;
    decltype(&::SDL_EventState) EventState;
};

// Sends fd 2 to /dev/null while any lives: SDL's drivers and the libraries behind them
// (audio servers, Wayland) print probing chatter there, which would come before the game's
// own notice or land on its screen. Made only around calls into SDL; restoreNow gives fd 2
// back even while a call that never returns holds one. The program's own notices never go
// through fd 2 meanwhile, but to programStderr().
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

    static void restoreNow();
};

// The program's stderr as it was at the start, whatever QuietStderr is doing to fd 2.
int programStderr();

// For SDL_LogSetOutputFunction: the program says itself what went wrong.
inline void discardSdlLog(void*, int, SDL_LogPriority, const char*) {}

}  // namespace sys
