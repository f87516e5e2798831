#include "system/posix_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace sys {

bool writeAll(int fd, std::string_view text, WhenFull whenFull) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n > 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && whenFull == WhenFull::Wait) {
            pollfd ready{fd, POLLOUT, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
            return false;
        }
        if (n == 0) errno = EIO;
        return false;
    }
    return true;
}

bool readAll(int fd, std::string& text, std::size_t limit) {
    char buffer[65536];
    while (text.size() <= limit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace sys
