#include "platform/window/sdl_video.h"

#include <dlfcn.h>

#include <mutex>

namespace platform::window {

namespace {

template <typename Function>
bool resolve(void* handle, const char* symbol, Function& out, std::string& why) {
    out = reinterpret_cast<Function>(::dlsym(handle, symbol));
    if (out == nullptr) why = std::string("SDL2 has no ") + symbol;
    return out != nullptr;
}

}  // namespace

const SdlVideo* SdlVideo::load(std::string& why) {
    static std::mutex mutex;
    static SdlVideo table;
    static bool loaded = false;
    std::lock_guard lock(mutex);
    if (loaded) return &table;
    // Kept loaded for the rest of the process, as SDL's own threads may outlive the window.
    void* handle = ::dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        why = std::string("cannot load ") + libraryName + (error != nullptr ? std::string(" (") + error + ")" : "");
        return nullptr;
    }
    SdlVideo& t = table;
    loaded = resolve(handle, "SDL_SetHint", t.SetHint, why) && resolve(handle, "SDL_GetError", t.GetError, why) &&
             resolve(handle, "SDL_InitSubSystem", t.InitSubSystem, why) &&
             resolve(handle, "SDL_QuitSubSystem", t.QuitSubSystem, why) &&
             resolve(handle, "SDL_GetCurrentVideoDriver", t.GetCurrentVideoDriver, why) &&
             resolve(handle, "SDL_GetDisplayUsableBounds", t.GetDisplayUsableBounds, why) &&
             resolve(handle, "SDL_CreateWindow", t.CreateWindow, why) &&
             resolve(handle, "SDL_DestroyWindow", t.DestroyWindow, why) &&
             resolve(handle, "SDL_SetWindowMinimumSize", t.SetWindowMinimumSize, why) &&
             resolve(handle, "SDL_GetWindowSurface", t.GetWindowSurface, why) &&
             resolve(handle, "SDL_UpdateWindowSurfaceRects", t.UpdateWindowSurfaceRects, why) &&
             resolve(handle, "SDL_GetWindowFlags", t.GetWindowFlags, why) &&
             resolve(handle, "SDL_SetWindowFullscreen", t.SetWindowFullscreen, why) &&
             resolve(handle, "SDL_GetWindowID", t.GetWindowID, why) &&
             resolve(handle, "SDL_GetWindowDisplayMode", t.GetWindowDisplayMode, why) &&
             resolve(handle, "SDL_LockSurface", t.LockSurface, why) &&
             resolve(handle, "SDL_UnlockSurface", t.UnlockSurface, why) &&
             resolve(handle, "SDL_ConvertPixels", t.ConvertPixels, why) &&
             resolve(handle, "SDL_StartTextInput", t.StartTextInput, why) &&
             resolve(handle, "SDL_PumpEvents", t.PumpEvents, why) &&
             resolve(handle, "SDL_PollEvent", t.PollEvent, why) &&
             resolve(handle, "SDL_WaitEventTimeout", t.WaitEventTimeout, why) &&
             resolve(handle, "SDL_PushEvent", t.PushEvent, why) &&
             resolve(handle, "SDL_RegisterEvents", t.RegisterEvents, why);
    return loaded ? &table : nullptr;
}

}  // namespace platform::window
