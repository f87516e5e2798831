#include "front_ends/web/web_clock.h"

#include <emscripten.h>

#include <cmath>

// The page's game clock in milliseconds: the browser's, stopped while the page is hidden.
// The JavaScript inside is left as it is written ("!==" stays whole).
// clang-format off
EM_JS(double, quobb_page_game_now, (), { return QuobbPage.gameNow(); });
// clang-format on

namespace front_ends::web {

console::Nanos WebClock::now() const { return static_cast<console::Nanos>(quobb_page_game_now() * 1e6); }

console::WaitResult WebClock::waitUntil(console::Nanos t) {
    // A timer may fire a little early (the browser rounds its times), so wait again for the rest.
    for (console::Nanos left = t - now(); left > 0; left = t - now()) {
        emscripten_sleep(static_cast<unsigned>(std::ceil(static_cast<double>(left) / 1e6)));
    }
    return {};
}

}  // namespace front_ends::web
