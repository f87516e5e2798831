#pragma once

#include <cstdint>
#include <optional>

#include "console/clock.h"
#include "console/screen.h"
#include "console/transcript.h"

namespace console {

enum class KeyCode : std::uint8_t {
    Character,  // a character in `ch` (a Unicode code point), printable or not
    Backspace,
    Left,
    Escape,
    Enter,
    Other,       // any other key: function keys, other cursor keys, control keys, bad bytes ...
    EndOfInput,  // no more keys will ever come
    EndIfEmpty,  // a terminal's end-of-file key (Ctrl-D): the end of input on an empty line
    Interrupt,   // the program must stop at once; `status` says with which exit status
    CapsLock,    // the Caps Lock key: upper case on for the letters typed after it, or off again
};

struct Key {
    KeyCode code = KeyCode::Other;
    std::uint32_t ch = 0;
    int status = 0;
    friend bool operator==(const Key&, const Key&) = default;
};

// What a front end's next key waits on, for the one driver that waits: it waits once for the
// first of these (and the game's own next time), then asks for the key again. Nothing at all:
// a key is ready now, or none will ever come.
struct WaitOn {
    int fd = -1;              // readable, or hung up: takeKey may have a key
    bool events = false;      // the keys come as events: a window's queue (served by the program's wait), the page's
    std::optional<Nanos> at;  // by then, on the game's clock, takeKey has a key (a recording's next)
    std::optional<Nanos> within;  // or this long from now, in real time (the rest of a key cut short)
    static WaitOn onFd(int fd) {
        WaitOn on;
        on.fd = fd;
        return on;
    }
    static WaitOn onEvents() {
        WaitOn on;
        on.events = true;
        return on;
    }
    static WaitOn atTime(std::optional<Nanos> at) {
        WaitOn on;
        on.at = at;
        return on;
    }
    friend bool operator==(const WaitOn&, const WaitOn&) = default;
};

// The only door from the console model to a display and a keyboard: a terminal, plain
// lines, a window, a web page, a test. A front end only draws and reads; every rule of the
// console (pacing, the line editor, the transcript, how bytes become keys) lives in the core.
// All calls come from the game's thread.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // Brings the display up to date with `screen` (what changed, at least) and returns at
    // once: the console has already paced it. `screen` is only valid during the call.
    virtual void show(const Screen& screen) = 0;
    // The next key if one is ready, and returns at once: nothing blocks here. Gives
    // EndOfInput when no key will ever come again (and from then on), Interrupt with an exit
    // status once the program must stop (ahead of any key typed before).
    virtual std::optional<Key> takeKey() = 0;
    // What to wait on for the next key when takeKey has none.
    virtual WaitOn waitOn() const = 0;
    // The program ends now: `screen`, the last one, has just been shown (unpaced). Hands the
    // display and keyboard back to the player, or keeps the last screen up for a closing key
    // (see closing); returns at once.
    virtual void finish(const Screen& screen) { (void)screen; }
    // After finish: the last screen stays up until the player's key (a window's "PRESS ANY
    // KEY TO CLOSE THE WINDOW"). The driver waits for it as for any key (waitOn, takeKey);
    // false once a key has been taken or the program was stopped.
    virtual bool closing() const { return false; }
    // True once after the front end has drawn its whole display afresh from the last screen
    // shown (after a resize or a resume): every cell is then on show, and the console's
    // speed counts them all as long shown rather than holding the next change back.
    virtual bool takeRepainted() { return false; }
    // Who reads the transcript as it is made (none: the transcript costs nothing), and how
    // it wants typing echoed. The console asks once, when it is made.
    virtual TranscriptReader* transcriptReader() { return nullptr; }
    virtual Transcript::Echo transcriptEcho() const { return Transcript::Echo::WithLineEnd; }
};

}  // namespace console
