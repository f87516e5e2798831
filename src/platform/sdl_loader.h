#pragma once

#include <dlfcn.h>

#include <string>

namespace platform {

// SDL2 is loaded at run time rather than linked, so that a run that needs neither sound nor
// a window never loads it (nor the fifty libraries behind it), and a machine without it
// only loses what SDL would have given. Sound and the window share the one library.

// The shared library's name, as the SDL2 runtime package installs it.
inline constexpr const char* sdlLibraryName = "libSDL2-2.0.so.0";

// Opens `name`, kept for the rest of the process (SDL's own threads may outlive any owner);
// null, with `why` set, if it cannot be loaded.
inline void* openSdlLibrary(const char* name, std::string& why) {
    void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        why = std::string("cannot load ") + name + (error != nullptr ? std::string(" (") + error + ")" : "");
    }
    return handle;
}

// Resolves `symbol` of the library into `out`; false, with `why` set, if it lacks it.
template <typename Function>
bool resolveSdl(void* handle, const char* symbol, Function& out, std::string& why) {
    out = reinterpret_cast<Function>(::dlsym(handle, symbol));
    if (out == nullptr) why = std::string("SDL2 has no ") + symbol;
    return out != nullptr;
}

}  // namespace platform
