#include "platform/audio/sdl_library.h"

#include <mutex>

#include "platform/sdl_loader.h"

namespace platform::audio {

using platform::resolveSdl;

const SdlLibrary* SdlLibrary::load(std::string& why, const char* name) {
    static std::mutex mutex;
    static SdlLibrary table;
    static bool loaded = false;
    std::string failure;
    std::lock_guard lock(mutex);
    if (!loaded) {
        // A failed attempt is not remembered: another name may still be tried.
        if (void* handle = platform::openSdlLibrary(name, failure)) {
            SdlLibrary& t = table;
            loaded = resolveSdl(handle, "SDL_InitSubSystem", t.InitSubSystem, failure) &&
                     resolveSdl(handle, "SDL_QuitSubSystem", t.QuitSubSystem, failure) &&
                     resolveSdl(handle, "SDL_WasInit", t.WasInit, failure) &&
                     resolveSdl(handle, "SDL_Quit", t.Quit, failure) &&
                     resolveSdl(handle, "SDL_GetError", t.GetError, failure) &&
                     resolveSdl(handle, "SDL_SetHint", t.SetHint, failure) &&
                     resolveSdl(handle, "SDL_LogSetOutputFunction", t.LogSetOutputFunction, failure) &&
                     resolveSdl(handle, "SDL_LogSetAllPriority", t.LogSetAllPriority, failure) &&
                     resolveSdl(handle, "SDL_OpenAudioDevice", t.OpenAudioDevice, failure) &&
                     resolveSdl(handle, "SDL_CloseAudioDevice", t.CloseAudioDevice, failure) &&
                     resolveSdl(handle, "SDL_PauseAudioDevice", t.PauseAudioDevice, failure) &&
                     resolveSdl(handle, "SDL_GetAudioDeviceStatus", t.GetAudioDeviceStatus, failure);
        }
    }
    if (!loaded) {
        why = failure;
        return nullptr;
    }
    return &table;
}

}  // namespace platform::audio
