#include "front_ends/terminal/curses_session.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "system/signals.h"
#include "system/waiter.h"
#include "front_ends/terminal/curses.h"
#include "front_ends/terminal/palette.h"

namespace front_ends::terminal {

namespace {

// No screen shows more; a terminal that claims more (a pty told any size at all) is drawn
// as if it were this large, so nothing is allocated from a size nobody can see.
constexpr int largestRows = 500;
constexpr int largestColumns = 1000;

// The size the terminal itself reports, within what a screen can be; false if it says none.
bool terminalSize(int& rows, int& columns) {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
    rows = std::min<int>(size.ws_row, largestRows);
    columns = std::min<int>(size.ws_col, largestColumns);
    return true;
}

// curses takes its first size from LINES and COLUMNS, which may name any size at all (a
// shell's leftovers, a typing slip); they are made to say what the terminal itself says
// before anything is allocated from them.
void useTerminalSize() {
    int rows = 0;
    int columns = 0;
    if (terminalSize(rows, columns)) {
        ::setenv("LINES", std::to_string(rows).c_str(), 1);
        ::setenv("COLUMNS", std::to_string(columns).c_str(), 1);
    } else {
        ::unsetenv("LINES");
        ::unsetenv("COLUMNS");
    }
}

// Terminals that take 24-bit colours say so in COLORTERM, yet most keep a TERM of the
// 256-colour kind; the same family's "-direct" description, where installed, lets curses
// use those colours. The terminal's own description otherwise.
SCREEN* openTerminal(std::FILE* out) {
    const char* term = std::getenv("TERM");
    const char* colourTerm = std::getenv("COLORTERM");
    const bool trueColour = colourTerm != nullptr &&
                            (std::string_view(colourTerm) == "truecolor" || std::string_view(colourTerm) == "24bit");
    if (trueColour && term != nullptr && std::string_view(term).find("direct") == std::string_view::npos) {
        std::string family(term);
        if (const std::size_t dash = family.find('-'); dash != std::string::npos) family.resize(dash);
        const std::string direct = family + "-direct";
        if (SCREEN* screen = newterm(direct.c_str(), out, stdin)) return screen;
    }
    return newterm(nullptr, out, stdin);
}

bool hasCapability(const char* name) {
    const char* value = tigetstr(name);
    return value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != '\0';
}

}  // namespace

std::unique_ptr<CursesSession> CursesSession::open(sys::SignalWatcher* signals) {
    useTerminalSize();
    termios shellModes{};
    const bool haveModes = ::tcgetattr(STDOUT_FILENO, &shellModes) == 0;
    // A descriptor of curses' own, so that it can be pointed at the pipe later.
    const int cursesFd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    std::FILE* out = cursesFd >= 0 ? ::fdopen(cursesFd, "w") : nullptr;
    if (out == nullptr) {
        if (cursesFd >= 0) ::close(cursesFd);
        return nullptr;
    }
    SCREEN* term = openTerminal(out);
    if (term == nullptr) {
        std::fclose(out);
        return nullptr;
    }
    set_term(term);
    // Without cursor addressing (TERM=dumb, say) there is no screen to draw on.
    if (!hasCapability("cup")) {
        endwin();
        delscreen(term);
        std::fclose(out);
        return nullptr;
    }
    std::unique_ptr<CursesSession> session(new CursesSession(term, out, signals, haveModes ? &shellModes : nullptr));
    session->setUp();
    session->takeOutput();
    return session;
}

CursesSession::CursesSession(struct screen* term, std::FILE* out, sys::SignalWatcher* signals,
                             const termios* shellModes)
    : term_(term), out_(out), signals_(signals), output_(STDOUT_FILENO) {
    if (shellModes != nullptr) {
        haveModes_ = true;
        shellModes_ = *shellModes;
    }
}

void CursesSession::takeOutput() {
    std::fflush(out_);
    // The modes curses has just set are the game's, to set again after a suspend.
    if (haveModes_) haveModes_ = ::tcgetattr(STDOUT_FILENO, &programModes_) == 0;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;  // curses goes on writing to the terminal
    // A whole repaint must fit: curses blocks in its write until the pipe is read.
    ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    ::dup2(fds[1], ::fileno(out_));
    ::close(fds[1]);
    pipeRead_ = fds[0];
}

void CursesSession::pump() {
    if (out_ != nullptr) std::fflush(out_);
    if (pipeRead_ < 0) return;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(pipeRead_, buffer, sizeof buffer);
        if (n > 0) {
            output_.write(std::string_view(buffer, static_cast<std::size_t>(n)));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
}

void CursesSession::drain() {
    const bool stopping = signals_ != nullptr && signals_->stopStatus() != 0;
    if (stopping) {
        output_.writeSome();
    } else {
        output_.drain(signals_, sys::Waiter::forever);
    }
}

void CursesSession::writeAfter(std::string_view text) {
    output_.write(text);
    drain();
}

void CursesSession::setUp() {
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    // The keys are read as bytes by the key reader: curses must neither read nor wait for
    // them, not even to cut a refresh short.
    typeahead(-1);
    curs_set(0);
    alternateScreen_ = hasCapability("smcup");
    if (has_colors() && !noColourAsked()) start_color();
}

CursesSession::~CursesSession() { restore(); }

void CursesSession::suspend(sys::SignalWatcher& signals) {
    signals.suspending();
    endwin();
    pump();
    drain();
    if (haveModes_) ::tcsetattr(STDOUT_FILENO, TCSANOW, &shellModes_);
    signals.stopUnlessContinued();
    // Continued: take the terminal back.
    if (haveModes_) ::tcsetattr(STDOUT_FILENO, TCSANOW, &programModes_);
    reset_prog_mode();
    refresh();
    pump();
    followSize();
}

void CursesSession::followSize() {
    int rows = 0;
    int columns = 0;
    if (terminalSize(rows, columns)) resize_term(rows, columns);
}

void CursesSession::restore(bool cleared) {
    if (restored_) return;
    restored_ = true;
    curs_set(1);
    // With no screen of its own to leave, the terminal keeps the game's: what is said after
    // it (a notice, the shell's prompt) starts on a line below it, not in it.
    const bool keptScreen = !alternateScreen_ && !cleared;
    if (keptScreen) {
        move(LINES - 1, 0);
        refresh();
    }
    endwin();
    pump();
    delscreen(term_);
    term_ = nullptr;
    pump();
    std::fclose(out_);
    out_ = nullptr;
    if (pipeRead_ >= 0) ::close(pipeRead_);
    pipeRead_ = -1;
    // What curses wrote to hand the screen back goes first; then the modes, at once.
    drain();
    if (haveModes_) ::tcsetattr(STDOUT_FILENO, TCSANOW, &shellModes_);
    if (keptScreen) writeAfter("\n");
}

}  // namespace front_ends::terminal
