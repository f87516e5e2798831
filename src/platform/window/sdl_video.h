#pragma once

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <string>

namespace platform::window {

// SDL2's video and event functions, loaded at run time rather than linked, so that a game
// played in a terminal never loads SDL (nor the window-system libraries behind it). The
// same shared library the sound loads: one SDL in the process whoever loads it first.
struct SdlVideo {
    // Loads the functions once per process (thread-safe); null, with `why`, if SDL2 is not
    // there or lacks one of them.
    static const SdlVideo* load(std::string& why);

    decltype(&::SDL_SetHint) SetHint;
    decltype(&::SDL_GetError) GetError;
    decltype(&::SDL_InitSubSystem) InitSubSystem;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem;
    decltype(&::SDL_GetCurrentVideoDriver) GetCurrentVideoDriver;
    decltype(&::SDL_GetDisplayUsableBounds) GetDisplayUsableBounds;
    decltype(&::SDL_CreateWindow) CreateWindow;
    decltype(&::SDL_DestroyWindow) DestroyWindow;
    decltype(&::SDL_SetWindowMinimumSize) SetWindowMinimumSize;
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
};

}  // namespace platform::window
