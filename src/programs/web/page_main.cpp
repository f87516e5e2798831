// QUOBB VELDRAKE in a web page, the program's twin (main.cpp): the page shows the start
// screen, then calls quobb_play once per game; between and during games it asks for repaints
// at blink edges. A game runs on the browser's own event loop through the one driver: a timer
// for each time it names, an event for each key.

#include <emscripten.h>
#include <emscripten/eventloop.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembly/assembly.h"
#include "assembly/driver.h"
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

// A kept game has caught up: the game's clock is `behindMillis` behind the page's, and its Caps
// Lock is `caps`.
// The JavaScript inside is left as it is written ("!==" stays whole).
// clang-format off
EM_JS(void, quobb_page_caught_up, (double behindMillis, int caps), { QuobbPage.caughtUp(behindMillis, caps !== 0); });
// clang-format on

namespace {

front_ends::web::WebFrontEnd& frontEnd() {
    static front_ends::web::WebFrontEnd page;
    return page;
}

// The sound of the game in progress, for the page's timer that ends a run.
front_ends::web::WebSound* activeSound = nullptr;

// A recording given to the page (a shared link): the next game plays its keys in place of the
// keyboard. A game kept by the page from an earlier visit: the next game plays it again at
// once and goes on from the keyboard. And the recording of the game in progress, for a link
// that shares it and for the page to keep.
std::optional<console::Recording> pendingReplay;
std::optional<console::Recording> pendingContinue;
std::string recordingError;
std::string recorded;

void appendRecorded(void*, std::string_view text) { recorded.append(text); }

// Reads a recording for the next game, or says why it cannot be played. The text comes with
// its length: it may hold any byte, a NUL too.
const char* takeRecording(const char* text, int length, std::optional<console::Recording>& into, bool mayHaveEnded) {
    recordingError.clear();
    into.reset();
    try {
        if (text == nullptr || length < 0) throw console::RecordingError(1, "no recording was given");
        console::Recording recording = console::readRecording({text, static_cast<std::size_t>(length)});
        if (!mayHaveEnded && recording.ended()) throw console::RecordingError(1, "the game has ended");
        into = std::move(recording);
    } catch (const console::RecordingError& e) {
        recordingError = e.what();
    } catch (const std::bad_alloc&) {
        recordingError = "the recording is too large to read here";
    }
    return recordingError.c_str();
}

// A kept game played on: each key the keyboard gives is added to the recording. Once the
// game has been played again up to its last key, it is heard from then on (the assembly
// sees to that), and the page is told how far the game's clock is behind its own and which
// Caps Lock the game has now.
void appendContinued(void*, std::string_view text) { recorded.append(text); }
void caughtUp(void*, assembly::Assembly& assembled) {
    const double behindMillis = static_cast<double>(assembled.gameClock().now() - assembled.clock().now()) / 1e6;
    quobb_page_caught_up(behindMillis, assembled.capsLock() ? 1 : 0);
}

// The page's one sound output: the browser's audio, when there is time to hear it.
bool heardInPage(const assembly::Options& options) { return !options.fast; }
std::unique_ptr<console::SoundOutput> openPageSound(void*, const console::Clock&, const assembly::Options& options,
                                                    console::SoundOutput*, std::string&) {
    auto sound = std::make_unique<front_ends::web::WebSound>(options.flatSpeaker ? media::tone::Voicing::Flat
                                                                                 : media::tone::Voicing::SmallSpeaker);
    activeSound = sound.get();
    return sound;
}
//   name    chosen        open
constexpr std::array<assembly::SoundOutputRow, 1> soundOutputs{{
    {"page", heardInPage, openPageSound},
}};

// The game in progress, put together from the page's arguments. A shared game and a kept one
// bring their own options; a kept game is played again in virtual time, then on in the
// page's.
struct Run {
    Run(bool fast, bool flatSpeaker, bool skipTitle, bool caps) {
        assembly::Options options;
        options.fast = fast;
        options.flatSpeaker = flatSpeaker;
        options.replay = std::move(pendingReplay);
        options.continued = std::move(pendingContinue);
        pendingReplay.reset();
        pendingContinue.reset();
        // A link made before recordings carried their options was played without Caps Lock.
        options.shown = {.skipTitle = skipTitle, .caps = options.replay ? false : caps};
        recorded.clear();
        if (options.continued) {
            recorded = console::recordingStart(assembly::effectiveShownOptions(options));
            for (const console::RecordedKey& key : options.continued->keys) recorded += console::recordingLine(key);
            options.continueWrite = &appendContinued;
            options.caughtUp = &caughtUp;
        } else {
            options.record = &appendRecorded;
        }
        std::string whyNot;  // the page's sound always opens
        assembly = assembly::Assembly::build(frontEnd(), webClock, std::move(options), soundOutputs, nullptr, whyNot);
        driver.emplace(*assembly, game::GameOptions{.skipTitle = assembly->shown().skipTitle});
    }
    ~Run() { activeSound = nullptr; }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    console::Clock& clock() { return assembly->clock(); }

    front_ends::web::WebClock webClock;
    std::unique_ptr<assembly::Assembly> assembly;
    std::optional<assembly::Driver> driver;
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

// Plays the game on as far as it goes now, through the one driver: to a time ahead, for which
// a timer is set, or to a wait for a key, which the page gives with quobb_page_key.
void pump() {
    if (!run) return;
    const assembly::Next next = run->driver->step();
    if (next.ended || !next.at) return;
    // A timer may fire a little early (the browser rounds its times): then it is set again.
    const double left = static_cast<double>(*next.at - run->clock().now()) / 1e6;
    if (timer) emscripten_clear_timeout(*timer);
    timer = emscripten_set_timeout(onTimer, std::max(1.0, std::ceil(left)), nullptr);
}

}  // namespace

extern "C" {

// The page's first screen, in the game's own colours: one line asking for the gesture that
// lets the browser start the sound; `touch`: the screen is touched, and has no keys to press;
// `kept`: a game from the last visit is offered, and the page's buttons choose.
EMSCRIPTEN_KEEPALIVE void quobb_page_start_screen(int touch, int kept) {
    const std::string_view message = kept != 0    ? "CONTINUE YOUR GAME, OR BEGIN A NEW ONE?"
                                     : touch != 0 ? "TAP TO START"
                                                  : "PRESS ANY KEY OR CLICK TO START";
    console::Screen screen;
    // In the title's colours, so that the game starts on the screen this leaves.
    constexpr game::presentation::ScreenColours colours = game::presentation::titleColours;
    screen.setColors(colours.foreground, colours.background, colours.border);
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
    frontEnd().resize(
        width, height,
        wholeMultiples != 0 ? media::text_mode::Scaling::WholeMultiples : media::text_mode::Scaling::Smooth);
}

// The least canvas height at which a picture `width` device pixels wide is as large as that
// width allows, its border included.
EMSCRIPTEN_KEEPALIVE int quobb_page_fitting_height(int width, int wholeMultiples) {
    return media::text_mode::fittingHeight(
        width, wholeMultiples != 0 ? media::text_mode::Scaling::WholeMultiples : media::text_mode::Scaling::Smooth);
}

// Where the picture lies on the canvas: x, y, width and height.
EMSCRIPTEN_KEEPALIVE const int* quobb_page_place() {
    static int place[4];
    const media::text_mode::Rect r = frontEnd().place();
    place[0] = r.x;
    place[1] = r.y;
    place[2] = r.width;
    place[3] = r.height;
    return place;
}

EMSCRIPTEN_KEEPALIVE void quobb_page_sound_flush() {
    if (activeSound != nullptr) activeSound->flush();
}

// Reads a recording's text, `length` bytes the page put on the heap (a shared game's may be
// megabytes, far more than the stack holds); the next game plays it. Gives "" or why it cannot
// be played (with the line that is wrong).
EMSCRIPTEN_KEEPALIVE const char* quobb_page_replay(const char* text, int length) {
    return takeRecording(text, length, pendingReplay, true);
}

// Reads a kept game's recording, as quobb_page_replay does; the next game plays it again at
// once, silently, then the keyboard plays on. Gives "" or why it cannot be continued (it has
// ended, or a line is wrong). Length 0: no kept game.
EMSCRIPTEN_KEEPALIVE const char* quobb_page_continue(const char* text, int length) {
    return takeRecording(text, length, pendingContinue, false);
}

// Forgets a kept game that was read but is not to be continued.
EMSCRIPTEN_KEEPALIVE void quobb_page_forget_continue() { pendingContinue.reset(); }

// The recording of the game in progress, or of the last one: every key with its time.
EMSCRIPTEN_KEEPALIVE const char* quobb_page_recording() { return recorded.c_str(); }

// Its length in bytes, which grows with each key: the page keeps the game only when it has.
EMSCRIPTEN_KEEPALIVE int quobb_page_recording_size() { return static_cast<int>(recorded.size()); }

EMSCRIPTEN_KEEPALIVE const char* quobb_page_screen_text() { return frontEnd().screenText().c_str(); }

// Starts a whole game, title to end, and returns at once: the game then goes on from the
// browser's timers and the page's keys, and the page hears of its end through
// QuobbPage.finish. `fast`: virtual time, no waits and no sound. `flatSpeaker`: the square
// waves as synthesised, not voiced like a small speaker. `skipTitle`: no title, straight to
// the first room. `caps`: letters typed as upper case until the Caps Lock key. A shared game
// and a kept one bring their own options.
EMSCRIPTEN_KEEPALIVE void quobb_play(int fast, int flatSpeaker, int skipTitle, int caps) {
    endRun();
    run = std::make_unique<Run>(fast != 0, flatSpeaker != 0, skipTitle != 0, caps != 0);
    pump();
}

// The key the page's code `code` stands for, for the game that asked for one.
EMSCRIPTEN_KEEPALIVE void quobb_page_key(int code) {
    if (!run || run->driver->exitStatus()) return;
    frontEnd().give(front_ends::web::WebFrontEnd::keyOf(code));
    pump();
}

}  // extern "C"
