#include "front_ends/web/web_clock.h"

#include <emscripten.h>

// The page's game clock in milliseconds: the browser's, stopped while the page is hidden.
// The JavaScript inside is left as it is written ("!==" stays whole).
// clang-format off
EM_JS(double, quobb_page_game_now, (), { return QuobbPage.gameNow(); });
// clang-format on

namespace front_ends::web {

console::Nanos WebClock::now() const { return static_cast<console::Nanos>(quobb_page_game_now() * 1e6); }

console::WaitResult WebClock::waitUntil(console::Nanos t) {
    // Never waited on: the page's loop sets a timer for each time instead. A caller that did
    // wait is told to stop rather than left spinning.
    return t <= now() ? console::WaitResult{} : console::WaitResult::stopped(1);
}

}  // namespace front_ends::web
