#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/front_end.h"
#include "console/transcript.h"
#include "system/key_reader.h"
#include "system/output_buffer.h"
#include "front_ends/plain/tty_mode.h"
#include "system/waiter.h"

namespace front_ends::plain {

// The game as plain lines of text, for pipes, scripts, bots and screen readers: no terminal
// control at all. What it writes is the console's transcript as it is made; keys are read
// as bytes and decoded by the core. A terminal keyboard is taken key by key, and the typing
// is echoed as the line editor takes it, so what the player sees is what the game takes:
// into the output when that is the same terminal, otherwise on the keyboard's terminal
// itself, so that the output (a pipe into tee, a log) gets only each finished line.
class PlainFrontEnd final : public console::FrontEnd, public console::TranscriptReader, public sys::WaitService {
public:
    // Reads keys from `inputFd`, writes to `outputFd`; waits through `waiter`, which it
    // serves (a suspend gives the terminal its own modes back until the game resumes).
    PlainFrontEnd(int inputFd, int outputFd, sys::Waiter& waiter);
    ~PlainFrontEnd() override;
    PlainFrontEnd(const PlainFrontEnd&) = delete;
    PlainFrontEnd& operator=(const PlainFrontEnd&) = delete;

    // How this host wants the typing in the transcript: as typed for a terminal keyboard
    // that is also the output, apart for one that is not, with the line end otherwise.
    console::Transcript::Echo echo() const { return echo_; }
    console::TranscriptReader* transcriptReader() override { return this; }
    console::Transcript::Echo transcriptEcho() const override { return echo(); }

    void show(const console::Screen&) override {}
    std::optional<console::Key> takeKey() override;
    console::WaitOn waitOn() const override { return keys_.waitOn(); }
    void finish(const console::Screen& screen) override;
    // The status a stop gives now: the signal's, or 130.
    int interruptStatus() const { return waiter_.interruptStatus(); }

    // Gathered and written at the next wait (for a key or a time), at the end, or once a
    // good amount is held: a script that types ahead gets its answers in few writes.
    void text(std::string_view text) override;
    // Written on the keyboard's terminal at once; at the read's end the echo is erased, as
    // the finished line comes in the output and, through it, to the same terminal.
    void echoed(std::string_view typing) override;
    // The error (an errno value) of the first write that failed, or 0. From then on nothing
    // is written, and the program is asked to stop: as by SIGPIPE for a closed pipe, with
    // status 1 otherwise.
    int writeError() const { return writeError_; }

    void serve(sys::SignalWatcher* signals) override;
    void waiting() override { flush(); }
    int heldOutputFd() const override { return out_.pending() ? out_.fd() : -1; }
    void writable() override;

private:
    // Held output beyond this is written at once: 64 KiB, a pipe's own buffer.
    static constexpr std::size_t maxHeld = 1 << 16;

    // Hands `text` to the output, which writes what it can now and the rest as the reader
    // takes it; on the first real error the output is given up for good.
    void emit(std::string_view text);
    // Hands over what is gathered.
    void flush();
    void checkOutput();
    // Waits while the reader is more than maxHeld behind, or until the program must stop:
    // a reader that stopped reading holds the game back instead of filling the memory.
    void keepUpWithReader();
    // Follows what the terminal's current line shows, from output or echo shown on it.
    void follow(std::string_view shown);
    // After a suspend: the line the player was on, again, on a line of its own.
    void showLineAgain();

    sys::Waiter& waiter_;
    sys::OutputBuffer out_;
    TtyMode tty_;
    sys::KeyReader keys_;
    console::Transcript::Echo echo_ = console::Transcript::Echo::WithLineEnd;
    int echoFd_ = -1;  // the keyboard's terminal, for Echo::Apart
    bool ownsEchoFd_ = false;
    std::size_t echoedColumns_ = 0;  // typing echoed on the terminal and not erased
    std::string shownLine_;          // the terminal's current line, as far as this host wrote it
    bool outputFailed_ = false;
    int writeError_ = 0;
    bool finished_ = false;
    std::string held_;  // output not yet written
};

}  // namespace front_ends::plain
