#include "platform/key_reader.h"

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
        if (std::optional<Key> key = decoder_.next()) return *key;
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

}  // namespace platform
