// QUOBB VELDRAKE in a web page: the page calls quobb_play once per game.

#include <emscripten.h>

#include "console/clock.h"
#include "console/console.h"
#include "console/sound_queue.h"
#include "game/game.h"
#include "platform/web/web_clock.h"
#include "platform/web/web_host.h"
#include "platform/web/web_sound.h"

namespace {

// Hands each appended entry to the page's sound with its start on the game's clock: at once
// on an idle queue, else where the entry before it ends, timed from the run's origin.
struct SoundFeed {
    platform::web::WebSound& output;
    console::Nanos runOrigin = 0;
    std::int64_t runTicks = 0;
    console::Nanos runEnd = 0;

    static void onAppend(void* context, const console::SoundEntry& entry, console::Nanos now) {
        auto& feed = *static_cast<SoundFeed*>(context);
        if (now >= feed.runEnd) {
            feed.runOrigin = now;
            feed.runTicks = 0;
        }
        const console::Nanos start = feed.runOrigin + console::noteTicksToNanos(feed.runTicks);
        feed.runTicks += entry.totalTicks();
        feed.runEnd = feed.runOrigin + console::noteTicksToNanos(feed.runTicks);
        feed.output.play(entry, start);
    }
};

}  // namespace

// One whole game, title to end. `fast`: virtual time, no waits and no sound.
extern "C" EMSCRIPTEN_KEEPALIVE int quobb_play(int fast) {
    platform::web::WebClock webClock;
    console::VirtualClock virtualClock;
    console::Clock& clock = fast != 0 ? static_cast<console::Clock&>(virtualClock) : webClock;
    console::SoundQueue sound(clock);
    platform::web::WebSound output;
    SoundFeed feed{output};
    if (fast == 0) sound.setAppendObserver(&SoundFeed::onAppend, &feed);
    platform::web::WebHost host;
    console::Console console(host, clock, sound);
    return game::runGame(console);
}
