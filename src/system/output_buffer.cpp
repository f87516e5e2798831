#include "system/output_buffer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "system/signals.h"
#include "system/waiter.h"

namespace platform {

namespace {

// A description of `fd`'s terminal of its own, non-blocking; -1 for anything else, and for
// a descriptor not open for writing (whose writes must fail as they would have). A pipe is
// written without one (what poll says fits never waits), so that the program holds no more
// ends of it open than it was given.
int nonBlockingTwin(int fd) {
    struct stat info {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || ::isatty(fd) != 1) return -1;
    if (::fstat(fd, &info) != 0) return -1;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int twin = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct stat twinInfo {};
    if (twin >= 0 && (::fstat(twin, &twinInfo) != 0 || twinInfo.st_ino != info.st_ino || twinInfo.st_dev != info.st_dev)) {
        ::close(twin);
        return -1;
    }
    return twin;
}

}  // namespace

OutputBuffer::OutputBuffer(int fd) : fd_(fd) {
    if (const int twin = nonBlockingTwin(fd); twin >= 0) {
        fd_ = twin;
        owned_ = true;
    }
}

OutputBuffer::~OutputBuffer() {
    if (owned_) ::close(fd_);
}

void OutputBuffer::write(std::string_view text) {
    if (error_ != 0) return;
    held_.append(text);
    writeSome();
}

void OutputBuffer::writeSome() {
    std::size_t done = 0;
    while (done < held_.size() && error_ == 0) {
        // Without a non-blocking description, only what poll says fits is written: a pipe
        // takes PIPE_BUF bytes whole once it is writable.
        std::size_t chunk = held_.size() - done;
        if (!owned_) {
            pollfd ready{fd_, POLLOUT, 0};
            if (::poll(&ready, 1, 0) <= 0) break;
            if ((ready.revents & POLLOUT) == 0) {
                error_ = EPIPE;
                break;
            }
            chunk = std::min<std::size_t>(chunk, PIPE_BUF);
        }
        const ssize_t n = ::write(fd_, held_.data() + done, chunk);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            error_ = n < 0 ? errno : EIO;
        }
    }
    held_.erase(0, done);
    if (error_ != 0) held_.clear();
}

bool OutputBuffer::drain(SignalWatcher* signals, console::Nanos until) {
    writeSome();
    while (pending()) {
        if (signals != nullptr && signals->stopStatus() != 0) return false;
        const console::Nanos now = Waiter::now();
        if (now >= until) return false;
        const console::Nanos left = std::min<console::Nanos>(until - now, 1'000'000'000);
        pollfd fds[2] = {{fd_, POLLOUT, 0}, {signals != nullptr ? signals->wakeFd() : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>((left + 999'999) / 1'000'000));
        if (ready < 0 && errno != EINTR) return false;
        if ((fds[1].revents & POLLIN) != 0) signals->clearWake();
        writeSome();
    }
    return true;
}

}  // namespace platform
