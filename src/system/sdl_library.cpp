#include "system/sdl_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <mutex>

namespace sys {

namespace {

// Resolves `symbol` into `out`; false, with `why` set, if the library lacks it.
template <typename Function>
bool resolve(void* handle, const char* symbol, Function& out, std::string& why) {
    out = reinterpret_cast<Function>(::dlsym(handle, symbol));
    if (out == nullptr) why = std::string("SDL2 has no ") + symbol;
    return out != nullptr;
}

bool resolveAll(void* handle, SdlLibrary& t, std::string& why) {
#define QUOBB_RESOLVE(name) resolve(handle, "SDL_" #name, t.name, why)
    return QUOBB_RESOLVE(InitSubSystem) && QUOBB_RESOLVE(QuitSubSystem) && QUOBB_RESOLVE(GetError) &&
           QUOBB_RESOLVE(SetHint) && QUOBB_RESOLVE(WasInit) && QUOBB_RESOLVE(Quit) &&
           QUOBB_RESOLVE(LogSetOutputFunction) && QUOBB_RESOLVE(LogSetAllPriority) && QUOBB_RESOLVE(OpenAudioDevice) &&
           QUOBB_RESOLVE(CloseAudioDevice) && QUOBB_RESOLVE(PauseAudioDevice) && QUOBB_RESOLVE(GetAudioDeviceStatus) &&
           QUOBB_RESOLVE(GetCurrentVideoDriver) && QUOBB_RESOLVE(GetDisplayUsableBounds) &&
           QUOBB_RESOLVE(CreateWindow) && QUOBB_RESOLVE(DestroyWindow) && QUOBB_RESOLVE(SetWindowMinimumSize) &&
           QUOBB_RESOLVE(SetWindowTitle) && QUOBB_RESOLVE(GetWindowSize) && QUOBB_RESOLVE(GetWindowWMInfo) &&
           QUOBB_RESOLVE(GetWindowSurface) && QUOBB_RESOLVE(UpdateWindowSurfaceRects) &&
           QUOBB_RESOLVE(GetWindowFlags) && QUOBB_RESOLVE(SetWindowFullscreen) && QUOBB_RESOLVE(GetWindowID) &&
           QUOBB_RESOLVE(GetWindowDisplayMode) && QUOBB_RESOLVE(LockSurface) && QUOBB_RESOLVE(UnlockSurface) &&
           QUOBB_RESOLVE(ConvertPixels) && QUOBB_RESOLVE(StartTextInput) && QUOBB_RESOLVE(PumpEvents) &&
           QUOBB_RESOLVE(PollEvent) && QUOBB_RESOLVE(WaitEventTimeout) && QUOBB_RESOLVE(PushEvent) &&
           QUOBB_RESOLVE(RegisterEvents) && QUOBB_RESOLVE(EventState);
#undef QUOBB_RESOLVE
}

std::mutex quietMutex;
int quietHolders = 0;
bool quiet = false;

// The program's own stderr, duplicated once and kept for the whole run.
int keptStderr() {
    static const int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    return fd;
}

}  // namespace

int programStderr() {
    const int fd = keptStderr();
    return fd >= 0 ? fd : STDERR_FILENO;
}

QuietStderr::QuietStderr() {
    std::lock_guard lock(quietMutex);
    if (quietHolders++ > 0 || keptStderr() < 0) return;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    quiet = ::dup2(null, STDERR_FILENO) >= 0;
    ::close(null);
}

QuietStderr::~QuietStderr() {
    {
        std::lock_guard lock(quietMutex);
        if (--quietHolders > 0) return;
    }
    restoreNow();
}

void QuietStderr::restoreNow() {
    std::lock_guard lock(quietMutex);
    if (!quiet) return;
    ::dup2(keptStderr(), STDERR_FILENO);
    quiet = false;
}

const SdlLibrary* SdlLibrary::load(std::string& why, const char* name) {
    static std::mutex mutex;
    static SdlLibrary table;
    static bool loaded = false;
    std::lock_guard lock(mutex);
    if (loaded) return &table;
    // Kept for the rest of the process: SDL's own threads may outlive any owner.
    void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        why = std::string("cannot load ") + name + (error != nullptr ? std::string(" (") + error + ")" : "");
        return nullptr;
    }
    loaded = resolveAll(handle, table, why);
    return loaded ? &table : nullptr;
}

}  // namespace sys
