#include "platform/terminal/curses_session.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/signals.h"
#include "platform/terminal/curses.h"

namespace platform::terminal {

namespace {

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

void CursesSession::suspend(SignalWatcher& signals) {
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
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resize_term(size.ws_row, size.ws_col);
    }
}

void CursesSession::restore() {
    if (restored_) return;
    restored_ = true;
    curs_set(1);
    endwin();
    delscreen(term_);
    term_ = nullptr;
    std::fflush(stdout);
}

}  // namespace platform::terminal
