#include "platform/window/sdl_video.h"

#include <mutex>

#include "platform/sdl_loader.h"

namespace platform::window {

using platform::resolveSdl;

const SdlVideo* SdlVideo::load(std::string& why) {
    static std::mutex mutex;
    static SdlVideo table;
    static bool loaded = false;
    std::lock_guard lock(mutex);
    if (loaded) return &table;
    void* handle = platform::openSdlLibrary(platform::sdlLibraryName, why);
    if (handle == nullptr) return nullptr;
    SdlVideo& t = table;
    loaded = resolveSdl(handle, "SDL_SetHint", t.SetHint, why) && resolveSdl(handle, "SDL_GetError", t.GetError, why) &&
             resolveSdl(handle, "SDL_InitSubSystem", t.InitSubSystem, why) &&
             resolveSdl(handle, "SDL_QuitSubSystem", t.QuitSubSystem, why) &&
             resolveSdl(handle, "SDL_GetCurrentVideoDriver", t.GetCurrentVideoDriver, why) &&
             resolveSdl(handle, "SDL_GetDisplayUsableBounds", t.GetDisplayUsableBounds, why) &&
             resolveSdl(handle, "SDL_CreateWindow", t.CreateWindow, why) &&
             resolveSdl(handle, "SDL_DestroyWindow", t.DestroyWindow, why) &&
             resolveSdl(handle, "SDL_SetWindowMinimumSize", t.SetWindowMinimumSize, why) &&
             resolveSdl(handle, "SDL_GetWindowSurface", t.GetWindowSurface, why) &&
             resolveSdl(handle, "SDL_UpdateWindowSurfaceRects", t.UpdateWindowSurfaceRects, why) &&
             resolveSdl(handle, "SDL_GetWindowFlags", t.GetWindowFlags, why) &&
             resolveSdl(handle, "SDL_SetWindowFullscreen", t.SetWindowFullscreen, why) &&
             resolveSdl(handle, "SDL_GetWindowID", t.GetWindowID, why) &&
             resolveSdl(handle, "SDL_GetWindowDisplayMode", t.GetWindowDisplayMode, why) &&
             resolveSdl(handle, "SDL_LockSurface", t.LockSurface, why) &&
             resolveSdl(handle, "SDL_UnlockSurface", t.UnlockSurface, why) &&
             resolveSdl(handle, "SDL_ConvertPixels", t.ConvertPixels, why) &&
             resolveSdl(handle, "SDL_StartTextInput", t.StartTextInput, why) &&
             resolveSdl(handle, "SDL_PumpEvents", t.PumpEvents, why) &&
             resolveSdl(handle, "SDL_PollEvent", t.PollEvent, why) &&
             resolveSdl(handle, "SDL_WaitEventTimeout", t.WaitEventTimeout, why) &&
             resolveSdl(handle, "SDL_PushEvent", t.PushEvent, why) &&
             resolveSdl(handle, "SDL_RegisterEvents", t.RegisterEvents, why);
    return loaded ? &table : nullptr;
}

}  // namespace platform::window
