#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "console/clock.h"

namespace sys {

class SignalWatcher;

// Output to a descriptor that the program never blocks on: what the descriptor does not
// take at once is held, and written as it takes more (the loop polls fd() for POLLOUT while
// pending()). So a terminal held with Ctrl-S or a reader that stopped reading never keeps
// the program from its keys, its clock or a signal.
class OutputBuffer {
public:
    // Writes to `fd` through a description of its own opened non-blocking where the kind of
    // file allows (a terminal, a pipe), so the shell's own description keeps its flags.
    explicit OutputBuffer(int fd);
    ~OutputBuffer();
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // Holds `text` and writes what it can of all that is held, without waiting.
    void write(std::string_view text);
    // Writes what it can of what is held, without waiting.
    void writeSome();
    bool pending() const { return !held_.empty(); }
    std::size_t held() const { return held_.size(); }
    // The descriptor to poll for POLLOUT.
    int fd() const { return fd_; }
    // The errno value of the first write that failed for good (EPIPE, EIO ...), or 0; from
    // then on what is written is dropped.
    int error() const { return error_; }
    // Writes until nothing is held, the time `until` (steady clock) has come or `signals`
    // (if not null) says the program must stop: a bounded wait, for the end of a program
    // or a suspend. True if everything went out.
    bool drain(SignalWatcher* signals, console::Nanos until);

private:
    // How a write is kept from waiting: a non-blocking description of its own (a terminal),
    // RWF_NOWAIT (a pipe), MSG_DONTWAIT (a socket), what poll says fits (a pipe on a kernel
    // without RWF_NOWAIT); a regular file's writes never wait.
    enum class Way { Plain, NonBlocking, NoWait, DontWait, Chunked };
    ssize_t writeNow(const char* data, std::size_t size);

    int fd_;
    bool owned_ = false;
    Way way_ = Way::Plain;
    std::string held_;
    int error_ = 0;
};

}  // namespace sys
