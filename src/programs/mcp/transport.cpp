#include "programs/mcp/transport.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "console/exit_status.h"
#include "system/posix_io.h"

namespace programs::mcp {

namespace {

// Waits until `fd` is ready, for a descriptor the client left non-blocking; true to try again.
bool awaitReady(int fd, short events) {
    if (errno == EINTR) return true;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd ready{fd, events, 0};
    return ::poll(&ready, 1, -1) >= 0 || errno == EINTR;
}

// The client may have left its descriptors non-blocking: a full one is waited for.
bool writeAll(int fd, std::string_view bytes) { return sys::writeAll(fd, bytes, sys::WhenFull::Wait); }

void diagnose(int errFd, std::string_view text) {
    std::string line = "quobb: ";
    line.append(text).append("\n");
    (void)writeAll(errFd, line);
}

// While the server runs a client that stops reading is a failed write, not the end of the
// process by SIGPIPE.
class PipeSignalIgnored {
public:
    PipeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &old_);
    }
    ~PipeSignalIgnored() { sigaction(SIGPIPE, &old_, nullptr); }
    PipeSignalIgnored(const PipeSignalIgnored&) = delete;
    PipeSignalIgnored& operator=(const PipeSignalIgnored&) = delete;

private:
    struct sigaction old_ {};
};

}  // namespace

int serveLines(int inFd, int outFd, int errFd, LineHandler& handler) {
    const PipeSignalIgnored quiet;
    // Sends one answer; the exit status when the client can no longer be answered.
    auto send = [&](const std::string& answer) -> std::optional<int> {
        if (writeAll(outFd, answer + "\n")) return std::nullopt;
        if (errno == EPIPE || errno == ECONNRESET) return 0;  // the client has gone: nothing is left to do
        diagnose(errFd, std::string("cannot answer the client: ") + std::strerror(errno));
        return console::failedStatus;
    };
    std::string pending;    // the message read so far, without its newline
    bool skipping = false;  // inside a message already refused for its length
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(inFd, chunk.data(), chunk.size());
        if (got < 0) {
            if (awaitReady(inFd, POLLIN)) continue;
            if (errno == ECONNRESET) break;  // the client has gone, as at the end of its input
            diagnose(errFd, std::string("cannot read the client's messages: ") + std::strerror(errno));
            return console::failedStatus;
        }
        if (got == 0) break;
        std::string_view data(chunk.data(), static_cast<std::size_t>(got));
        while (!data.empty()) {
            const std::size_t newline = data.find('\n');
            const std::string_view piece = data.substr(0, newline);
            data = newline == std::string_view::npos ? std::string_view{} : data.substr(newline + 1);
            if (!skipping && pending.size() + piece.size() > maxMessageBytes) {
                pending.clear();
                pending.shrink_to_fit();
                skipping = true;
                diagnose(errFd, "refused a message of more than " + std::to_string(maxMessageBytes) + " bytes");
                if (const std::optional<int> stop = send(handler.tooLong())) return *stop;
            }
            if (!skipping) pending.append(piece);
            if (newline == std::string_view::npos) continue;
            if (!skipping) {
                const std::optional<std::string> answer = handler.handle(pending);
                pending.clear();
                if (answer) {
                    if (const std::optional<int> stop = send(*answer)) return *stop;
                }
            }
            skipping = false;
        }
    }
    // A last message without its newline is still answered.
    if (!skipping && !pending.empty()) {
        if (const std::optional<std::string> answer = handler.handle(pending)) {
            if (const std::optional<int> stop = send(*answer)) return *stop;
        }
    }
    return 0;
}

}  // namespace programs::mcp
