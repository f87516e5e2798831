#include "platform/terminal/terminal_host.h"

#include <curses.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

// curses defines these as macros; the screen model has members of the same names.
#undef border
#undef clear
#undef erase

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "platform/signals.h"
#include "platform/terminal/palette.h"
#include "platform/terminal/screen_speed.h"

namespace platform::terminal {

namespace {

using console::Key;
using console::KeyCode;
using console::Nanos;
using console::Screen;
using console::screenColumns;
using console::screenRows;

// The game never writes to row 25, so a terminal of 24 rows loses nothing.
constexpr int minimumRows = 24;
// Escape arrives alone if nothing follows within this many milliseconds.
constexpr int escapeDelayMillis = 25;

enum class ColourDepth { None, Eight, Sixteen, TwoFiftySix, Direct };

constexpr std::size_t cellCount = static_cast<std::size_t>(screenRows * screenColumns);

std::size_t cellIndex(int row, int column) {
    return static_cast<std::size_t>((row - 1) * screenColumns + (column - 1));
}

}  // namespace

struct TerminalHost::Impl {
    SignalWatcher& signals;
    console::Clock& clock;
    Options options;
    SCREEN* term = nullptr;
    bool ended = false;
    bool alternateScreen = false;
    ColourDepth depth = ColourDepth::None;
    std::map<int, int> pairs;  // (foreground << 8 | background) -> pair number
    int nextPair = 1;

    Screen latest;                     // what the game last showed
    std::array<console::Cell, cellCount> onScreen{};  // what the terminal shows
    ScreenSpeed speed;
    bool haveLatest = false;
    int terminalRows = 0;
    int terminalColumns = 0;
    int top = 0;   // terminal row of screen row 1
    int left = 0;  // terminal column of screen column 1
    int shownRows = screenRows;
    bool tooSmall = false;
    int drawnBorder = -1;
    int unreadableChecks = 0;

    Impl(SignalWatcher& s, console::Clock& c, Options o) : signals(s), clock(c), options(o) {}

    void setUp() {
        set_escdelay(escapeDelayMillis);
        cbreak();
        noecho();
        nonl();
        intrflush(stdscr, FALSE);
        keypad(stdscr, TRUE);
        nodelay(stdscr, TRUE);
        curs_set(0);
        const char* smcup = tigetstr("smcup");
        alternateScreen = smcup != nullptr && smcup != reinterpret_cast<const char*>(-1) && *smcup != '\0';
        if (has_colors()) {
            start_color();
            if (COLORS >= 0x1000000) {
                depth = ColourDepth::Direct;
            } else if (COLORS >= 256) {
                depth = ColourDepth::TwoFiftySix;
            } else if (COLORS >= 16) {
                depth = ColourDepth::Sixteen;
            } else if (COLORS >= 8) {
                depth = ColourDepth::Eight;
            }
        }
        layout();
    }

    // The terminal's own number for a palette colour.
    int terminalColour(int colour) const {
        switch (depth) {
            case ColourDepth::Direct: return static_cast<int>(paletteRgb(colour));
            case ColourDepth::TwoFiftySix: return nearestOf256(paletteRgb(colour));
            case ColourDepth::Sixteen: return ansiColour(colour);
            case ColourDepth::Eight: return ansiColour(colour) & 7;
            case ColourDepth::None: return 0;
        }
        return 0;
    }

    int pairFor(int foreground, int background) {
        if (depth == ColourDepth::None) return 0;
        const int key = foreground << 8 | background;
        const auto found = pairs.find(key);
        if (found != pairs.end()) return found->second;
        if (nextPair >= COLOR_PAIRS) return 0;  // out of pairs: the terminal's default colours
        const int pair = nextPair++;
        init_extended_pair(pair, terminalColour(foreground), terminalColour(background));
        pairs.emplace(key, pair);
        return pair;
    }

    void draw(int y, int x, char ch, int foreground, int background) {
        const bool blink = foreground >= 16;
        const int fg = foreground & 15;
        attr_t attrs = blink ? A_BLINK : A_NORMAL;
        if (depth == ColourDepth::Eight && fg >= 8) attrs |= A_BOLD;  // bright as bold
        int pair = pairFor(fg, background & 15);
        const wchar_t text[2] = {ch >= 32 && ch <= 126 ? static_cast<wchar_t>(ch) : L'?', L'\0'};
        cchar_t cell;
        setcchar(&cell, text, attrs, 0, &pair);
        mvadd_wch(y, x, &cell);
    }

    void layout() {
        getmaxyx(stdscr, terminalRows, terminalColumns);
        tooSmall = terminalRows < minimumRows || terminalColumns < screenColumns;
        shownRows = std::min(terminalRows, screenRows);
        top = std::max(0, (terminalRows - shownRows) / 2);
        left = std::max(0, (terminalColumns - screenColumns) / 2);
        drawnBorder = -1;
    }

    void paintMargin(int border) {
        drawnBorder = border;
        for (int y = 0; y < terminalRows; ++y) {
            for (int x = 0; x < terminalColumns; ++x) {
                const bool inside = y >= top && y < top + shownRows && x >= left && x < left + screenColumns;
                if (!inside) draw(y, x, ' ', 7, border);
            }
        }
    }

    void showNotice() {
        werase(stdscr);
        const std::string_view notice[] = {
            "QUOBB VELDRAKE needs a terminal of at least 80x24.",
            "Please make this window larger; the game will carry on.",
        };
        int y = std::max(0, terminalRows / 2 - 1);
        for (std::string_view line : notice) {
            const int width = std::min<int>(static_cast<int>(line.size()), terminalColumns);
            mvaddnstr(y++, std::max(0, (terminalColumns - width) / 2), line.data(), width);
        }
        curs_set(0);
        refresh();
    }

    // Repaints everything from the last screen the game showed.
    void redrawAll() {
        if (tooSmall) {
            showNotice();
            return;
        }
        werase(stdscr);
        if (!haveLatest) {
            refresh();
            return;
        }
        paintMargin(latest.border());
        for (int row = 1; row <= shownRows; ++row) {
            for (int column = 1; column <= screenColumns; ++column) {
                const console::Cell& c = latest.at(row, column);
                draw(top + row - 1, left + column - 1, c.ch, c.foreground, c.background);
                onScreen[cellIndex(row, column)] = c;
            }
        }
        speed.repainted(latest);
        placeCursor();
        clearok(curscr, TRUE);
        refresh();
    }

    void placeCursor() {
        if (latest.cursorVisible() && latest.cursorRow() <= shownRows) {
            move(top + latest.cursorRow() - 1, left + latest.cursorColumn() - 1);
            curs_set(1);
        } else {
            curs_set(0);
        }
    }

    void show(const Screen& screen) {
        latest = screen;
        haveLatest = true;
        if (tooSmall) return;

        Nanos now = clock.now();
        if (options.consoleSpeed) {
            const Nanos readyAt = speed.readyAt(screen, now);
            if (readyAt > now) {
                clock.waitUntil(readyAt);  // a stop request cuts it short; the game ends soon
                now = clock.now();
                if (tooSmall) return;       // a resize serviced while waiting
            }
        }
        if (drawnBorder != screen.border()) paintMargin(screen.border());
        for (int row = 1; row <= shownRows; ++row) {
            for (int column = 1; column <= screenColumns; ++column) {
                const std::size_t i = cellIndex(row, column);
                const console::Cell& c = screen.at(row, column);
                if (c == onScreen[i]) continue;
                draw(top + row - 1, left + column - 1, c.ch, c.foreground, c.background);
                onScreen[i] = c;
            }
        }
        speed.shown(screen, now);
        placeCursor();
        refresh();
    }

    void resize() {
        winsize size{};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
            resize_term(size.ws_row, size.ws_col);
        }
        layout();
        redrawAll();
    }

    void suspend() {
        endwin();
        std::fflush(stdout);
        ::kill(::getpid(), SIGSTOP);
        // Continued: take the terminal back and paint it again.
        reset_prog_mode();
        refresh();
        resize();
    }

    void service() {
        if (ended) return;
        if (signals.takeResize()) resize();
        if (signals.takeSuspend()) suspend();
    }

    Key keyFrom(int status, wint_t ch) {
        if (status == KEY_CODE_YES) {
            switch (ch) {
                case KEY_BACKSPACE: return {KeyCode::Backspace};
                case KEY_LEFT: return {KeyCode::Left};
                case KEY_ENTER: return {KeyCode::Enter};
                case KEY_RESIZE: resize(); return {KeyCode::Other};
                default: return {KeyCode::Other};
            }
        }
        switch (ch) {
            case 0x08:
            case 0x7F: return {KeyCode::Backspace};
            case 0x1B: return {KeyCode::Escape};
            case '\r':
            case '\n': return {KeyCode::Enter};
            default: return {KeyCode::Character, static_cast<std::uint32_t>(ch)};
        }
    }

    Key waitKey() {
        for (;;) {
            if (const int status = signals.stopStatus()) return {KeyCode::Interrupt, 0, status};
            wint_t ch = 0;
            const int got = wget_wch(stdscr, &ch);
            if (got != ERR) {
                unreadableChecks = 0;
                return keyFrom(got, ch);
            }
            pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals.wakeFd(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents & POLLIN) {
                signals.clearWake();
                service();
            }
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                signals.requestStop(128 + SIGHUP);  // the terminal has gone away
            } else if (fds[0].revents & POLLIN) {
                // Readable yet nothing to read, again and again: end of file or EIO.
                int pending = 0;
                if (::ioctl(STDIN_FILENO, FIONREAD, &pending) == 0 && pending == 0 && ++unreadableChecks > 2) {
                    signals.requestStop(128 + SIGHUP);
                }
            }
        }
    }

    void restore(const Screen* last) {
        if (ended) return;
        ended = true;
        if (last != nullptr) {
            latest = *last;
            haveLatest = true;
            if (!tooSmall) {
                Options unpaced = options;
                std::swap(unpaced, options);
                options.consoleSpeed = false;
                show(*last);
                std::swap(unpaced, options);
            }
        }
        curs_set(1);
        endwin();
        delscreen(term);
        term = nullptr;
        if (last != nullptr && alternateScreen) printLastScreen(*last);
        std::fflush(stdout);
    }

    // The terminal's own screen is back; leave the game's last screen readable on it.
    static void printLastScreen(const Screen& screen) {
        int first = 0, last = 0;
        for (int row = 1; row <= screenRows; ++row) {
            std::string_view text = screen.rowText(row);
            if (text.find_first_not_of(' ') == std::string_view::npos) continue;
            if (first == 0) first = row;
            last = row;
        }
        if (first == 0) return;
        std::string out;
        for (int row = first; row <= last; ++row) {
            std::string text(screen.rowText(row));
            for (char& c : text) {
                if (c < 32 || c > 126) c = '?';
            }
            text.erase(text.find_last_not_of(' ') + 1);
            out += text;
            out += '\n';
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
};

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

}  // namespace

std::unique_ptr<TerminalHost> TerminalHost::open(SignalWatcher& signals, console::Clock& clock, Options options) {
    auto impl = std::make_unique<Impl>(signals, clock, options);
    impl->term = openTerminal();
    if (impl->term == nullptr) return nullptr;
    set_term(impl->term);
    // Without cursor addressing (TERM=dumb, say) there is no screen to draw on.
    const char* addressing = tigetstr("cup");
    if (addressing == nullptr || addressing == reinterpret_cast<const char*>(-1)) {
        endwin();
        delscreen(impl->term);
        return nullptr;
    }
    impl->setUp();
    impl->redrawAll();
    return std::unique_ptr<TerminalHost>(new TerminalHost(std::move(impl)));
}

TerminalHost::TerminalHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TerminalHost::~TerminalHost() { impl_->restore(nullptr); }

void TerminalHost::show(const Screen& screen) {
    if (!impl_->ended) impl_->show(screen);
}

Key TerminalHost::waitKey() {
    if (impl_->ended) return {KeyCode::EndOfInput};
    return impl_->waitKey();
}

void TerminalHost::finish(const Screen& screen) { impl_->restore(&screen); }

int TerminalHost::interruptStatus() const {
    const int status = impl_->signals.stopStatus();
    return status != 0 ? status : 130;
}

void TerminalHost::serviceSignals() { impl_->service(); }

}  // namespace platform::terminal
