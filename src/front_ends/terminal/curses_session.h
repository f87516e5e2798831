#pragma once

#include <termios.h>

#include <cstdio>
#include <memory>
#include <string_view>

#include "system/output_buffer.h"

struct screen;  // curses' SCREEN

namespace sys {
class SignalWatcher;
}

namespace front_ends::terminal {

// The player's terminal handed to curses for drawing, and handed back: open and set up,
// suspended and resumed around Ctrl-Z, restored at the end. curses only draws; the keys are
// read as bytes elsewhere, so curses never reads the keyboard.
//
// curses never writes to the terminal itself, as its writes would wait for a terminal held
// with Ctrl-S: once it has set the terminal's modes, what it draws goes into a pipe, which
// pump moves into an output buffer that the program's loop writes without waiting. The
// modes are then set here, at once (never after a drain, which can wait for good).
class CursesSession {
public:
    // Null if the terminal cannot be drawn on (no description, no cursor addressing).
    // `signals` (may be null): a stop cuts short the waits for output to go.
    static std::unique_ptr<CursesSession> open(sys::SignalWatcher* signals);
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
    // The terminal's own modes and screen for good. `cleared`: the game's screen has been
    // blanked (what follows is written from a fresh line), else a terminal without a screen
    // of its own to leave keeps it, and what follows goes below it.
    void restore(bool cleared = false);
    // Moves what curses has drawn into the output and writes what the terminal takes now;
    // call after every curses call that draws.
    void pump();
    // After the restore: `text` for the terminal's own screen, all of it unless a stop comes.
    void writeAfter(std::string_view text);
    sys::OutputBuffer& output() { return output_; }
    const sys::OutputBuffer& output() const { return output_; }

private:
    CursesSession(struct screen* term, std::FILE* out, sys::SignalWatcher* signals, const termios* shellModes);
    void setUp();
    // Hands curses the pipe in place of the terminal.
    void takeOutput();
    // Waits for the output to go: until it has, or at once after a stop.
    void drain();

    struct screen* term_;
    std::FILE* out_;  // curses' output: the terminal until takeOutput, the pipe after
    sys::SignalWatcher* signals_;
    sys::OutputBuffer output_;
    int pipeRead_ = -1;
    bool haveModes_ = false;
    termios shellModes_{};
    termios programModes_{};
    bool alternateScreen_ = false;
    bool restored_ = false;
};

}  // namespace front_ends::terminal
