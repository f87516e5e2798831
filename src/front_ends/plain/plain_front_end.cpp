#include "front_ends/plain/plain_front_end.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "system/posix_io.h"
#include "system/signals.h"

namespace front_ends::plain {

namespace {

bool sameTerminal(int a, int b) {
    struct stat first {};
    struct stat second {};
    return ::isatty(b) == 1 && ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_rdev == second.st_rdev;
}

// A descriptor that writes to the terminal `fd` reads from, -1 if none can be had. `owned`:
// close it. Opened anew where it can be, non-blocking, so that an echo the terminal cannot
// take now (output held with Ctrl-S) is dropped rather than waited for, and the flags of the
// descriptor the shell shares stay as they are; `fd` itself, blocking, only if it cannot.
int writableTerminal(int fd, bool& owned) {
    owned = false;
    const char* name = ::ttyname(fd);
    const int opened = name != nullptr ? ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (opened >= 0 && sameTerminal(fd, opened)) {
        owned = true;
        return opened;
    }
    if (opened >= 0) ::close(opened);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) return fd;
    return -1;
}

// Best effort: an echo that cannot be written costs the player the echo, not the game.
void writeEcho(int fd, std::string_view text) { (void)sys::writeAll(fd, text); }

}  // namespace

PlainFrontEnd::PlainFrontEnd(int inputFd, int outputFd, sys::Waiter& waiter)
    : waiter_(waiter), out_(outputFd), tty_(inputFd), keys_(inputFd, waiter, sys::KeyReader::AtEnd::EndOfInput) {
    waiter_.setService(this);
    if (!tty_.active()) return;
    keys_.setEndOfFileByte(tty_.endOfFileByte());
    if (sameTerminal(inputFd, outputFd)) {
        echo_ = console::Transcript::Echo::AsTyped;
        return;
    }
    echoFd_ = writableTerminal(inputFd, ownsEchoFd_);
    if (echoFd_ >= 0) echo_ = console::Transcript::Echo::Apart;
}

PlainFrontEnd::~PlainFrontEnd() {
    waiter_.setService(nullptr);
    flush();
    if (ownsEchoFd_) ::close(echoFd_);
}

void PlainFrontEnd::text(std::string_view text) {
    if (outputFailed_) return;
    if (echo_ != console::Transcript::Echo::WithLineEnd) follow(text);
    held_.append(text);
    if (held_.size() >= maxHeld) flush();
}

void PlainFrontEnd::echoed(std::string_view typing) {
    if (echoFd_ < 0) return;
    // The prompt goes out first: the echo follows it on the terminal.
    flush();
    if (typing == "\n") {
        const std::size_t n = echoedColumns_;
        echoedColumns_ = 0;
        if (n == 0) return;
        const std::string erase = std::string(n, '\b') + std::string(n, ' ') + std::string(n, '\b');
        writeEcho(echoFd_, erase);
        follow(erase);
        return;
    }
    if (typing == "\b \b") {
        if (echoedColumns_ == 0) return;
        --echoedColumns_;
    } else {
        echoedColumns_ += typing.size();
    }
    writeEcho(echoFd_, typing);
    follow(typing);
}

void PlainFrontEnd::follow(std::string_view shown) {
    for (char ch : shown) {
        if (ch == '\n') {
            shownLine_.clear();
        } else if (ch == '\b') {
            if (!shownLine_.empty()) shownLine_.pop_back();
        } else {
            shownLine_.push_back(ch);
        }
    }
}

void PlainFrontEnd::showLineAgain() {
    // Its blanks too: the typing goes on after the last of them.
    if (shownLine_.empty()) return;
    if (echo_ == console::Transcript::Echo::Apart) {
        writeEcho(echoFd_, shownLine_);
    } else {
        emit(shownLine_);
    }
}

void PlainFrontEnd::flush() {
    emit(held_);
    held_.clear();
}

void PlainFrontEnd::emit(std::string_view text) {
    if (outputFailed_ || text.empty()) return;
    out_.write(text);
    checkOutput();
}

void PlainFrontEnd::writable() {
    out_.writeSome();
    checkOutput();
}

void PlainFrontEnd::checkOutput() {
    if (outputFailed_ || out_.error() == 0) return;
    outputFailed_ = true;
    writeError_ = out_.error();
    if (waiter_.signals() != nullptr)
        waiter_.signals()->requestStop(writeError_ == EPIPE ? console::signalStatus(SIGPIPE) : console::failedStatus);
}

void PlainFrontEnd::keepUpWithReader() {
    while (!outputFailed_ && out_.held() > maxHeld && waiter_.stopStatus() == 0) {
        out_.drain(waiter_.signals(), sys::Waiter::forever);
        checkOutput();
    }
}

std::optional<console::Key> PlainFrontEnd::takeKey() {
    if (const int status = waiter_.stopStatus()) return console::Key{console::KeyCode::Interrupt, 0, status};
    // The output gathered so far goes out before the next key is read (as it does when a
    // wait begins), and may fail there: with nowhere to write, nothing the player types can
    // be answered.
    if (keys_.readsNext()) flush();
    if (outputFailed_) return console::Key{console::KeyCode::EndOfInput};
    // A reader far behind is waited for before more is read that it would have to answer.
    keepUpWithReader();
    if (const int status = waiter_.stopStatus()) return console::Key{console::KeyCode::Interrupt, 0, status};
    if (outputFailed_) return console::Key{console::KeyCode::EndOfInput};
    return keys_.takeKey();
}

void PlainFrontEnd::finish(const console::Screen&) {
    flush();
    // All of it for a reader that reads, however slowly; a stop ends the wait at once.
    if (!outputFailed_) out_.drain(waiter_.signals(), sys::Waiter::forever);
    finished_ = true;
    tty_.restore();
}

void PlainFrontEnd::serve(sys::SignalWatcher* signals) {
    if (signals == nullptr) return;
    signals->takeResize();  // lines have no size to follow
    if (signals->takeSuspend()) {
        signals->suspending();
        tty_.restore();
        signals->stopUnlessContinued();
        // Continued: key by key again, unless the game has already ended.
        if (!finished_) {
            tty_.resume();
            showLineAgain();
        }
    }
}

}  // namespace front_ends::plain
