// QUOBB VELDRAKE in a web page: the page calls quobb_play once per game.

#include <emscripten.h>

#include <optional>

#include "console/clock.h"
#include "console/console.h"
#include "console/sound_queue.h"
#include "game/game.h"
#include "platform/web/web_clock.h"
#include "platform/web/web_host.h"
#include "platform/web/web_sound.h"

namespace {

// The sound of the game in progress, for the page's timer that ends a run.
platform::web::WebSound* activeSound = nullptr;

}  // namespace

// The page's timer: the last entry's end has come with nothing after it.
extern "C" EMSCRIPTEN_KEEPALIVE void quobb_page_sound_flush() {
    if (activeSound != nullptr) activeSound->flush();
}

// One whole game, title to end. `fast`: virtual time, no waits and no sound. `flatSpeaker`:
// the square waves as synthesised, not voiced like a small speaker.
extern "C" EMSCRIPTEN_KEEPALIVE int quobb_play(int fast, int flatSpeaker) {
    platform::web::WebClock webClock;
    console::VirtualClock virtualClock;
    console::Clock& clock = fast != 0 ? static_cast<console::Clock&>(virtualClock) : webClock;
    std::optional<platform::web::WebSound> output;
    if (fast == 0) {
        output.emplace(flatSpeaker != 0 ? platform::audio::Voicing::Flat : platform::audio::Voicing::SmallSpeaker);
    }
    activeSound = output ? &*output : nullptr;
    struct Forget {
        ~Forget() { activeSound = nullptr; }
    } forget;
    console::SoundQueue sound(clock, activeSound);
    platform::web::WebHost host;
    console::Console console(host, clock, sound, {.paced = fast == 0});
    console.transcript().setReader(&host);
    return game::runGame(console);
}
