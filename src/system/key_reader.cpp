#include "system/key_reader.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "system/signals.h"
#include "system/waiter.h"

namespace sys {

using console::Key;
using console::KeyCode;

KeyReader::KeyReader(int fd, Waiter& waiter, AtEnd atEnd)
    : fd_(fd),
      waiter_(waiter),
      atEnd_(atEnd),
      terminal_(::isatty(fd) == 1),
      decoder_(terminal_ ? console::KeyDecoder::Source::Terminal : console::KeyDecoder::Source::Stream) {}

std::optional<Key> KeyReader::takeKey() {
    for (;;) {
        if (const int status = waiter_.stopStatus()) return Key{KeyCode::Interrupt, 0, status};
        // A stream is read only when its keys run out: it has no driver to keep a Ctrl-C from.
        if (terminal_) drain();
        if (std::optional<Key> key = decoder_.next()) return key;
        if (!backlog_.empty()) {
            decoder_.feed(backlog_.front());
            backlogBytes_ -= backlog_.front().size();
            backlog_.pop_front();
            continue;
        }
        if (ended_) {
            // A terminal that hung up as it was read stops the program, which the keys it
            // still held do not outrun.
            if (const int status = waiter_.stopStatus()) return Key{KeyCode::Interrupt, 0, status};
            decoder_.flush();
            if (std::optional<Key> key = decoder_.next()) return key;
            return Key{KeyCode::EndOfInput};
        }
        // Part of a key is held: the rest comes at once or not at all.
        if (!decoder_.holding()) {
            holdingSince_.reset();
        } else if (!holdingSince_) {
            holdingSince_ = Waiter::now();
        } else if (Waiter::now() - *holdingSince_ >= console::KeyDecoder::escapeDelay) {
            holdingSince_.reset();
            decoder_.flush();
            continue;
        }
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 0) != 1 || ready.revents == 0) return std::nullopt;
        if (const std::size_t n = readSome()) {
            decoder_.feed({buffer_.data(), n});
        } else if (!ended_) {
            return std::nullopt;
        }
    }
}

console::WaitOn KeyReader::waitOn() const {
    console::WaitOn on = console::WaitOn::onFd(fd_);
    if (holdingSince_)
        on.within = std::max<console::Nanos>(0, *holdingSince_ + console::KeyDecoder::escapeDelay - Waiter::now());
    return on;
}

std::size_t KeyReader::readSome() {
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n > 0) return static_cast<std::size_t>(n);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    // The end of the bytes, or a read error (a terminal hung up gives EIO): for good.
    ended_ = true;
    if (atEnd_ == AtEnd::Hangup && waiter_.signals() != nullptr) waiter_.signals()->requestStop(console::hangUpStatus);
    return 0;
}

void KeyReader::drain() {
    while (!ended_ && backlogBytes_ < maxBacklog) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 0) != 1 || (ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
        const std::size_t n = readSome();
        if (n == 0) return;
        backlog_.emplace_back(buffer_.data(), n);
        backlogBytes_ += n;
    }
}

}  // namespace sys
