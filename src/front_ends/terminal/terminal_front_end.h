#pragma once

#include <memory>
#include <optional>

#include "console/front_end.h"
#include "console/screen.h"
#include "system/key_reader.h"
#include "system/waiter.h"

namespace front_ends::terminal {

class CursesSession;
class CursesPainter;

// The 80x25 screen in the player's own terminal: a curses session to draw in, a painter for
// the cells, and the keys read as bytes from stdin. While the game waits, for anything, it
// follows resizes and suspends through the program's Waiter.
class TerminalFrontEnd final : public console::FrontEnd, public sys::WaitService {
public:
    // Null if the terminal cannot be used (no terminal description, say).
    static std::unique_ptr<TerminalFrontEnd> open(sys::Waiter& waiter);
    ~TerminalFrontEnd() override;  // restores the terminal if finish was never reached

    void show(const console::Screen& screen) override;
    std::optional<console::Key> takeKey() override;
    console::WaitOn waitOn() const override;
    // Restores the terminal and leaves the last screen readable on its own screen.
    void finish(const console::Screen& screen) override;
    bool takeRepainted() override;

    void serve(sys::SignalWatcher* signals) override;
    int heldOutputFd() const override;
    void writable() override;

private:
    TerminalFrontEnd(sys::Waiter& waiter, std::unique_ptr<CursesSession> session);
    void repaint();

    sys::Waiter& waiter_;
    std::unique_ptr<CursesSession> session_;
    std::unique_ptr<CursesPainter> painter_;
    sys::KeyReader keys_;
    std::optional<console::Screen> latest_;  // what the game last showed, for repaints
    bool repainted_ = false;                 // drawn whole since the game last showed a screen
};

}  // namespace front_ends::terminal
