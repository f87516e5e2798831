#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "programs/mcp/transport.h"

namespace programs::mcp {

class Protocol;
struct Games;

// The Model Context Protocol over one game: JSON-RPC 2.0 messages in, their answers out.
// It knows nothing of file descriptors, so that a test can hand it lines.
class Server : public LineHandler {
public:
    explicit Server(std::string_view version);
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Answers one message (a line without its newline): the answer as one line of JSON, or
    // nothing for a notification, a response or a batch of those.
    std::optional<std::string> handle(std::string_view message) override;
    // The answer to a message refused for being longer than maxMessageBytes.
    std::string tooLong() const override;

    // The version agreed at initialize; empty before.
    const std::string& protocolVersion() const;

private:
    std::unique_ptr<Games> games_;
    std::unique_ptr<Protocol> protocol_;
};

// Serves the protocol on newline-delimited messages read from inFd, answers written to outFd
// and nothing else there; diagnostics go to errFd. Returns 0 at the end of the input or when
// the client stops reading, non-zero when a descriptor fails otherwise.
int runMcpServer(int inFd, int outFd, int errFd, std::string_view version);

}  // namespace programs::mcp
