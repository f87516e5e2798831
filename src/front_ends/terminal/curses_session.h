#pragma once

#include <memory>

struct screen;  // curses' SCREEN

namespace sys {
class SignalWatcher;
}

namespace front_ends::terminal {

// The player's terminal handed to curses for drawing, and handed back: open and set up,
// suspended and resumed around Ctrl-Z, restored at the end. curses only draws; the keys are
// read as bytes elsewhere, so curses never reads the keyboard.
class CursesSession {
public:
    // Null if the terminal cannot be drawn on (no description, no cursor addressing).
    static std::unique_ptr<CursesSession> open();
    ~CursesSession();  // restores, if restore was never reached
    CursesSession(const CursesSession&) = delete;
    CursesSession& operator=(const CursesSession&) = delete;

    // The terminal has an alternate screen that the game's screen goes away with at the end.
    bool alternateScreen() const { return alternateScreen_; }
    bool restored() const { return restored_; }
    // The terminal's own modes and screen while the program is stopped by `signals`; back
    // to drawing once it is continued (the caller repaints).
    void suspend(sys::SignalWatcher& signals);
    // Follows the terminal's new size (after SIGWINCH).
    void followSize();
    // The terminal's own modes and screen for good.
    void restore();

private:
    explicit CursesSession(struct screen* term) : term_(term) {}
    void setUp();

    struct screen* term_;
    bool alternateScreen_ = false;
    bool restored_ = false;
};

}  // namespace front_ends::terminal
