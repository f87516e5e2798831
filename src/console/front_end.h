#pragma once

#include <cstdint>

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
    // Blocks until the next key, for a driver that may block (game::runGame); the screen has
    // been shown just before. Gives EndOfInput when no key will ever come again (and from
    // then on), Interrupt with an exit status when the program must stop. A front end whose
    // keys come as events (the page) hands them to the game instead.
    virtual Key waitKey() = 0;
    // The program ends now: `screen`, the last one, has just been shown (unpaced). Hands the
    // display and keyboard back to the player; nothing is shown or read afterwards.
    virtual void finish(const Screen& screen) { (void)screen; }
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
