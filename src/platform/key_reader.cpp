#include "platform/key_reader.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.h"
#include "platform/waiter.h"

namespace platform {

using console::Key;
using console::KeyCode;

KeyReader::KeyReader(int fd, Waiter& waiter, AtEnd atEnd)
    : fd_(fd),
      waiter_(waiter),
      atEnd_(atEnd),
      decoder_(::isatty(fd) == 1 ? console::KeyDecoder::Source::Terminal : console::KeyDecoder::Source::Stream) {}

Key KeyReader::waitKey() {
    for (;;) {
        if (const int status = waiter_.stopStatus()) return {KeyCode::Interrupt, 0, status};
        drain();
        if (std::optional<Key> key = decoder_.next()) return *key;
        if (!backlog_.empty()) {
            decoder_.feed(backlog_.front());
            backlogBytes_ -= backlog_.front().size();
            backlog_.pop_front();
            continue;
        }
        if (ended_) {
            decoder_.flush();
            if (std::optional<Key> key = decoder_.next()) return *key;
            return {KeyCode::EndOfInput};
        }
        // Part of a key is held: the rest comes at once or not at all.
        const console::Nanos deadline =
            decoder_.holding() ? Waiter::now() + console::KeyDecoder::escapeDelay : Waiter::forever;
        switch (waiter_.wait(deadline, fd_)) {
            case Waiter::Woke::Stop: continue;
            case Waiter::Woke::Deadline: decoder_.flush(); continue;
            case Waiter::Woke::Input: break;
        }
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n > 0) {
            decoder_.feed({buffer_.data(), static_cast<std::size_t>(n)});
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // The end of the bytes, or a read error (a terminal hung up gives EIO).
        ended_ = true;
        if (atEnd_ == AtEnd::Hangup && waiter_.signals() != nullptr) waiter_.signals()->requestStop(128 + SIGHUP);
    }
}

void KeyReader::drain() {
    while (!ended_ && backlogBytes_ < maxBacklog) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 0) != 1 || (ready.revents & POLLIN) == 0) return;
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n <= 0) return;  // the end, or an error: the wait below meets it again
        backlog_.emplace_back(buffer_.data(), static_cast<std::size_t>(n));
        backlogBytes_ += static_cast<std::size_t>(n);
    }
}

}  // namespace platform
