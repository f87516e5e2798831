// The painter on its own, in a pseudo-terminal: screens the winning game never shows (colours
// that take over the screen without a clear, blinking and bright text, a border that changes)
// are painted one after another, and after each the replica terminal must show exactly it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "front_ends/terminal/curses_session.h"
#include "front_ends/terminal/curses_painter.h"
#include "system/waiter.h"
#include "replica.h"
#include "screen_check.h"

namespace {

using namespace terminal_test;
using console::Screen;

// Sent after each screen is painted, so the replies can be cut apart; a terminal ignores it.
constexpr std::string_view mark = "\x1b]quobb\a";

// What the painter sends for `screens`, painted one after another in a fresh curses session,
// cut after each screen.
std::vector<std::string> paintInPty(const Kind& kind, const std::vector<Screen>& screens) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(kind.rows);
    size.ws_col = static_cast<unsigned short>(kind.columns);
    int fd = -1;
    const pid_t pid = ::forkpty(&fd, nullptr, nullptr, &size);
    if (pid < 0) return {};
    if (pid == 0) {
        ::setenv("TERM", kind.term, 1);
        ::unsetenv("COLORTERM");
        ::unsetenv("LINES");
        ::unsetenv("COLUMNS");
        auto session = front_ends::terminal::CursesSession::open(nullptr);
        if (!session) ::_exit(2);
        // Everything curses drew goes out before the mark that ends it.
        auto sent = [&session] {
            session->pump();
            session->output().drain(nullptr, sys::Waiter::forever);
        };
        front_ends::terminal::CursesPainter painter;
        painter.layout();
        painter.repaintAll(nullptr);
        sent();
        for (const Screen& screen : screens) {
            painter.paint(screen);
            sent();
            if (::write(STDOUT_FILENO, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size())) ::_exit(3);
        }
        ::_exit(0);  // the terminal is left as painted: only the pictures are wanted
    }
    std::string bytes;
    for (;;) {
        char buffer[65536];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // EIO: the child has ended
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::vector<std::string> parts;
    for (std::size_t from = 0, at; (at = bytes.find(mark, from)) != std::string::npos; from = at + mark.size()) {
        parts.push_back(bytes.substr(from, at + mark.size() - from));
    }
    return parts;
}

void write(Screen& screen, int row, int column, std::string_view text) {
    screen.moveCursor(row, column);
    for (const char ch : text) screen.put(ch);
}

// A screen in the game's colours with a few lines on it.
Screen greyOnBlue() {
    Screen screen;
    screen.setColors(7, 1, 9);
    screen.clear();
    write(screen, 20, 1, "GREY ON BLUE, AND IT STAYS SO");
    write(screen, 24, 1, ">");
    screen.setCursorVisible(true);
    return screen;
}

struct Scenario {
    const char* name;
    std::function<std::vector<Screen>()> screens;
};

const Scenario scenarios[] = {
    {"colours taking over the screen without a clear, the old ones kept where they stand",
     [] {
         Screen screen = greyOnBlue();
         std::vector<Screen> shown{screen};
         screen.setColors(14, 4, 9);
         for (int row = 1; row <= 14; ++row) {
             write(screen, row, 1, std::string(console::screenColumns, static_cast<char>('A' + row)));
             shown.push_back(screen);
         }
         screen.setColors(7, 1, 9);  // and back, by a clear
         screen.clear();
         shown.push_back(screen);
         return shown;
     }},
    {"blinking, bright and dark text",
     [] {
         Screen screen = greyOnBlue();
         screen.setColors(16 + 14, 1, 9);
         write(screen, 2, 3, "BLINKING YELLOW");
         screen.setColors(15, 0, 9);
         write(screen, 3, 3, "BRIGHT WHITE ON BLACK");
         screen.setColors(8, 7, 9);
         write(screen, 4, 3, "DARK GREY ON LIGHT GREY");
         screen.setColors(16 + 7, 1, 9);
         write(screen, 5, 3, "BLINKING IN THE MAIN COLOURS");
         return std::vector<Screen>{screen};
     }},
    {"a border that changes, and then the whole screen",
     [] {
         Screen screen = greyOnBlue();
         std::vector<Screen> shown{screen};
         screen.setColors(7, 1, 4);
         shown.push_back(screen);
         screen.setColors(0, 2, 2);
         screen.clear();
         write(screen, 12, 30, "BLACK ON GREEN");
         shown.push_back(screen);
         return shown;
     }},
};

class CursesPainter : public testing::TestWithParam<Kind> {};

TEST_P(CursesPainter, EachScreenIsShownExactly) {
    const Kind& kind = GetParam();
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        const std::vector<Screen> screens = scenario.screens();
        const std::vector<std::string> sent = paintInPty(kind, screens);
        ASSERT_EQ(sent.size(), screens.size());
        Replica replica(kind.rows, kind.columns);
        for (std::size_t i = 0; i < screens.size(); ++i) {
            replica.feed(sent[i]);
            const std::string wrong = differences(replica, screens[i], kind);
            if (!wrong.empty()) {
                ADD_FAILURE() << "after screen " << i << ": " << wrong;
                break;
            }
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Terminals, CursesPainter,
                         testing::Values(Kind{"tmux-256color", 25, 80, Colours::TwoFiftySix},
                                         Kind{"xterm-256color", 27, 90, Colours::TwoFiftySix},
                                         Kind{"tmux-direct", 25, 80, Colours::Direct}, Kind{"xterm", 25, 80, Colours::Eight},
                                         Kind{"linux", 26, 86, Colours::Eight}),
                         [](const testing::TestParamInfo<Kind>& info) {
                             std::string name = info.param.term;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name + "_" + std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows);
                         });
// clang-format on

}  // namespace
