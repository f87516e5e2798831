#include "pty_game.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace terminal_test {

namespace {

// The game's main thread asleep in poll: waiting for a key, since --fast never waits on time.
// (Where the kernel hides what a thread sleeps in, asleep is taken as enough.)
bool asleepInPoll(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t afterName = line.rfind(')');
    if (afterName == std::string::npos || afterName + 2 >= line.size() || line[afterName + 2] != 'S') return false;
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    std::getline(wchan, where);
    return where.empty() || where == "0" || where.find("poll") != std::string::npos;
}

// Reads what the game sends until it waits for a key with all of it sent (true), or ends.
// A slow moment in the middle of the output is not taken for a wait: the game must be seen
// asleep in poll with nothing left to read.
bool readUntilWaiting(int fd, pid_t pid, std::string& out) {
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 50);
        if (polled < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (polled == 0) {
            if (!asleepInPoll(pid)) continue;
            pollfd again{fd, POLLIN, 0};
            if (::poll(&again, 1, 0) == 0) return true;
        }
        char buffer[65536];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) return false;  // the game has ended: the pty reads EIO
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

PtyGame playInPty(const char* term, int rows, int columns, const std::vector<std::string>& lines) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    int fd = -1;
    const pid_t pid = ::forkpty(&fd, nullptr, nullptr, &size);
    if (pid < 0) return {};
    if (pid == 0) {
        ::setenv("TERM", term, 1);
        ::unsetenv("COLORTERM");
        ::unsetenv("LINES");
        ::unsetenv("COLUMNS");
        ::execl(QUOBB_BINARY, QUOBB_BINARY, "--fast", "--mute", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    PtyGame game;
    bool running = readUntilWaiting(fd, pid, game.bytes);
    if (running) game.waits.push_back(game.bytes.size());
    for (const std::string& line : lines) {
        if (!running) break;
        const std::string typed = line + '\r';
        if (::write(fd, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) break;
        running = readUntilWaiting(fd, pid, game.bytes);
        if (running) game.waits.push_back(game.bytes.size());
    }
    // A game still waiting for a key after the last line is hung up on (and fails its status).
    ::close(fd);
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) game.status = WEXITSTATUS(status);
    return game;
}

std::vector<std::string> winningGameLines() {
    std::ifstream in(QUOBB_GOLDEN "/winning_game.keys");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::size_t winningGamePlainBytes() {
    FILE* plain = ::popen(QUOBB_BINARY " --plain --fast --skip-title < " QUOBB_GOLDEN "/winning_game.keys", "r");
    if (plain == nullptr) return 0;
    std::size_t total = 0;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, plain)) total += got;
    ::pclose(plain);
    return total;
}

}  // namespace terminal_test
