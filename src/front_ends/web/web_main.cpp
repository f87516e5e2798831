// QUOBB VELDRAKE in a web page: the page shows the start screen, then calls quobb_play once
// per game; between and during games it asks for repaints at blink edges.

#include <emscripten.h>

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

front_ends::web::WebFrontEnd& frontEnd() {
    static front_ends::web::WebFrontEnd page;
    return page;
}

// The sound of the game in progress, for the page's timer that ends a run.
front_ends::web::WebSound* activeSound = nullptr;

// A recording given to the page (a shared link): the next game plays its keys in place of the
// keyboard. And the keys of the game in progress, recorded, for a link that shares it.
std::optional<std::vector<console::RecordedKey>> pendingReplay;
std::string replayError;
std::string recorded;

void appendRecorded(void*, std::string_view text) { recorded.append(text); }

}  // namespace

extern "C" {

// The page's first screen, in the game's own colours: one line asking for the gesture that
// lets the browser start the sound; `touch`: the screen is touched, not clicked.
EMSCRIPTEN_KEEPALIVE void quobb_page_start_screen(int touch) {
    const std::string_view message = touch != 0 ? "PRESS ANY KEY OR TAP TO START" : "PRESS ANY KEY OR CLICK TO START";
    console::Screen screen;
    // In the title's colours, so that the game starts on the screen this leaves.
    constexpr presentation::ScreenColours colours = presentation::titleColours;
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
    frontEnd().resize(width, height,
                      wholeMultiples != 0 ? media::text_mode::Scaling::WholeMultiples
                                          : media::text_mode::Scaling::Smooth);
}

// The least canvas height at which a picture `width` device pixels wide is as large as that
// width allows, its border included.
EMSCRIPTEN_KEEPALIVE int quobb_page_fitting_height(int width, int wholeMultiples) {
    return media::text_mode::fittingHeight(width, wholeMultiples != 0 ? media::text_mode::Scaling::WholeMultiples
                                                                         : media::text_mode::Scaling::Smooth);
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

// One whole game, title to end. `fast`: virtual time, no waits and no sound. `flatSpeaker`:
// the square waves as synthesised, not voiced like a small speaker. `skipTitle`: no title,
// straight to the first room.
EMSCRIPTEN_KEEPALIVE int quobb_play(int fast, int flatSpeaker, int skipTitle) {
    front_ends::web::WebClock webClock;
    console::VirtualClock virtualClock;
    console::Clock& clock = fast != 0 ? static_cast<console::Clock&>(virtualClock) : webClock;
    std::optional<front_ends::web::WebSound> output;
    if (fast == 0) {
        output.emplace(flatSpeaker != 0 ? media::tone::Voicing::Flat : media::tone::Voicing::SmallSpeaker);
    }
    activeSound = output ? &*output : nullptr;
    struct Forget {
        ~Forget() { activeSound = nullptr; }
    } forget;
    console::SoundQueue sound(clock, activeSound);
    console::FrontEnd* host = &frontEnd();
    std::optional<console::ReplayFrontEnd> replay;
    if (pendingReplay) {
        host = &replay.emplace(*host, clock, std::move(*pendingReplay));
        pendingReplay.reset();
    }
    recorded.clear();
    console::RecordingFrontEnd recorder(*host, clock, &appendRecorded, nullptr, {.skipTitle = skipTitle != 0});
    console::Console console(recorder, clock, sound, {.paced = fast == 0});
    return game::runGame(console, {.skipTitle = skipTitle != 0});
}

}  // extern "C"
