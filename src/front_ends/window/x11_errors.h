#pragma once

namespace front_ends::window {

// Under X, Xlib ends the process (status 1, with its own message) on any error the server
// reports and when the connection to the server is lost. Once this is called, an error about
// a request is ignored (it answers a race with the server, such as a wake-up sent to a
// window that has just gone), and a lost connection ends the program at once as a closed
// window does, as a hang-up (status 129). Call it before SDL opens its display; without an
// X display it does nothing.
void guardX11Errors();

}  // namespace front_ends::window
