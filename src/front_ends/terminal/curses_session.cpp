#include "front_ends/terminal/curses_session.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "system/signals.h"
#include "front_ends/terminal/curses.h"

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
SCREEN* openTerminal() {
    const char* term = std::getenv("TERM");
    const char* colourTerm = std::getenv("COLORTERM");
    const bool trueColour = colourTerm != nullptr && (std::string_view(colourTerm) == "truecolor" ||
                                                      std::string_view(colourTerm) == "24bit");
    if (trueColour && term != nullptr && std::string_view(term).find("direct") == std::string_view::npos) {
        std::string family(term);
        if (const std::size_t dash = family.find('-'); dash != std::string::npos) family.resize(dash);
        const std::string direct = family + "-direct";
        if (SCREEN* screen = newterm(direct.c_str(), stdout, stdin)) return screen;
    }
    return newterm(nullptr, stdout, stdin);
}

bool hasCapability(const char* name) {
    const char* value = tigetstr(name);
    return value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != '\0';
}

}  // namespace

std::unique_ptr<CursesSession> CursesSession::open() {
    useTerminalSize();
    SCREEN* term = openTerminal();
    if (term == nullptr) return nullptr;
    set_term(term);
    // Without cursor addressing (TERM=dumb, say) there is no screen to draw on.
    if (!hasCapability("cup")) {
        endwin();
        delscreen(term);
        return nullptr;
    }
    std::unique_ptr<CursesSession> session(new CursesSession(term));
    session->setUp();
    return session;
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
    if (has_colors()) start_color();
}

CursesSession::~CursesSession() { restore(); }

void CursesSession::suspend(sys::SignalWatcher& signals) {
    signals.suspending();
    endwin();
    std::fflush(stdout);
    signals.stopUnlessContinued();
    // Continued: take the terminal back.
    reset_prog_mode();
    refresh();
    followSize();
}

void CursesSession::followSize() {
    int rows = 0;
    int columns = 0;
    if (terminalSize(rows, columns)) resize_term(rows, columns);
}

void CursesSession::restore() {
    if (restored_) return;
    restored_ = true;
    curs_set(1);
    // With no screen of its own to leave, the terminal keeps the game's: what is said after
    // it (a notice, the shell's prompt) starts on a line below it, not in it.
    if (!alternateScreen_) {
        move(LINES - 1, 0);
        refresh();
    }
    endwin();
    delscreen(term_);
    term_ = nullptr;
    if (!alternateScreen_) std::fputs("\n", stdout);
    std::fflush(stdout);
}

}  // namespace front_ends::terminal
