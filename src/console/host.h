#pragma once

#include <cstdint>

#include "console/screen.h"

namespace console {

enum class KeyCode : std::uint8_t {
    Character,   // a character code in `ch`, printable or not
    Backspace,
    Left,
    Escape,
    Enter,
    Other,       // any other key: function keys, other cursor keys, ...
    EndOfInput,  // no more keys will ever come
    Interrupt,   // the program must stop at once; `status` says with which exit status
};

struct Key {
    KeyCode code = KeyCode::Other;
    std::uint32_t ch = 0;
    int status = 0;
    friend bool operator==(const Key&, const Key&) = default;
};

// The only door from the console model to the machine a player sees and types on.
// Back ends supply raw abilities; every rule of the console lives in the model.
class Host {
public:
    virtual ~Host() = default;
    // The screen has changed: bring the display up to date (what changed, at least).
    virtual void show(const Screen& screen) = 0;
    // Blocks until the next key. The screen has been shown just before.
    virtual Key waitKey() = 0;

    // Notices for back ends that present the screen as a stream of lines rather than
    // as a grid; a grid ignores them.
    // `row` is complete and the cursor is about to leave it by a line end.
    virtual void lineEnding(const Screen& screen, int row) { (void)screen, (void)row; }
    // The screen is about to be cleared.
    virtual void clearing(const Screen& screen) { (void)screen; }
    // The cursor has been placed by address rather than by writing.
    virtual void cursorPlaced() {}
    // The exit status for a wait that the host cut short (Clock::waitUntil gave false).
    virtual int interruptStatus() const { return 130; }
    // The program ends now; the display is handed back to the player.
    virtual void finish(const Screen& screen) { (void)screen; }
};

}  // namespace console
