// QUOBB VELDRAKE in a web page: the page shows the start screen, then calls quobb_play once
// per game; between and during games it asks for repaints at blink edges. A game runs on the
// browser's own event loop: a timer for each time it names, an event for each key.

#include <emscripten.h>
#include <emscripten/eventloop.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "console/recording.h"
#include "console/screen.h"
#include "console/sound_queue.h"
#include "game/loop/game.h"
#include "game/presentation/presentation.h"
#include "front_ends/web/web_clock.h"
#include "front_ends/web/web_front_end.h"
#include "front_ends/web/web_sound.h"

namespace {

platform::web::WebFrontEnd& frontEnd() {
    static platform::web::WebFrontEnd page;
    return page;
}

// The sound of the game in progress, for the page's timer that ends a run.
platform::web::WebSound* activeSound = nullptr;

// A recording given to the page (a shared link): the next game plays its keys in place of the
// keyboard. And the keys of the game in progress, recorded, for a link that shares it.
std::optional<std::vector<console::RecordedKey>> pendingReplay;
std::string replayError;
std::string recorded;

void appendRecorded(void*, std::string_view text) { recorded.append(text); }

// The game in progress: its clock, sound and keys, and the console it plays on.
struct Run {
    Run(bool fast, bool flatSpeaker, bool skipTitle) : fast(fast), recorder(keys(), clock(), &appendRecorded, nullptr, {.skipTitle = skipTitle}) {
        if (!fast) output.emplace(flatSpeaker ? platform::tone::Voicing::Flat : platform::tone::Voicing::SmallSpeaker);
        activeSound = output ? &*output : nullptr;
        sound.setOutput(activeSound);
    }
    ~Run() { activeSound = nullptr; }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    console::Clock& clock() { return fast ? static_cast<console::Clock&>(virtualClock) : webClock; }
    // A recording given to the page plays in place of its keys, once.
    std::optional<console::ReplayFrontEnd> takeReplay() {
        std::optional<console::ReplayFrontEnd> taken;
        if (pendingReplay) taken.emplace(frontEnd(), clock(), std::move(*pendingReplay));
        pendingReplay.reset();
        return taken;
    }
    console::FrontEnd& keys() { return replay ? static_cast<console::FrontEnd&>(*replay) : frontEnd(); }

    bool fast;
    platform::web::WebClock webClock;
    console::VirtualClock virtualClock;
    std::optional<platform::web::WebSound> output;
    console::SoundQueue sound{clock()};
    std::optional<console::ReplayFrontEnd> replay = takeReplay();
    console::RecordingFrontEnd recorder;
    console::Console console{recorder, clock(), sound, {.paced = !fast}};
    game::Game game{console};
};

std::unique_ptr<Run> run;
// The browser's timer for the next time the game names, if one is set.
std::optional<long> timer;

void pump();

void onTimer(void*) {
    timer.reset();
    pump();
}

void endRun() {
    if (timer) emscripten_clear_timeout(*timer);
    timer.reset();
    run.reset();
}

// Plays the game on as far as it goes now: to a time ahead, for which a timer is set, or to
// a wait for a key, which comes from the page (or the replay's next time).
void pump() {
    while (run && !run->game.ended()) {
        std::optional<console::Nanos> due = run->game.advance();
        if (run->game.ended()) break;
        if (!due && run->replay) {
            due = run->replay->nextAt();
            if (!due || *due <= run->clock().now()) {
                const console::Key key = run->replay->take();
                run->recorder.record(key);
                run->game.key(key);
                continue;
            }
        }
        if (!due) {
            if (const std::optional<console::Key> key = frontEnd().takeKey()) {
                run->recorder.record(*key);
                run->game.key(*key);
                continue;
            }
            return;  // the page calls quobb_page_key with the next one
        }
        if (run->fast) {
            run->virtualClock.waitUntil(*due);
            continue;
        }
        // A timer may fire a little early (the browser rounds its times): then it is set again.
        const double left = static_cast<double>(*due - run->clock().now()) / 1e6;
        if (timer) emscripten_clear_timeout(*timer);
        timer = emscripten_set_timeout(onTimer, std::max(1.0, std::ceil(left)), nullptr);
        return;
    }
}

}  // namespace

extern "C" {

// The page's first screen, in the game's own colours: one line asking for the gesture that
// lets the browser start the sound; `touch`: the screen is touched, not clicked.
EMSCRIPTEN_KEEPALIVE void quobb_page_start_screen(int touch) {
    const std::string_view message = touch != 0 ? "PRESS ANY KEY OR TAP TO START" : "PRESS ANY KEY OR CLICK TO START";
    console::Screen screen;
    screen.setColors(7, 1, 9);
    screen.clear();
    screen.moveCursor(13, 1 + (console::screenColumns - static_cast<int>(message.size())) / 2);
    for (char ch : message) screen.put(ch);
    frontEnd().show(screen);
}

EMSCRIPTEN_KEEPALIVE void quobb_page_repaint() { frontEnd().repaint(); }

EMSCRIPTEN_KEEPALIVE void quobb_page_draw() { frontEnd().draw(); }

// The canvas is `width` x `height` device pixels; `wholeMultiples`: every pixel sharp, at
// whole multiples of 720x540 only.
EMSCRIPTEN_KEEPALIVE void quobb_page_resize(int width, int height, int wholeMultiples) {
    frontEnd().resize(width, height,
                      wholeMultiples != 0 ? platform::text_mode::Scaling::WholeMultiples
                                          : platform::text_mode::Scaling::Smooth);
}

// The least canvas height at which a picture `width` device pixels wide is as large as that
// width allows, its border included.
EMSCRIPTEN_KEEPALIVE int quobb_page_fitting_height(int width, int wholeMultiples) {
    return platform::text_mode::fittingHeight(width, wholeMultiples != 0 ? platform::text_mode::Scaling::WholeMultiples
                                                                         : platform::text_mode::Scaling::Smooth);
}

// Where the picture lies on the canvas: x, y, width and height.
EMSCRIPTEN_KEEPALIVE const int* quobb_page_place() {
    static int place[4];
    const platform::text_mode::Rect r = frontEnd().place();
    place[0] = r.x;
    place[1] = r.y;
    place[2] = r.width;
    place[3] = r.height;
    return place;
}

EMSCRIPTEN_KEEPALIVE void quobb_page_sound_flush() {
    if (activeSound != nullptr) activeSound->flush();
}

// Reads a recording's text; the next game plays it. Gives "" or why it cannot be played
// (with the line that is wrong).
EMSCRIPTEN_KEEPALIVE const char* quobb_page_replay(const char* text) {
    replayError.clear();
    try {
        pendingReplay = console::parseRecording(text);
    } catch (const console::RecordingError& e) {
        pendingReplay.reset();
        replayError = e.what();
    }
    return replayError.c_str();
}

// The recording of the game in progress, or of the last one: every key with its time.
EMSCRIPTEN_KEEPALIVE const char* quobb_page_recording() { return recorded.c_str(); }

EMSCRIPTEN_KEEPALIVE const char* quobb_page_screen_text() { return frontEnd().screenText().c_str(); }

// Starts a whole game, title to end, and returns at once: the game then goes on from the
// browser's timers and the page's keys, and the page hears of its end through
// QuobbPage.finish. `fast`: virtual time, no waits and no sound. `flatSpeaker`: the square
// waves as synthesised, not voiced like a small speaker. `skipTitle`: no title, straight to
// the first room.
EMSCRIPTEN_KEEPALIVE void quobb_play(int fast, int flatSpeaker, int skipTitle) {
    endRun();
    recorded.clear();
    run = std::make_unique<Run>(fast != 0, flatSpeaker != 0, skipTitle != 0);
    run->game.start({.skipTitle = skipTitle != 0});
    pump();
}

// The key the page's code `code` stands for, for the game that asked for one.
EMSCRIPTEN_KEEPALIVE void quobb_page_key(int code) {
    if (!run || run->game.ended()) return;
    const console::Key key = platform::web::WebFrontEnd::keyOf(code);
    run->recorder.record(key);
    run->game.key(key);
    pump();
}

}  // extern "C"
