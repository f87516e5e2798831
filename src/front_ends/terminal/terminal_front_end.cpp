#include "front_ends/terminal/terminal_front_end.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "console/transcript.h"
#include "system/signals.h"
#include "front_ends/terminal/curses_session.h"
#include "front_ends/terminal/curses_painter.h"

namespace front_ends::terminal {

std::unique_ptr<TerminalFrontEnd> TerminalFrontEnd::open(sys::Waiter& waiter) {
    std::unique_ptr<CursesSession> session = CursesSession::open(waiter.signals());
    if (!session) return nullptr;
    return std::unique_ptr<TerminalFrontEnd>(new TerminalFrontEnd(waiter, std::move(session)));
}

TerminalFrontEnd::TerminalFrontEnd(sys::Waiter& waiter, std::unique_ptr<CursesSession> session)
    : waiter_(waiter),
      session_(std::move(session)),
      painter_(std::make_unique<CursesPainter>()),
      keys_(STDIN_FILENO, waiter, sys::KeyReader::AtEnd::Hangup) {
    painter_->layout();
    repaint();
    session_->pump();
    waiter_.setService(this);
}

TerminalFrontEnd::~TerminalFrontEnd() {
    waiter_.setService(nullptr);
    session_->restore();
}

void TerminalFrontEnd::repaint() {
    painter_->repaintAll(latest_ ? &*latest_ : nullptr);
    repainted_ = latest_.has_value();
}

bool TerminalFrontEnd::takeRepainted() { return std::exchange(repainted_, false); }

void TerminalFrontEnd::show(const console::Screen& screen) {
    if (session_->restored()) return;
    latest_ = screen;
    painter_->paint(screen);
    session_->pump();
}

int TerminalFrontEnd::heldOutputFd() const {
    return !session_->restored() && session_->output().pending() ? session_->output().fd() : -1;
}

void TerminalFrontEnd::writable() { session_->output().writeSome(); }

std::optional<console::Key> TerminalFrontEnd::takeKey() {
    if (session_->restored()) return console::Key{console::KeyCode::EndOfInput};
    return keys_.takeKey();
}

console::WaitOn TerminalFrontEnd::waitOn() const {
    if (session_->restored()) return {};
    return keys_.waitOn();
}

void TerminalFrontEnd::serve(sys::SignalWatcher* signals) {
    if (signals == nullptr || session_->restored()) return;
    if (signals->takeResize()) {
        session_->followSize();
        painter_->layout();
        repaint();
    }
    if (signals->takeSuspend()) {
        session_->suspend(*signals);
        painter_->layout();
        repaint();
    }
    session_->pump();
}

void TerminalFrontEnd::finish(const console::Screen& screen) {
    if (session_->restored()) return;
    // The game's colours go with its screen, even where the terminal has no other screen to
    // go back to, or keeps the game's (GNU screen, whose alternate screen is off by default).
    painter_->clearAway();
    session_->pump();
    session_->restore(true);
    // The terminal's own screen is back; leave the game's last screen readable on it.
    std::string out;
    for (const std::string& row : console::Transcript::lastScreen(screen)) out += row + '\n';
    session_->writeAfter(out);
}

}  // namespace front_ends::terminal
