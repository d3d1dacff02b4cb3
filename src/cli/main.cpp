// `quorvane`: the command-line companion of the app. Its one command, `mcp`,
// serves AI coding agents over the Model Context Protocol on standard input
// and output.

#include "core/agent/McpServer.hpp"
#include "core/foundation/RuntimePaths.hpp"
#include "core/foundation/SQLiteProcess.hpp"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "usage: quorvane <command>\n"
    "\n"
    "commands:\n"
    "  mcp    serve AI coding agents over the Model Context Protocol\n"
    "         (JSON-RPC, one message a line, on standard input and output)\n";

} // namespace

int main(int argc, char** argv)
{
    qv::configureSQLiteForProcess(); // before the first connection
    if (argc != 2 || std::strcmp(argv[1], "mcp") != 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // A closed output must end the server through a failed write, not kill it.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Quorvane");
    QCoreApplication::setApplicationName("Quorvane");
    qv::McpServer server;
    return server.runStdioLoop(0, 1);
}
