#include "front_ends/plain/tty_mode.h"

#include <unistd.h>

namespace front_ends::plain {

TtyMode::TtyMode(int fd) : fd_(fd) {
    if (::isatty(fd_) != 1 || ::tcgetattr(fd_, &original_) != 0) return;
    saved_ = true;
    resume();
}

TtyMode::~TtyMode() { restore(); }

std::optional<unsigned char> TtyMode::endOfFileByte() const {
    if (!saved_ || original_.c_cc[VEOF] == _POSIX_VDISABLE) return std::nullopt;
    return original_.c_cc[VEOF];
}

void TtyMode::resume() {
    if (!saved_) return;
    termios keys = original_;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    applied_ = ::tcsetattr(fd_, TCSADRAIN, &keys) == 0;
}

void TtyMode::restore() {
    if (!applied_) return;
    ::tcsetattr(fd_, TCSADRAIN, &original_);
    applied_ = false;
}

}  // namespace front_ends::plain
