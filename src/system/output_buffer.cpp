#include "system/output_buffer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "system/signals.h"
#include "system/waiter.h"

namespace sys {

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
    if (twin >= 0 &&
        (::fstat(twin, &twinInfo) != 0 || twinInfo.st_ino != info.st_ino || twinInfo.st_dev != info.st_dev)) {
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
        way_ = Way::NonBlocking;
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) return;
    if (S_ISFIFO(info.st_mode)) way_ = Way::NoWait;
    if (S_ISSOCK(info.st_mode)) way_ = Way::DontWait;
}

ssize_t OutputBuffer::writeNow(const char* data, std::size_t size) {
    switch (way_) {
        case Way::NonBlocking:
        case Way::Plain: return ::write(fd_, data, size);
        case Way::DontWait: return ::send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        case Way::NoWait: {
            iovec part{const_cast<char*>(data), size};
            const ssize_t n = ::pwritev2(fd_, &part, 1, -1, RWF_NOWAIT);
            if (n >= 0 || (errno != EOPNOTSUPP && errno != EINVAL)) return n;
            way_ = Way::Chunked;  // a kernel without it: what poll says fits, a piece at a time
            [[fallthrough]];
        }
        case Way::Chunked: {
            pollfd ready{fd_, POLLOUT, 0};
            if (::poll(&ready, 1, 0) <= 0) {
                errno = EAGAIN;
                return -1;
            }
            return ::write(fd_, data, std::min<std::size_t>(size, PIPE_BUF));
        }
    }
    return ::write(fd_, data, size);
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
        const ssize_t n = writeNow(held_.data() + done, held_.size() - done);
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

}  // namespace sys
