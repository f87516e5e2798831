#include "front_ends/window/x11_errors.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

#include "system/signals.h"

namespace front_ends::window {

namespace {

// A hang-up: what losing the window means to the program.
constexpr int closedStatus = console::hangUpStatus;

int ignoreError(Display*, XErrorEvent*) { return 0; }

// Xlib ends the process when this returns, and SDL cannot go on without its connections
// (it would wait on the dead one, spinning, and its second connection, for wake-ups, fails
// next): the program ends here, as a hang-up. A window leaves no terminal to give back.
int connectionLost(Display*) { ::_exit(sys::endProcess(closedStatus)); }

template <typename Function>
Function resolve(void* library, const char* name) {
    return reinterpret_cast<Function>(::dlsym(library, name));
}

}  // namespace

void guardX11Errors() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return;
    // The Xlib that SDL loads for X: loaded under the same name, it is the same library, and
    // its handlers are the whole process's. SDL's own error handler, set as it opens the
    // display, passes every error on to the one it found: this one.
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr) return;
    if (const auto set = resolve<decltype(&::XSetErrorHandler)>(x11, "XSetErrorHandler")) set(ignoreError);
    if (const auto set = resolve<decltype(&::XSetIOErrorHandler)>(x11, "XSetIOErrorHandler")) set(connectionLost);
}

}  // namespace front_ends::window
