#include "programs/mcp/mcp_server.h"

#include "programs/mcp/json_rpc.h"
#include "programs/mcp/protocol.h"
#include "programs/mcp/tools.h"

namespace programs::mcp {

Server::Server(std::string_view version)
    : games_(std::make_unique<Games>()), protocol_(std::make_unique<Protocol>(version, *games_)) {}

Server::~Server() = default;

std::optional<std::string> Server::handle(std::string_view message) { return jsonrpc::answer(*protocol_, message); }

std::string Server::tooLong() const {
    return jsonrpc::errorLine(jsonrpc::invalidRequest, "Invalid Request: a message is at most " +
                                                           std::to_string(maxMessageBytes) +
                                                           " bytes; this one was refused unread");
}

const std::string& Server::protocolVersion() const { return protocol_->protocolVersion(); }

int runMcpServer(int inFd, int outFd, int errFd, std::string_view version) {
    Server server(version);
    return serveLines(inFd, outFd, errFd, server);
}

}  // namespace programs::mcp
