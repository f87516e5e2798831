#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The protocol's stdio transport: messages one a line, newline-delimited, answers on the
// output and nothing else there, diagnostics on their own descriptor.
namespace programs::mcp {

// The longest message taken: far beyond any request this server understands, small enough
// that a runaway client cannot make it hold much.
inline constexpr std::size_t maxMessageBytes = std::size_t{1} << 20;

// What answers the lines.
class LineHandler {
public:
    virtual ~LineHandler() = default;
    // The answer to one line (without its newline), or nothing.
    virtual std::optional<std::string> handle(std::string_view line) = 0;
    // The answer to a line refused unread for being longer than maxMessageBytes.
    virtual std::string tooLong() const = 0;
};

// Serves `handler` on the lines read from inFd, answers written to outFd. Returns 0 at the end
// of the input or when the client stops reading, non-zero when a descriptor fails otherwise
// (said on errFd). A descriptor left non-blocking is waited on, not spun on.
int serveLines(int inFd, int outFd, int errFd, LineHandler& handler);

}  // namespace programs::mcp
