#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "console/front_end.h"
#include "console/key_decoder.h"

namespace sys {

class Waiter;

// Keys from a descriptor that delivers bytes (a terminal, a pipe, a file), read with
// read(2) and decoded by the core's KeyDecoder, so no locale or library stands between the
// bytes and the keys. Waits through the program's Waiter.
class KeyReader {
public:
    enum class AtEnd {
        EndOfInput,  // the end of the bytes is the end of the keys (a pipe, a file)
        Hangup,      // the end means the terminal has gone: the program stops as on SIGHUP
    };

    // `fd` is read as a terminal keyboard if it is one (see KeyDecoder::Source).
    KeyReader(int fd, Waiter& waiter, AtEnd atEnd);

    // The next key if its bytes have come, at once: it never blocks. Interrupt once the
    // program is asked to stop; EndOfInput for good once the bytes have ended (after the
    // keys they still held).
    std::optional<console::Key> takeKey();
    // The next key is not read yet: takeKey reads the descriptor for it.
    bool readsNext() const { return !decoder_.ready() && backlog_.empty() && !ended_; }
    // The descriptor, and how long the rest of a key cut short is waited for.
    console::WaitOn waitOn() const;
    // See KeyDecoder::setEndOfFileByte.
    void setEndOfFileByte(std::optional<unsigned char> byte) { decoder_.setEndOfFileByte(byte); }

private:
    // Takes every byte that waits, read by read, up to maxBacklog bytes, without waiting.
    void drain();
    // One read into buffer_: the bytes it gave, 0 if none (then it may have met the end,
    // which is remembered in ended_).
    std::size_t readSome();

    // Keys typed ahead (a paste) are taken off the terminal as soon as they are there, so
    // that a Ctrl-C behind them reaches the terminal's driver, and the program stops, at
    // once. 1 MiB is more than any paste a player makes; beyond it, reading waits its turn.
    static constexpr std::size_t maxBacklog = 1 << 20;

    const int fd_;
    Waiter& waiter_;
    const AtEnd atEnd_;
    const bool terminal_;
    console::KeyDecoder decoder_;
    std::array<char, 4096> buffer_{};
    std::deque<std::string> backlog_;  // reads not yet decoded, each whole (its key boundaries)
    std::size_t backlogBytes_ = 0;
    bool ended_ = false;
    // When the decoder began to hold part of a key, if it does.
    std::optional<console::Nanos> holdingSince_;
};

}  // namespace sys
