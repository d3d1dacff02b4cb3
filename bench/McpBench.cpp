// MCP server benchmarks.
//
//   quorvane-bench mcp N          N check_space calls, one at a time, through a
//                                 real `quorvane mcp` over pipes: requests/s, p50, p99
//   quorvane-bench mcp-fuzz N [SEED]  N random and mutated lines through the
//                                 line parser and dispatcher in process

#include "Bench.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/foundation/JsonValue.hpp"
#include "core/agent/McpServer.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Hands out one line without its newline and keeps whatever followed it in buffer, so calls on one
// descriptor must share the same buffer. The buffer is searched before each read, so a line that
// has already arrived costs no system call. With "a\nb" in the buffer, line becomes "a" and "b"
// waits for the next call.
bool readLine(int fd, QByteArray& buffer, QByteArray& line)
{
    for (;;) {
        const qsizetype nl = buffer.indexOf('\n');
        if (nl >= 0) {
            line = buffer.left(nl);
            buffer.remove(0, nl + 1);
            return true;
        }
        char chunk[65536];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // Zero is end of stream, negative an error; either way line keeps its old value and a half
        // line stays in buffer. End of stream can only show because the parent closed its own copy
        // of the pipe's write end after the fork.
        if (n <= 0) {
            return false;
        }
        buffer.append(chunk, n);
    }
}

int mcpRoundTrips(const QStringList& args)
{
    bool ok = false;
    const int n = args.value(0).toInt(&ok);
    // value(0) gives an empty string for an empty list, and toInt then clears ok, so a missing N
    // ends here too.
    if (args.size() != 1 || !ok || n < 1) {
        std::fprintf(stderr, "usage: quorvane-bench mcp N\n");
        return 2;
    }
    // Encoded before the fork, so the child has only system calls left to make before it becomes
    // the server.
    const QByteArray program = qv::FileNameCodec::encode(QCoreApplication::applicationDirPath() + "/quorvane");
    QTemporaryDir data;
    // The child inherits the environment, so this must come before the fork. The folder is removed
    // when data goes out of scope.
    qputenv("XDG_DATA_HOME", qv::FileNameCodec::encode(data.path()));
    int toServer[2];
    int fromServer[2];
    if (::pipe(toServer) != 0 || ::pipe(fromServer) != 0) {
        std::perror("pipe");
        return 1;
    }
    const pid_t pid = ::fork();
    // The child puts the pipes in place of its standard input and output and closes the parent's
    // ends. execl returns only on failure; _exit then leaves without running the parent's exit
    // handlers or flushing its copied stdio buffers.
    if (pid == 0) {
        ::dup2(toServer[0], 0);
        ::dup2(fromServer[1], 1);
        ::close(toServer[1]);
        ::close(fromServer[0]);
        ::execl(program.constData(), "quorvane", "mcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(toServer[0]);
    ::close(fromServer[1]);
    std::vector<double> micros;
    // Reserved ahead so that no reallocation falls inside the total time.
    micros.reserve(size_t(n));
    QByteArray buffer;
    QByteArray reply;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < n; ++i) {
        // The newline ends the message, and readLine expects the reply to end the same way.
        const QByteArray request = "{\"jsonrpc\":\"2.0\",\"id\":" + QByteArray::number(i)
                                   + ",\"method\":\"tools/call\",\"params\":{\"name\":\"check_space\",\"arguments\":{"
                                     "\"needed_bytes\":1048576}}}\n";
        // The clock starts after the request is built, so building it counts towards requests/s
        // but not towards the latency.
        const auto start = std::chrono::steady_clock::now();
        if (::write(toServer[1], request.constData(), size_t(request.size())) != request.size()
            || !readLine(fromServer[0], buffer, reply)) {
            std::fprintf(stderr, "mcp: the server stopped answering after %d requests\n", i);
            return 1;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        // A plain text search keeps the check cheap, as it runs inside the total time. It relies
        // on the server writing no space after the colon.
        if (!reply.contains("\"isError\":false")) {
            std::fprintf(stderr, "mcp: unexpected reply %s\n", reply.constData());
            return 1;
        }
    }
    // Read before the pipe is closed, so the server's shutdown is not part of the rate.
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    ::close(toServer[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(fromServer[0]);
    // The percentiles below index by rank and the maximum is the last element, so both need the
    // sorted order.
    std::sort(micros.begin(), micros.end());
    // Picks the element at rank p * size, rounded down. With 10 samples p50 is index 5, the sixth
    // smallest, and p99 is 9.9, so index 9, the largest. The min keeps the index inside the
    // vector.
    auto pct = [&](double p) { return micros[std::min(micros.size() - 1, size_t(p * double(micros.size())))]; };
    std::printf("mcp check_space: %d requests in %.3f s = %.0f requests/s; latency p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                n, seconds, n / seconds, pct(0.50) / 1000.0, pct(0.99) / 1000.0, micros.back() / 1000.0);
    return 0;
}

// Lines an agent might send, whole and broken.
const char* const kSeeds[] = {
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})",
    R"({"id":"x","method":"tools/list"})",
    R"({"id":2,"method":"tools/call","params":{"name":"check_space","arguments":{"needed_bytes":1e300}}})",
    R"({"id":3,"method":"tools/call","params":{"name":"release_disk_budget","arguments":{"reservation_id":"00000000-0000-0000-0000-000000000000"}}})",
    R"({"id":4,"method":"tools/call","params":{"name":"propose_cleanup_plan","arguments":{"paths":["/etc/passwd","relative/x"]}}})",
    R"({"id":[1,{"a":null}],"method":"ping"})",
    R"({"method":"notifications/initialized"})",
    R"({"id":5,"method":"tools/call","params":{"name":"reserve_disk_budget","arguments":{"bytes":-1,"agent_name":"\u0000\ud800","ttl_seconds":-1e308}}})",
    R"("\ud83d\ude00\\\/\b")",
};

// Feeds the server object directly, without pipes or a second process. Each round takes a seed
// line, damages it, and checks that any reply is a single-line JSON object with a jsonrpc member.
// The first reply that is not ends the run with 1. The same seed repeats the same lines in the
// same build.
int mcpFuzz(const QStringList& args)
{
    bool ok = false;
    const qint64 n = args.value(0).toLongLong(&ok);
    if (args.isEmpty() || args.size() > 2 || !ok || n < 1) {
        std::fprintf(stderr, "usage: quorvane-bench mcp-fuzz N [SEED]\n");
        return 2;
    }
    const quint64 seed = args.size() == 2 ? args[1].toULongLong() : 1;
    QTemporaryDir data;
    qv::McpServer::Environment environment;
    environment.home = data.path() + "/home"; // nothing to scan or audit: the parser is what is measured
    qv::McpServer server(data.path() + "/AgentProposals", data.path() + "/DiskReservations.json", environment);
    std::mt19937_64 random(seed);
    // Gives a number from 0 to bound - 1. A bound of 0 gives 0, where the remainder would divide
    // by zero.
    auto pick = [&](quint64 bound) { return bound == 0 ? 0 : random() % bound; };
    // JSON's punctuation, digits and blanks, the letters of true, false and null, and bytes above
    // 0x7f. Such a byte is invalid UTF-8 on its own; only c3 followed by a9 forms a character.
    const char tokens[] = "{}[]\":,\\/0123456789-+.eEtrufalsn \t\r\x80\xff\xc3\xa9u";
    qint64 replies = 0;
    qint64 parseErrors = 0;
    qint64 silent = 0;
    qsizetype longest = 0;
    QElapsedTimer timer;
    timer.start();
    for (qint64 i = 0; i < n; ++i) {
        QByteArray line = kSeeds[pick(std::size(kSeeds))];
        // From 0 to 7 changes; with 0 the seed line goes through whole. The loop also stops once
        // the line is empty, so the position picked below always lies inside it.
        const int mutations = int(pick(8));
        for (int m = 0; m < mutations && !line.isEmpty(); ++m) {
            const qsizetype at = qsizetype(pick(quint64(line.size())));
            switch (pick(6)) {
            case 0: line[at] = char(random()); break;
            // The - 1 leaves out the terminating NUL of the array.
            case 1: line.insert(at, tokens[pick(sizeof tokens - 1)]); break;
            // Removes 1 to 8 bytes, or fewer near the end, since remove stops at the end of the
            // array.
            case 2: line.remove(at, qsizetype(pick(8)) + 1); break;
            case 3: line.truncate(at); break;
            // Up to 399 opening brackets or braces in a row, to press on the parser's handling of
            // deep nesting.
            case 4: line.insert(at, QByteArray(qsizetype(pick(400)), "[{"[pick(2)])); break;
            // Copies up to 31 bytes of the line into itself, which can repeat keys and values. mid
            // makes a separate array first, so the insertion does not read from what it is
            // changing.
            default: line.insert(at, line.mid(qsizetype(pick(quint64(line.size()))), qsizetype(pick(32)))); break;
            }
        }
        // The transport never hands over a bare control such as a line feed.
        line.replace('\n', ' ');
        const QByteArray trimmed = qv::McpServer::trimmedLine(line);
        longest = std::max(longest, trimmed.size());
        // Blank lines count in N but in neither the replies nor the silent ones, so those two can
        // add up to less than N.
        if (trimmed.isEmpty()) {
            continue;
        }
        const auto reply = server.handleMessage(trimmed);
        // No reply is a valid outcome: JSON-RPC forbids answering a notification.
        if (!reply) {
            ++silent;
            continue;
        }
        ++replies;
        // A newline inside a reply would split it in two for a reader that takes one message per
        // line, so it fails the check even when the JSON is valid.
        const auto parsed = qv::JsonValue::parse(*reply);
        if (!parsed || !parsed->isObject() || !parsed->find(u"jsonrpc") || reply->contains('\n')) {
            // Printed as hex because a mutated line can hold control bytes and invalid UTF-8; the
            // exact input can be rebuilt from it.
            std::fprintf(stderr, "mcp-fuzz: malformed reply to %s\n", trimmed.toHex().constData());
            return 1;
        }
        // -32700 is JSON-RPC's code for a parse error.
        if (reply->contains("-32700")) {
            ++parseErrors;
        }
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("mcp-fuzz: %lld lines (seed %llu) in %.2f s = %.0f lines/s; %lld replies (%lld parse errors), %lld "
                "without reply; longest line %lld bytes; every reply was one valid JSON object\n",
                static_cast<long long>(n), static_cast<unsigned long long>(seed), seconds, double(n) / seconds,
                static_cast<long long>(replies), static_cast<long long>(parseErrors), static_cast<long long>(silent),
                static_cast<long long>(longest));
    return 0;
}

QV_BENCH("mcp", "N   (round trips of check_space through quorvane mcp)", mcpRoundTrips);
QV_BENCH("mcp-fuzz", "N [SEED]   (random lines through the MCP line parser)", mcpFuzz);

} // namespace
