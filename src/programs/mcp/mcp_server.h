#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "session/session.h"

namespace mcp {

// The protocol versions this server speaks, newest first: a client asking for one of them
// gets it, any other client gets the newest.
inline constexpr std::array<std::string_view, 4> protocolVersions{"2025-11-25", "2025-06-18", "2025-03-26",
                                                                  "2024-11-05"};

// The longest message taken: far beyond any request this server understands, small enough
// that a runaway client cannot make it hold much.
inline constexpr std::size_t maxMessageBytes = std::size_t{1} << 20;

// How many named save slots one server holds at most.
inline constexpr std::size_t maxSlots = 64;

// The Model Context Protocol over one game: JSON-RPC 2.0 messages in, their answers out.
// It knows nothing of file descriptors, so that a test can hand it lines.
class Server {
public:
    explicit Server(std::string_view version);

    // Answers one message (a line without its newline): the answer as one line of JSON, or
    // nothing for a notification, a response or a batch of those.
    std::optional<std::string> handle(std::string_view message);
    // The answer to a message refused for being longer than maxMessageBytes.
    static std::string tooLong();

    // The version agreed at initialize; empty before.
    const std::string& protocolVersion() const { return protocolVersion_; }

private:
    struct Impl;
    std::string version_;
    std::string protocolVersion_;
    session::Session game_;
    std::map<std::string, std::string, std::less<>> slots_;
};

// Serves the protocol on newline-delimited messages read from inFd, answers written to outFd
// and nothing else there; diagnostics go to errFd. Returns 0 at the end of the input or when
// the client stops reading, non-zero when a descriptor fails otherwise.
int runMcpServer(int inFd, int outFd, int errFd, std::string_view version);

}  // namespace mcp
