#include "platform/audio/sdl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace platform::audio {

namespace {

template <typename Function>
bool resolve(void* handle, const char* symbol, Function& out, std::string& why) {
    out = reinterpret_cast<Function>(::dlsym(handle, symbol));
    if (out == nullptr) why = std::string("SDL2 has no ") + symbol;
    return out != nullptr;
}

}  // namespace

const SdlLibrary* SdlLibrary::load(std::string& why, const char* name) {
    static std::mutex mutex;
    static SdlLibrary table;
    static bool loaded = false;
    std::string failure;
    std::lock_guard lock(mutex);
    if (!loaded) {
        // Kept loaded for the rest of the process: its threads may outlive any owner.
        // A failed attempt is not remembered: another name may still be tried.
        void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* error = ::dlerror();
            failure = std::string("cannot load ") + name + (error != nullptr ? std::string(" (") + error + ")" : "");
        } else {
            SdlLibrary& t = table;
            loaded = resolve(handle, "SDL_InitSubSystem", t.InitSubSystem, failure) &&
                     resolve(handle, "SDL_QuitSubSystem", t.QuitSubSystem, failure) &&
                     resolve(handle, "SDL_WasInit", t.WasInit, failure) &&
                     resolve(handle, "SDL_Quit", t.Quit, failure) &&
                     resolve(handle, "SDL_GetError", t.GetError, failure) &&
                     resolve(handle, "SDL_SetHint", t.SetHint, failure) &&
                     resolve(handle, "SDL_LogSetOutputFunction", t.LogSetOutputFunction, failure) &&
                     resolve(handle, "SDL_LogSetAllPriority", t.LogSetAllPriority, failure) &&
                     resolve(handle, "SDL_OpenAudioDevice", t.OpenAudioDevice, failure) &&
                     resolve(handle, "SDL_CloseAudioDevice", t.CloseAudioDevice, failure) &&
                     resolve(handle, "SDL_PauseAudioDevice", t.PauseAudioDevice, failure) &&
                     resolve(handle, "SDL_GetAudioDeviceStatus", t.GetAudioDeviceStatus, failure);
        }
    }
    if (!loaded) {
        why = failure;
        return nullptr;
    }
    return &table;
}

}  // namespace platform::audio
