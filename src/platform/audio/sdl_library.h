#pragma once

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <string>

#include "platform/sdl_loader.h"

namespace platform::audio {

// SDL2, loaded at run time rather than linked, so that a program that never sounds never
// loads it (nor the fifty libraries behind it), and a machine without it only goes silent.
// Holds the few functions the program uses, resolved once.
struct SdlLibrary {
    static constexpr const char* defaultName = platform::sdlLibraryName;

    // Loads `name` and its functions, once per process and thread-safe; later calls return
    // the same table (whatever name they give). Null, with `why` set, if it cannot be loaded.
    static const SdlLibrary* load(std::string& why, const char* name = defaultName);

    decltype(&::SDL_InitSubSystem) InitSubSystem;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem;
    decltype(&::SDL_WasInit) WasInit;
    decltype(&::SDL_Quit) Quit;
    decltype(&::SDL_GetError) GetError;
    decltype(&::SDL_SetHint) SetHint;
    decltype(&::SDL_LogSetOutputFunction) LogSetOutputFunction;
    decltype(&::SDL_LogSetAllPriority) LogSetAllPriority;
    decltype(&::SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&::SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&::SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&::SDL_GetAudioDeviceStatus) GetAudioDeviceStatus;
};

}  // namespace platform::audio
