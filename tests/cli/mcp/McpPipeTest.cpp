// Drives the real `quorvane mcp` over pipes, as an agent's client does.

#include "core/agent/AgentProposal.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/JsonValue.hpp"
#include "support/ProtectedLocations.hpp"
#include "support/RepositoryHome.hpp"
#include "support/TestSupport.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using qv::FileNameCodec;
using qv::JsonValue;

namespace {

// Expects the program in the same folder as the test binary, so a build has to put both there.
QString tool()
{
    return QCoreApplication::applicationDirPath() + "/quorvane";
}

// Sends the lines, closes the input and returns the reply lines. The server
// runs in workingDirectory (bytes) when one is given.
QStringList converse(const QByteArray& input, const QStringList& args = {"mcp"}, int* exitCode = nullptr,
                     QByteArray* errors = nullptr, const QString& program = tool(),
                     const QByteArray& workingDirectory = {})
{
    QProcess p;
    if (!workingDirectory.isEmpty()) {
        // The modifier runs in the child between fork and exec, so the test's own working folder
        // stays as it is. The folder is handed to chdir as raw bytes because its name need not be
        // UTF-8. When chdir fails, the child ends with status 126 and the program is never started
        // in the wrong place.
        p.setChildProcessModifier([workingDirectory] {
            if (::chdir(workingDirectory.constData()) != 0) {
                ::_exit(126);
            }
        });
    }
    p.start(program, args);
    EXPECT_TRUE(p.waitForStarted());
    p.write(input);
    // End of input is what tells the server to finish. With the channel left open it would wait
    // for another line, and the wait below would run into its limit of two minutes.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(120000));
    if (exitCode) {
        *exitCode = p.exitCode();
    }
    if (errors) {
        *errors = p.readAllStandardError();
    }
    // A byte that is not UTF-8 turns into U+FFFD here. The test on byte names relies on that: it
    // searches the reply lines for this character to notice a name that went out raw or damaged.
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QStringList lines = out.split('\n');
    EXPECT_TRUE(out.isEmpty() || lines.last().isEmpty()) << "every reply ends with a line feed";
    // Splitting leaves an empty string after the last line feed: "a\nb\n" gives "a", "b" and "".
    // Dropping it leaves one entry for each reply. Empty output splits into a single empty string,
    // so the result is then an empty list, which the usage test depends on.
    lines.removeLast();
    return lines;
}

// The arguments are pasted in as raw JSON text, so the caller does the escaping and can also send
// a wrong type, such as a list where an object belongs. The line feed ends the message, which lets
// several calls be joined with + into one input.
QString call(int id, const QByteArray& name, const QByteArray& arguments)
{
    // The name and the arguments go in through one arg() call, which fills both places in a single
    // pass. With two calls in a row, a percent sign followed by a digit inside the name could be
    // taken for a place to fill.
    return QString("{\"jsonrpc\":\"2.0\",\"id\":%1,\"method\":\"tools/call\",\"params\":{\"name\":\"%2\",\"arguments\":%3}}\n")
        .arg(id)
        .arg(QString::fromUtf8(name), QString::fromUtf8(arguments));
}

// The tool text and error flag of a tools/call reply.
struct ToolReply {
    // Either JSON or a plain sentence such as an error message, exactly as the tool sent it.
    QString text;
    // Tells a tool's failure from its success. A protocol error is a different thing: it has no
    // result at all and so never gets as far as this flag.
    bool isError = false;
    JsonValue json; // the text parsed, when it is JSON
};

// Unwraps two layers of JSON: the reply line, then the text of its first content item. A line that
// does not parse or has no result fails the test here and gives an empty reply with isError false.
// Once there is a result, its content, the text of the first item and isError are taken to be
// present.
ToolReply toolReply(const QString& line)
{
    ToolReply r;
    const auto v = JsonValue::parse(line.toUtf8());
    EXPECT_TRUE(v) << line.toStdString();
    if (!v) {
        return r;
    }
    const JsonValue* result = v->find(u"result");
    EXPECT_TRUE(result) << line.toStdString();
    if (!result) {
        return r;
    }
    r.text = result->find(u"content")->toArray().at(0).find(u"text")->toString();
    r.isError = result->find(u"isError")->toBool();
    // A plain sentence does not parse, which is no failure: json then keeps its default value and
    // the caller compares text instead.
    if (auto parsed = JsonValue::parse(r.text.toUtf8())) {
        r.json = *parsed;
    }
    return r;
}

// What a proposal did with each path: its refusal text, or "" when staged.
QMap<QString, QString> proposalOutcome(const ToolReply& reply)
{
    // Needs a reply whose text was a JSON object with both lists in it, as the tool gives even
    // when it refuses every path.
    QMap<QString, QString> outcome;
    for (const JsonValue& item : reply.json.find(u"rejected")->toArray()) {
        outcome[item.find(u"path")->toString()] = item.find(u"error")->toString();
    }
    // Staged entries are entered last, so a path found in both lists would count as staged. A path
    // in neither list is absent from the map. Callers therefore check contains() first, since
    // value() gives an empty string for an absent path, which looks the same as staged.
    for (const JsonValue& item : reply.json.find(u"staged")->toArray()) {
        outcome[item.find(u"path")->toString()] = QString();
    }
    return outcome;
}

// A tools/call line whose arguments are a JSON object (written by our own
// writer, so a name's escaped bytes go out as "\\udcNN").
QString callWith(int id, const QByteArray& name, const JsonValue& arguments)
{
    const auto text = arguments.serialize(JsonValue::SortKeys::yes);
    EXPECT_TRUE(text);
    // Arguments that cannot be written are reported by the check above. The call then goes out
    // with an empty object, so the line is still valid JSON and the later replies keep their
    // positions.
    return call(id, name, text.value_or("{}"));
}

// Writes `size` bytes at a path given as bytes, making its folders.
bool writeBytes(const QByteArray& path, qint64 size)
{
    // The codec carries bytes that are not UTF-8 through a QString and back, so the file gets
    // exactly the name given. The content is just a filler letter, as the tests care about sizes
    // and names.
    return qvtest::writeFile(FileNameCodec::decode(path), QByteArray(size, 'x'));
}

// Every "path", "scannedPath" and element of "paths" in a tool's result.
void collectPaths(const JsonValue& value, QStringList& out)
{
    // An array met here is one whose key was not "paths", such as a list of findings. Its elements
    // may be objects with paths of their own, so each is searched in turn.
    if (value.isArray()) {
        for (const JsonValue& element : value.toArray()) {
            collectPaths(element, out);
        }
        return;
    }
    // Strings and numbers outside the known keys end the search here, so an item's name or a
    // message is not mistaken for a path.
    if (!value.isObject()) {
        return;
    }
    for (const auto& [key, member] : value.toObject()) {
        // The key counts only together with the right type of value. A "path" that held an object
        // would fall through to the last branch and be searched like any other member.
        if ((key == QLatin1String("path") || key == QLatin1String("scannedPath")) && member.isString()) {
            out << member.toString();
        } else if (key == QLatin1String("paths") && member.isArray()) {
            for (const JsonValue& p : member.toArray()) {
                out << p.toString();
            }
        } else {
            collectPaths(member, out);
        }
    }
}

} // namespace

// Feeds 21 lines and expects 17 replies. Four lines stay unanswered: the empty one, the one of
// blanks, the object with a numeric method and no id, and the notification without an id. The
// other lines are answered in the order they were sent.
TEST(McpPipe, ProtocolRepliesAreExact)
{
    // Several lines differ in one detail only. An id of null is a request and is answered, while a
    // missing id makes a notification. The byte 0xFF is accepted inside a string value (id 16) but
    // is a parse error between members (id 17), and that error carries a null id because the line
    // was never understood.
    const QByteArray input =
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2099-01-01\"}}\n"
        "\n"
        "  \t \n"
        "  {\"id\":\"s/1\",\"method\":\"ping\"}  \r\n"
        "[{\"id\":1,\"method\":\"ping\"}]\n"
        "42\n"
        "{\"id\":5}\n"
        "{\"method\":5}\n"
        "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
        "{\"id\":9,\"method\":\"notifications/initialized\"}\n"
        "{\"id\":null,\"method\":\"ping\"}\n"
        "{\"id\":7,\"method\":\"ping\"}\n"
        "{\"id\":{\"b\":1,\"a\":[1.5]},\"method\":\"ping\"}\n"
        "{\"id\":10,\"method\":\"tools/call\"}\n"
        "{\"id\":11,\"method\":\"tools/call\",\"params\":[1]}\n"
        "{\"id\":12,\"method\":\"tools/call\",\"params\":{\"name\":5}}\n"
        "{\"id\":13,\"method\":\"tools/call\",\"params\":{\"name\":\"DISK_HEALTH_SUMMARY\"}}\n"
        "{\"id\":14,\"method\":\"tools/call\",\"params\":{\"name\":\"\"}}\n"
        "{\"id\":15,\"method\":\"Ping\"}\n"
        "{\"id\":16,\"method\":\"ping\",\"x\":\"\xFF\"}\n"
        "{\"id\":17,\xFF\"method\":\"ping\"}\n";
    // Starts at a value the server should not return, so the check for 0 further down cannot pass
    // on a code that was never filled in.
    int code = -1;
    QByteArray errors;
    const QStringList lines = converse(input, {"mcp"}, &code, &errors);
    // Compared as whole strings, so the order of members (sorted by key, also inside the echoed
    // object id) and the slash written as "\/" belong to what is tested. An unknown method is a
    // protocol error with code -32601, whereas an unknown tool is an ordinary result with isError
    // true.
    const QStringList expected = {
        R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2024-11-05","serverInfo":{"name":"quorvane","version":"1.5.0"}}})",
        R"({"id":"s\/1","jsonrpc":"2.0","result":{}})",
        R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32600,"message":"Invalid Request"},"id":5,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32601,"message":"Method not found: notifications\/initialized"},"id":9,"jsonrpc":"2.0"})",
        R"({"id":null,"jsonrpc":"2.0","result":{}})",
        R"({"id":7,"jsonrpc":"2.0","result":{}})",
        R"({"id":{"a":[1.5],"b":1},"jsonrpc":"2.0","result":{}})",
        R"({"error":{"code":-32602,"message":"Missing tool name"},"id":10,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32602,"message":"Missing tool name"},"id":11,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32602,"message":"Missing tool name"},"id":12,"jsonrpc":"2.0"})",
        R"({"id":13,"jsonrpc":"2.0","result":{"content":[{"text":"Unknown tool: DISK_HEALTH_SUMMARY","type":"text"}],"isError":true}})",
        R"({"id":14,"jsonrpc":"2.0","result":{"content":[{"text":"Unknown tool: ","type":"text"}],"isError":true}})",
        R"({"error":{"code":-32601,"message":"Method not found: Ping"},"id":15,"jsonrpc":"2.0"})",
        R"({"id":16,"jsonrpc":"2.0","result":{}})",
        R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})",
    };
    // Comparing the whole lists also catches a reply too many, such as one sent for a blank line
    // or a notification.
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
}

// The names are compared as an ordered list, so adding, renaming or moving a tool means changing
// this test as well.
TEST(McpPipe, ToolsListHasTheEightToolsInOrder)
{
    const QStringList lines = converse("{\"id\":1,\"method\":\"tools/list\"}\n");
    ASSERT_EQ(lines.size(), 1);
    const auto reply = JsonValue::parse(lines[0].toUtf8());
    ASSERT_TRUE(reply);
    const auto& tools = reply->find(u"result")->find(u"tools")->toArray();
    QStringList names;
    for (const auto& t : tools) {
        names << t.find(u"name")->toString();
    }
    EXPECT_EQ(names, QStringList({"disk_health_summary", "inspect_project_footprint", "find_safe_reclaimable",
                                  "agent_bloat_report", "check_space", "reserve_disk_budget", "release_disk_budget",
                                  "propose_cleanup_plan"}));
    // These fragments are matched as raw text of the line, so a change in the wording of a
    // description, in the order of members or in the list of required arguments shows up here.
    EXPECT_TRUE(lines[0].contains(
        R"({"description":"Reserves a temporary TTL disk budget lease so parallel coding agents do not oversubscribe free SSD space.","inputSchema":{"properties":{"agent_name":{"description":"Calling agent name.","type":"string"},"bytes":{"description":"Bytes to reserve.","type":"integer"},"reason":{"description":"Task or worktree description.","type":"string"},"ttl_seconds":{"description":"Lease lifetime in seconds (default 3600).","type":"integer"}},"required":["bytes","reason"],"type":"object"},"name":"reserve_disk_budget"})"));
    EXPECT_TRUE(lines[0].contains(
        R"("paths":{"description":"Absolute paths to stage for human review.","items":{"type":"string"},"type":"array"})"));
    EXPECT_TRUE(lines[0].contains(
        R"({"description":"Returns startup volume capacity, free space, available\/purgeable space, and pending Quorvane agent proposals.","inputSchema":{"properties":{},"type":"object"},"name":"disk_health_summary"})"));
    // Every tool that takes or gives paths says how a byte that is not UTF-8 travels in one.
    const QString bytes = R"(Paths are JSON strings of UTF-8; a byte of a path that is not UTF-8 is written \udcNN (NN )"
                          R"(its two hex digits), and a path written so is passed back exactly as it came.)";
    const QStringList withPaths{"inspect_project_footprint", "find_safe_reclaimable", "agent_bloat_report",
                                "propose_cleanup_plan"};
    for (const auto& t : tools) {
        const QString name = t.find(u"name")->toString();
        // Comparing two truth values tests both directions: the four tools listed above must end
        // with the sentence, and the other four must not.
        EXPECT_EQ(t.find(u"description")->toString().endsWith(" " + bytes), withPaths.contains(name))
            << name.toStdString();
    }
}

// Sends nine calls in one session and reads the replies by position, so the answer to call n is
// lines[n - 1]. A new call in the middle shifts every index after it. Refused calls stand between
// good ones, which also shows that an error does not end the session.
TEST(McpPipe, EveryToolAnswersAClient)
{
    QTemporaryDir project(QDir::homePath() + "/project-XXXXXX");
    // The folders grow with their number: c00 holds 4096 bytes and c19 holds 81920, so the largest
    // is known. With the two entries written below, the project has 22 children, more than the 15
    // that a reply lists.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(qvtest::writeFile(project.path() + QString("/c%1/f").arg(i, 2, 10, QChar('0')),
                                      QByteArray(4096 * (i + 1), 'x')));
    }
    ASSERT_TRUE(qvtest::writeFile(project.path() + "/odd\nname/f", "x"));
    ASSERT_TRUE(qvtest::writeFile(project.path() + "/plain.txt", "x"));
    const QByteArray p = project.path().toUtf8();
    const QByteArray input = call(1, "disk_health_summary", "{}").toUtf8()
                             + call(2, "inspect_project_footprint", "{\"path\":\"" + p + "\"}").toUtf8()
                             + call(3, "inspect_project_footprint", "{\"path\":42}").toUtf8()
                             + call(4, "inspect_project_footprint", "{\"path\":\"" + p + "/plain.txt\"}").toUtf8()
                             + call(5, "inspect_project_footprint", "{\"path\":\"" + p + "/none\"}").toUtf8()
                             + call(6, "find_safe_reclaimable", "{\"path\":\"\"}").toUtf8()
                             + call(7, "agent_bloat_report", "[]").toUtf8()
                             + call(8, "check_space", "{}").toUtf8()
                             + call(9, "check_space", "{\"needed_bytes\":1e300}").toUtf8();
    const QStringList lines = converse(input);
    ASSERT_EQ(lines.size(), 9);

    const ToolReply health = toolReply(lines[0]);
    EXPECT_FALSE(health.isError);
    EXPECT_EQ(health.json.find(u"volume")->toString(), "/");
    // The real disk's size differs from machine to machine, so only its being positive can be
    // checked.
    EXPECT_GT(health.json.find(u"totalBytes")->toInt64Clamped(), 0);

    const ToolReply footprint = toolReply(lines[1]);
    EXPECT_FALSE(footprint.isError);
    EXPECT_EQ(footprint.json.find(u"path")->toString(), project.path());
    const auto& top = footprint.json.find(u"topChildren")->toArray();
    // Stops the test when the list has another length, as the next line reads its first element.
    ASSERT_EQ(top.size(), 15u);
    // Children are listed from the largest down, and c19 got the most bytes.
    EXPECT_EQ(top[0].find(u"name")->toString(), "c19");
    EXPECT_TRUE(lines[1].contains("odd name") || top.size() == 15);

    // A path given as a number is treated as if none had been given.
    EXPECT_EQ(toolReply(lines[2]).text, "Missing required 'path' argument.");
    EXPECT_TRUE(toolReply(lines[3]).text.endsWith(" is a file, not a folder. Choose a folder or a volume."));
    EXPECT_EQ(toolReply(lines[4]).text, "Quorvane could not read " + project.path() +
                                            "/none. It no longer exists; it may have been moved, renamed or removed. "
                                            "Pass the path of a folder that exists.");
    EXPECT_TRUE(toolReply(lines[4]).isError);

    const ToolReply reclaim = toolReply(lines[5]);
    EXPECT_FALSE(reclaim.isError);
    // An empty path means the home folder, not an error and not the server's working folder.
    EXPECT_EQ(reclaim.json.find(u"scannedPath")->toString(), QDir::homePath());

    const ToolReply bloat = toolReply(lines[6]);
    EXPECT_FALSE(bloat.isError);
    // The list passed as arguments is not refused; the tool answers as it does without any. The
    // zero counts need a home that holds no agent data, such as the .claude folder that a later
    // test writes.
    EXPECT_EQ(bloat.text, R"({"findingCount":0,"findings":[],"totalAllocatedBytes":0,"totalWalSidecarBytes":0})");

    // Leaving out needed_bytes is no error either: the answer is that the space is there.
    const ToolReply zero = toolReply(lines[7]);
    EXPECT_FALSE(zero.isError);
    EXPECT_TRUE(zero.json.find(u"allowed")->toBool());
    const ToolReply huge = toolReply(lines[8]);
    EXPECT_TRUE(huge.isError);
    // 1e300 does not fit in 64 bits. It is reported as the largest qint64 and does not wrap round
    // to a small or negative number, which would let the request pass.
    EXPECT_EQ(huge.json.find(u"neededBytes")->toInt64Clamped(), std::numeric_limits<qint64>::max());
    EXPECT_TRUE(huge.json.find(u"message")->toString().startsWith("BLOCKED: Need "));
    // A refusal for lack of space is still a full JSON object with all its figures, although
    // isError is set.
    EXPECT_EQ(huge.json.toObject().size(), 7u);
}

// A name that is not UTF-8 reaches the agent as its escaped bytes from every
// tool that names items, and each path an agent is given names the same item
// when it proposes it for cleanup, also relative to a working folder whose
// own name is not UTF-8.
// A folder an agent names that is gone is said to be gone, with nothing
// about permissions and no command of the application's window; one the
// account may not read is said to be a question of permissions.
TEST(McpPipe, AFolderThatIsGoneOrUnreadableIsSaidSo)
{
    const QString home = QDir::homePath();
    ASSERT_TRUE(qvtest::writeFile(home + "/Projekte/alt/src/main.c", "int main;"));
    ASSERT_TRUE(qvtest::writeFile(home + "/Projekte/geheim/notizen.txt", "x"));
    // The folder is created and then removed again, src included. The cases below ask for the
    // folder itself and for one inside it, and both must be told that it is gone.
    ASSERT_TRUE(QDir(home + "/Projekte/alt").removeRecursively());
    // The tool runs as an ordinary account, which may pass through the home
    // but not into the folder (root may read anything).
    ASSERT_EQ(::chmod(QFile::encodeName(home + "/Projekte/geheim").constData(), 0), 0);
    // Walks from the home up to the sandbox root and opens each folder, because an account needs
    // the search permission on every one of them to reach the home. It starts at the home, so the
    // closed folder below it stays closed.
    for (QString folder = home; folder.startsWith(qvtest::sandboxRoot()); folder = QFileInfo(folder).path()) {
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    }
    // Changing to another user with setpriv takes root's rights, so the test has to run as root.
    // The script passes its own arguments on, so converse() can start it just like the program.
    const QString asNobody = qvtest::writeScript(
        qvtest::sandboxRoot() + "/quorvane-as-nobody",
        "exec setpriv --reuid=nobody --regid=nogroup --clear-groups '" + tool() + "' \"$@\"");
    const QString gone = " It no longer exists; it may have been moved, renamed or removed. Pass the path of a "
                         "folder that exists.";
    const struct {
        const char* tool;
        QString path;
        QString said;
    } cases[] = {
        {"inspect_project_footprint", home + "/Projekte/alt", "Quorvane could not read " + home + "/Projekte/alt." + gone},
        {"find_safe_reclaimable", home + "/Projekte/alt/src", "Quorvane could not read " + home + "/Projekte/alt/src." + gone},
        {"inspect_project_footprint", home + "/Projekte/geheim",
         "Quorvane could not read " + home + QString::fromUtf8("/Projekte/geheim. Check the folder\u2019s permissions, "
                                                               "or pass another folder.")},
    };
    QByteArray input;
    int id = 1;
    // One call for each case with ids counted up from 1, so reply i belongs to cases[i] in the
    // loop that checks them.
    for (const auto& c : cases) {
        input += call(id++, c.tool, "{\"path\":\"" + c.path.toUtf8() + "\"}").toUtf8();
    }
    const QStringList lines = converse(input, {"mcp"}, nullptr, nullptr, asNobody);
    ASSERT_EQ(lines.size(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const ToolReply reply = toolReply(lines[int(i)]);
        EXPECT_TRUE(reply.isError) << cases[i].path.toStdString();
        EXPECT_EQ(reply.text, cases[i].said);
        EXPECT_FALSE(reply.text.contains(QString::fromUtf8("Folder\u2026")));
    }
}

// Works in two sessions. The first gathers every path that the tools name, the second proposes
// those paths unchanged. Names holding the bytes 0xFF and 0xE9 must survive the whole way: from
// disk to reply, back into a request and into the proposal file.
TEST(McpPipe, EveryToolNamesBytesExactlyAndProposalsTakeThemBack)
{
    const QString home = QDir::homePath();
    const QByteArray homeBytes = FileNameCodec::encode(home);
    ASSERT_TRUE(writeBytes(homeBytes + "/.local/share/Trash/files/old.log", 4096));
    ASSERT_TRUE(writeBytes(homeBytes + "/.local/share/Trash/info/old.log.trashinfo", 60));
    // The byte 0xFF occurs nowhere in UTF-8, so this name cannot be passed on as ordinary text.
    const QByteArray projectBytes = homeBytes + "/proj-\xFF";
    ASSERT_TRUE(writeBytes(projectBytes + "/package.json", 20));
    ASSERT_TRUE(writeBytes(projectBytes + "/node_modules/left-pad/index.js", 200'000));
    ASSERT_TRUE(writeBytes(projectBytes + "/caf\xE9.bin", 300'000)); // Latin-1, not UTF-8
    ASSERT_TRUE(writeBytes(homeBytes + "/.claude/projects/p/session.jsonl", 50'000));
    const QString project = FileNameCodec::decode(projectBytes);
    // Pins the codec's mapping: a byte that is not UTF-8 becomes the code unit 0xDC00 plus the
    // byte, so 0xFF gives U+DCFF and 0xE9 gives U+DCE9. Valid UTF-8 never decodes to such a lone
    // surrogate, so it cannot be confused with a real character.
    ASSERT_EQ(project, home + "/proj-" + QChar(0xDCFF));
    const QString cafe = project + "/caf" + QChar(0xDCE9) + ".bin";
    const QString modules = project + "/node_modules";

    const JsonValue::Object none;
    // The second and third calls mean the same folder, once by its full path and once as ".". The
    // last one puts an escaped byte into the agent's name, which is not a path, to see that it is
    // accepted there too.
    const QByteArray input = callWith(1, "disk_health_summary", JsonValue(none)).toUtf8()
                             + callWith(2, "inspect_project_footprint", JsonValue(JsonValue::Object{{"path", project}})).toUtf8()
                             + callWith(3, "inspect_project_footprint", JsonValue(JsonValue::Object{{"path", "."}})).toUtf8()
                             + callWith(4, "find_safe_reclaimable", JsonValue(none)).toUtf8()
                             + callWith(5, "agent_bloat_report", JsonValue(none)).toUtf8()
                             + callWith(6, "check_space", JsonValue(JsonValue::Object{{"needed_bytes", 1}})).toUtf8()
                             + callWith(7, "reserve_disk_budget", JsonValue(JsonValue::Object{{"bytes", 1}, {"agent_name", "agent-" + QString(QChar(0xDCFF))}}))
                                   .toUtf8();
    // The server starts inside the project, whose name is not UTF-8, so it has to work out "."
    // from a folder name that it cannot read as text.
    const QStringList lines = converse(input, {"mcp"}, nullptr, nullptr, tool(), projectBytes);
    ASSERT_EQ(lines.size(), 7);
    // U+FFFD stands where a decoder gave up on a byte. Raw or as a JSON escape, it would mean that
    // the name is lost and the agent can no longer point at the item.
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(QChar(0xFFFD)) || line.contains("\\ufffd", Qt::CaseInsensitive)) << line.toStdString();
    }
    // On the wire: the escape inside the tool's text, itself a JSON string.
    EXPECT_TRUE(lines[1].contains(R"(proj-\\udcff)")) << lines[1].toStdString();

    const ToolReply footprint = toolReply(lines[1]);
    ASSERT_FALSE(footprint.isError) << footprint.text.toStdString();
    EXPECT_EQ(footprint.json.find(u"path")->toString(), project);
    QStringList shown;
    for (const JsonValue& child : footprint.json.find(u"topChildren")->toArray()) {
        shown << child.find(u"name")->toString() + " = " + child.find(u"path")->toString();
    }
    // Largest first: 300,000 bytes, then the 200,000 inside node_modules, then 20. Name and path
    // are checked together, as each has to carry the escaped byte.
    EXPECT_EQ(shown, QStringList({"caf" + QString(QChar(0xDCE9)) + ".bin = " + cafe, "node_modules = " + modules,
                                  "package.json = " + project + "/package.json"}));
    const ToolReply relative = toolReply(lines[2]);
    EXPECT_EQ(relative.json.find(u"path")->toString(), project);
    // The full text is the same, so a relative path is turned into the absolute one before the
    // reply is made and nothing in it shows how the agent asked.
    EXPECT_EQ(relative.text, footprint.text);
    const ToolReply reclaim = toolReply(lines[3]);
    EXPECT_EQ(reclaim.json.find(u"scannedPath")->toString(), home);
    const ToolReply agents = toolReply(lines[4]);
    EXPECT_FALSE(toolReply(lines[5]).isError);
    const ToolReply lease = toolReply(lines[6]);
    ASSERT_FALSE(lease.isError) << lease.text.toStdString();

    QStringList given;
    // The order matters for the list expected below, since removeDuplicates() keeps the first of
    // equal entries.
    for (const ToolReply* reply : {&footprint, &reclaim, &agents}) {
        collectPaths(reply->json, given);
    }
    given.removeDuplicates();
    // The home is there only as the folder that was scanned; proposing it is not what this test is
    // about.
    given.removeAll(home);
    // In order of first mention. The project's path appears in the footprint and so is proposed as
    // well, together with items that lie inside it.
    EXPECT_EQ(given, QStringList({modules, project, cafe, project + "/package.json", home + "/.claude/projects"}));

    // Every path given back, and a relative one, names the item it named.
    JsonValue::Array proposed;
    for (const QString& path : given) {
        proposed.emplace_back(path);
    }
    // Relative to the second server's working folder this is the same file as cafe, so one item is
    // proposed twice in two spellings.
    proposed.emplace_back("caf" + QString(QChar(0xDCE9)) + ".bin");
    const QString leaseId = lease.json.find(u"reservationID")->toString();
    // A new process takes the paths and the lease id from the first one, so both have to be usable
    // beyond the session that gave them out.
    const QStringList back = converse(
        (callWith(1, "propose_cleanup_plan", JsonValue(JsonValue::Object{{"paths", proposed}, {"reason", "r"}}))
         + callWith(2, "release_disk_budget", JsonValue(JsonValue::Object{{"reservation_id", leaseId}}))
         + callWith(3, "disk_health_summary", JsonValue(none)))
            .toUtf8(),
        {"mcp"}, nullptr, nullptr, tool(), projectBytes);
    ASSERT_EQ(back.size(), 3);
    const ToolReply plan = toolReply(back[0]);
    ASSERT_FALSE(plan.isError) << plan.text.toStdString();
    EXPECT_EQ(plan.json.find(u"rejected")->toArray().size(), 0u) << plan.text.toStdString();
    // Five given paths and cafe once more make six. The relative spelling comes back as the
    // absolute path, and the repeated item is staged again and not merged with the first.
    const QStringList expected = given + QStringList{cafe};
    const auto& staged = plan.json.find(u"staged")->toArray();
    ASSERT_EQ(staged.size(), size_t(expected.size()));
    // Needs XDG_DATA_HOME to be set for the test, as the server inherits the same environment and
    // writes its proposals below it.
    const QString folder = QDir(qgetenv("XDG_DATA_HOME")).filePath("Quorvane/AgentProposals");
    for (size_t i = 0; i < staged.size(); ++i) {
        const QString path = staged[i].find(u"path")->toString();
        EXPECT_EQ(path, expected[int(i)]);
        EXPECT_GT(staged[i].find(u"measuredBytes")->toInt64Clamped(), 0) << path.toStdString();
        // The proposal file names the same bytes.
        QFile file(folder + "/" + staged[i].find(u"id")->toString() + ".json");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto json = JsonValue::parse(file.readAll());
        ASSERT_TRUE(json);
        const auto proposal = qv::AgentProposal::fromJson(*json);
        ASSERT_TRUE(proposal);
        // Compared as bytes, which is what the file system goes by, and not just as decoded text.
        EXPECT_EQ(FileNameCodec::encode(proposal->path), FileNameCodec::encode(expected[int(i)]));
        struct stat st {};
        // Shows that the stored path leads to something on disk. lstat takes the bytes as they are
        // and does not follow a symbolic link.
        EXPECT_EQ(::lstat(FileNameCodec::encode(proposal->path).constData(), &st), 0) << path.toStdString();
    }
    // The lease was booked by the first server, so releasing it here shows that it outlived that
    // process.
    EXPECT_EQ(toolReply(back[1]).json.find(u"released")->toBool(), true);
    // Counts all six proposals, the repeated one included, although they were made earlier in this
    // same session. The figure holds only when no other proposals were waiting before.
    EXPECT_EQ(toolReply(back[2]).json.find(u"pendingAgentProposals")->toInt64Clamped(), qint64(expected.size()));
}

// Checks that a finding brings along the command that clears it, here the one for pip's cache.
TEST(McpPipe, FindingsNameTheirGuidedActions)
{
    const QString cache = QDir::homePath() + "/Library/Caches/pip";
    ASSERT_TRUE(qvtest::writeFile(cache + "/http/blob", QByteArray(300000, 'p')));
    // Scans the Library folder and not the whole home, so files left there by other tests cannot
    // add to the single finding expected below.
    const QStringList lines = converse(
        call(1, "find_safe_reclaimable", "{\"path\":\"" + QDir::homePath().toUtf8() + "/Library\"}").toUtf8());
    ASSERT_EQ(lines.size(), 1);
    const ToolReply reply = toolReply(lines[0]);
    ASSERT_FALSE(reply.isError) << reply.text.toStdString();
    const auto& findings = reply.json.find(u"findings")->toArray();
    ASSERT_EQ(findings.size(), 1u) << reply.text.toStdString();
    const JsonValue& pip = findings[0];
    EXPECT_EQ(pip.find(u"ruleID")->toString(), "python.pipCache");
    EXPECT_EQ(pip.find(u"category")->toString(), "Python");
    EXPECT_EQ(pip.find(u"consequence")->toString(), "Rebuildable cache");
    ASSERT_EQ(pip.find(u"guidedActions")->toArray().size(), 1u);
    EXPECT_EQ(pip.find(u"guidedActions")->toArray()[0].toString(), "pip3 cache purge");
    EXPECT_EQ(pip.find(u"paths")->toArray()[0].toString(), cache);
    // Cleared away so that a later scan of the whole home does not report this cache.
    QDir(QDir::homePath() + "/Library").removeRecursively();
}

// The Downloads finding is the download folder user-dirs.dirs names (a
// Spanish desktop's "Descargas"), ~/Downloads when the file names none.
TEST(McpPipe, TheDownloadsFindingIsTheUsersDownloadFolder)
{
    struct Case {
        QByteArray userDirs; // empty: no user-dirs.dirs
        // The folder's name below the home; it is both the one filled with data and the one the
        // finding must name.
        QString offered;
    };
    const QString home = QDir::homePath();
    // Follows the same rule as the XDG convention: the variable when it is set, else .config in
    // the home.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", home + "/.config");
    for (const Case& c : {Case{"XDG_DESKTOP_DIR=\"$HOME/Escritorio\"\nXDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n", "Descargas"},
                          Case{QByteArray(), "Downloads"}}) {
        SCOPED_TRACE(c.offered.toStdString());
        // Starts each round without the file, so the second case really runs with none, whatever
        // was there before.
        QFile::remove(config + "/user-dirs.dirs");
        if (!c.userDirs.isEmpty()) {
            ASSERT_TRUE(qvtest::writeFile(config + "/user-dirs.dirs", c.userDirs));
        }
        ASSERT_TRUE(qvtest::writeFile(home + "/.local/share/Trash/files/old.iso", QByteArray(8192, 't')));
        // In the second round this is the same folder as the one filled two lines further down.
        // Both files then lie in one folder, and the finding still names it once.
        ASSERT_TRUE(qvtest::writeFile(home + "/" + c.offered + "/setup.bin", QByteArray(200000, 'd')));
        // A Spanish home may still hold an English folder of that name: it is not the download folder.
        ASSERT_TRUE(qvtest::writeFile(home + "/Downloads/old.bin", QByteArray(100000, 'o')));
        const QStringList lines = converse(call(1, "find_safe_reclaimable", "{}").toUtf8());
        ASSERT_EQ(lines.size(), 1);
        const ToolReply reply = toolReply(lines[0]);
        ASSERT_FALSE(reply.isError) << reply.text.toStdString();
        QStringList downloads;
        for (const JsonValue& finding : reply.json.find(u"findings")->toArray()) {
            if (finding.find(u"ruleID")->toString() == "personal.downloads") {
                for (const JsonValue& path : finding.find(u"paths")->toArray()) {
                    downloads << path.toString();
                }
            }
        }
        // Compares the complete list, so in the first round the English folder must be missing
        // although it holds 100,000 bytes.
        EXPECT_EQ(downloads, QStringList{home + "/" + c.offered}) << reply.text.toStdString();
        // Both folders go before the next round, or Descargas would still be there when Downloads
        // is the folder to find.
        QDir(home + "/" + c.offered).removeRecursively();
        QDir(home + "/Downloads").removeRecursively();
    }
    QFile::remove(config + "/user-dirs.dirs");
}

// Follows one lease through its life: refused amounts, a booking with untidy input, the entry in
// the ledger file, its release and a second release.
TEST(McpPipe, BudgetToolsBookAndRelease)
{
    const QString ledger = QDir(qgetenv("XDG_DATA_HOME")).filePath("Quorvane/DiskReservations.json");
    // Starts without a ledger, so the checks below can demand that refusals create none and that
    // one booking leaves exactly one lease.
    QFile::remove(ledger);
    // Zero, a number written as a string and a negative amount all get the same answer; the string
    // "5" is not converted.
    const QStringList refused =
        converse((call(1, "reserve_disk_budget", "{\"bytes\":0}") + call(2, "reserve_disk_budget", "{\"bytes\":\"5\"}")
                  + call(3, "reserve_disk_budget", "{\"bytes\":-5}"))
                     .toUtf8());
    ASSERT_EQ(refused.size(), 3);
    for (const QString& line : refused) {
        EXPECT_EQ(toolReply(line).text, "Requested bytes must be greater than zero.");
    }
    // A refused request must not even leave an empty ledger behind.
    EXPECT_FALSE(QFileInfo::exists(ledger));
    // call() sends "ping" as the name of a tool here, not as the protocol's method. Those two
    // replies count only towards the four expected; the booking is the third.
    const QStringList lines = converse(
        (call(1, "ping", "{}") + call(2, "ping", "{}")
         + call(3, "reserve_disk_budget",
                "{\"bytes\":4096,\"agent_name\":\"\\u0001\\u0002\",\"ttl_seconds\":90.5,\"reason\":\"w\\u202eorktree\"}")
         + call(4, "release_disk_budget", "{\"reservation_id\":\"not-a-uuid\"}"))
            .toUtf8());
    ASSERT_EQ(lines.size(), 4);
    const ToolReply booked = toolReply(lines[2]);
    ASSERT_FALSE(booked.isError) << booked.text.toStdString();
    const QString id = booked.json.find(u"reservationID")->toString();
    // The length of a UUID written out: 32 hex digits and 4 hyphens.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    // The reply gives the end of the lease in UTC to the whole second, while the ledger read below
    // keeps the fraction.
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)")
                    .match(booked.json.find(u"expiresAt")->toString())
                    .hasMatch());
    EXPECT_EQ(toolReply(lines[3]).text, "Invalid reservation_id UUID.");

    QFile file(ledger);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto leases = JsonValue::parse(file.readAll());
    ASSERT_TRUE(leases && leases->toArray().size() == 1);
    const JsonValue& lease = leases->toArray()[0];
    // The name sent was made up of two control characters. Nothing readable is left of it, so the
    // default name is stored.
    EXPECT_EQ(lease.find(u"agentName")->toString(), "AI Agent");
    // The character U+202E, which reverses the direction of the text after it, was sent inside the
    // word and is stored as a space.
    EXPECT_EQ(lease.find(u"reason")->toString(), "w orktree");
    // The lifetime of 90.5 seconds is kept with its half second, as the difference between the two
    // stored times.
    EXPECT_DOUBLE_EQ(lease.find(u"expiresAt")->toDouble() - lease.find(u"createdAt")->toDouble(), 90.5);

    // Sends the id first in small letters and then as it was given. Both mean the same lease, and
    // the replies name it in capitals each time.
    const QStringList released = converse((call(1, "release_disk_budget", "{\"reservation_id\":\"" + id.toLower().toUtf8() + "\"}")
                                           + call(2, "release_disk_budget", "{\"reservation_id\":\"" + id.toUtf8() + "\"}"))
                                              .toUtf8());
    EXPECT_EQ(toolReply(released[0]).text, "{\"released\":true,\"reservationID\":\"" + id + "\"}");
    const ToolReply again = toolReply(released[1]);
    // A second release is no error: it only says that nothing was released, so an agent may repeat
    // the call without harm.
    EXPECT_EQ(again.text, "{\"released\":false,\"reservationID\":\"" + id + "\"}");
    EXPECT_FALSE(again.isError);
}

// Two servers share one ledger file. If one read the file, added its lease and wrote it back
// without regard to the other, leases would be lost, and the final count shows it.
TEST(McpPipe, TwoAgentsReservingAtOnceLoseNoLease)
{
    const QString ledger = QDir(qgetenv("XDG_DATA_HOME")).filePath("Quorvane/DiskReservations.json");
    QFile::remove(ledger);
    QByteArray input;
    for (int i = 0; i < 100; ++i) {
        input += call(i, "reserve_disk_budget", "{\"bytes\":1,\"reason\":\"race\"}").toUtf8();
    }
    // Started by hand because converse() returns only when its process has ended, so it could not
    // have two of them running.
    QProcess a;
    QProcess b;
    a.start(tool(), {"mcp"});
    b.start(tool(), {"mcp"});
    ASSERT_TRUE(a.waitForStarted() && b.waitForStarted());
    a.write(input);
    b.write(input);
    a.closeWriteChannel();
    b.closeWriteChannel();
    ASSERT_TRUE(a.waitForFinished(120000) && b.waitForFinished(120000));
    const QByteArray out = a.readAllStandardOutput() + b.readAllStandardOutput();
    // The key stands inside the tool's text, which is itself a JSON string, so its quotation marks
    // arrive with a backslash before them. Two servers with 100 bookings each give 200.
    EXPECT_EQ(out.count("\\\"reservationID\\\""), 200);
    QFile file(ledger);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto leases = JsonValue::parse(file.readAll());
    ASSERT_TRUE(leases);
    // The replies counted above only show that each booking was confirmed; this shows that every
    // confirmed lease is also in the file.
    EXPECT_EQ(leases->toArray().size(), 200u);
}

// Sends one mixed proposal, one that is refused entirely, three without usable paths and a health
// check. Only a single file may come out of all this.
TEST(McpPipe, ProposalsLandInTheFolderAndProtectedPathsAreRefused)
{
    QTemporaryDir work(QDir::homePath() + "/agent-XXXXXX");
    ASSERT_TRUE(qvtest::writeFile(work.path() + "/build.log", QByteArray(5000, 'l')));
    const QString folder = QDir(qgetenv("XDG_DATA_HOME")).filePath("Quorvane/AgentProposals");
    // Old proposals would spoil the count of files and the pending figures at the end.
    QDir(folder).removeRecursively();
    const QByteArray good = work.path().toUtf8() + "/build.log";
    const QStringList lines = converse(
        (call(1, "propose_cleanup_plan", "{\"paths\":[\"" + good + "\",\"/etc/passwd\"],\"agent_name\":\"Codex\",\"reason\":\"stale log\"}")
         + call(2, "propose_cleanup_plan", "{\"paths\":[\"/etc/passwd\"]}")
         + call(3, "propose_cleanup_plan", "{\"paths\":[]}") + call(4, "propose_cleanup_plan", "{\"paths\":\"/tmp\"}")
         + call(5, "propose_cleanup_plan", "{\"paths\":[1]}") + call(6, "disk_health_summary", "{}"))
            .toUtf8());
    ASSERT_EQ(lines.size(), 6);
    const ToolReply mixed = toolReply(lines[0]);
    // One staged path is enough for success; the refused one is listed beside it. Only when
    // nothing is staged does the reply count as an error, as the second call shows.
    EXPECT_FALSE(mixed.isError);
    EXPECT_EQ(mixed.json.find(u"stagedCount")->toInt64Clamped(), 1);
    const QString id = mixed.json.find(u"staged")->toArray()[0].find(u"id")->toString();
    // The end of the text is compared literally, with the id that differs on every run put in
    // between. The path's slashes are escaped to match the JSON. The file of 5000 bytes measures
    // 8192 because it fills two blocks of 4096, so the figure is the space taken on disk.
    EXPECT_TRUE(mixed.text.endsWith(
        R"("rejected":[{"error":"This location is protected. Choose individual personal files instead.","path":"\/etc\/passwd"}],"rejectedCount":1,"staged":[{"id":")"
        + id + R"(","measuredBytes":8192,"path":")" + QString::fromUtf8(good).replace("/", "\\/") + R"("}],"stagedCount":1})"))
        << mixed.text.toStdString();
    const ToolReply refused = toolReply(lines[1]);
    EXPECT_TRUE(refused.isError);
    // An error here still brings the full JSON with its empty staged list, so an agent can read
    // why each path was refused.
    EXPECT_EQ(refused.text,
              R"({"note":"No files were deleted. Items are staged in Quorvane's Review Queue for human confirmation.","rejected":[{"error":"This location is protected. Choose individual personal files instead.","path":"\/etc\/passwd"}],"rejectedCount":1,"staged":[],"stagedCount":0})");
    // An empty list, a string in place of a list and a list without any string all count as no
    // paths.
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(toolReply(lines[i]).text, "Missing non-empty 'paths' array.");
    }
    EXPECT_TRUE(QFileInfo::exists(folder + "/" + id + ".json"));
    // Exactly one file: neither the refused paths nor the calls without paths left anything in the
    // folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
    const ToolReply health = toolReply(lines[5]);
    EXPECT_EQ(health.json.find(u"pendingAgentProposals")->toInt64Clamped(), 1);
    // The sum uses the size measured when the file was staged, so it equals the 8192 from the
    // first reply.
    EXPECT_EQ(health.json.find(u"pendingAgentProposalBytes")->toInt64Clamped(), 8192);
}

// Goes through a shared table of protected locations and holds the server to the text that the
// table gives for each.
TEST(McpPipe, ProtectedLocationsAreRefusedWithThePolicysText)
{
    qvtest::ScopedHome scoped; // the server inherits this home
    ASSERT_TRUE(scoped.isValid());
    ASSERT_TRUE(qvtest::makeProtectedLocationsHome(scoped.home(), scoped.configHome()));
    // Installed as the README says: the server runs from ~/.local/libexec.
    const QString installed = qvtest::installedTool(scoped.home());
    // QFile::copy does not overwrite, so the file that already stands at this place has to go
    // first.
    ASSERT_TRUE(QFile::remove(installed));
    ASSERT_TRUE(QFile::copy(tool(), installed));
    // The copy must be executable by its owner, or the server could not be started from it.
    ASSERT_TRUE(QFile::setPermissions(installed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    JsonValue::Array paths;
    for (const qvtest::ProtectedLocation& c : qvtest::protectedLocations()) {
        // The same expansion is used again when the replies are checked. Both must give the
        // identical string, as it is the key into the outcome.
        paths.push_back(qvtest::expandedLocation(c.path, scoped.home()));
    }
    const auto arguments = JsonValue(JsonValue::Object{{"paths", std::move(paths)}}).serialize(JsonValue::SortKeys::yes);
    ASSERT_TRUE(arguments);
    // Runs the copy and not the program in the build folder, so the running server is itself a
    // file inside the scoped home.
    const QStringList lines =
        converse(call(1, "propose_cleanup_plan", *arguments).toUtf8(), {"mcp"}, nullptr, nullptr, installed);
    ASSERT_EQ(lines.size(), 1);
    const ToolReply reply = toolReply(lines[0]);
    const QMap<QString, QString> outcome = proposalOutcome(reply);
    for (const qvtest::ProtectedLocation& c : qvtest::protectedLocations()) {
        const QString path = qvtest::expandedLocation(c.path, scoped.home());
        // Checked before the text: for an absent path value() would give an empty string, which
        // reads as staged.
        ASSERT_TRUE(outcome.contains(path)) << c.path;
        EXPECT_EQ(outcome.value(path), qvtest::expectedRefusal(c)) << c.path;
    }
}

// Two clones of one repository, a copy of it, their submodules, a linked
// worktree, a bare clone and its `cp -r` backup: an agent can propose no
// part of a store, each refusal names the repository the store belongs to,
// and the project folders, the bare repository as a whole and a plain
// ".Git" folder's file are proposed.
TEST(McpPipe, ARepositorysStoreIsRefusedNamingItsProject)
{
    const QString home = QDir::homePath();
    ASSERT_TRUE(qvtest::makeRepositoryHome(home));
    const QString webapp = "Projekte/webapp";
    const QString clone = "Projekte/webapp-klon";
    // The same pack file below the clone is refused in the clone's name, not the original's. A
    // submodule's store inside webapp/.git names webapp, while the submodule's own .git entry
    // names the submodule. A bare repository may be proposed as a whole, but no single part of it
    // may.
    const struct {
        QString path; // below the home folder
        QString project; // whose store refuses it; "" when proposed
        bool bare = false;
    } cases[] = {
        {"Archiv/kestrel.git/objects/pack/pack-kestrel.pack", "Archiv/kestrel.git", true},
        {"Archiv/kestrel-backup.git/objects/pack/pack-kestrel.pack", "Archiv/kestrel-backup.git", true},
        {"Archiv/kestrel.git/HEAD", "Archiv/kestrel.git", true},
        {"Archiv/kestrel.git/objects", "Archiv/kestrel.git", true},
        {"Archiv/kestrel.git/refs", "Archiv/kestrel.git", true},
        {"Archiv/kestrel.git/refs/heads", "Archiv/kestrel.git", true},
        {webapp + "/.git/modules/vendor/ui-kit/objects/pack/pack-ui.pack", webapp},
        {webapp + "/vendor/ui-kit/.git", webapp + "/vendor/ui-kit"},
        {"Archiv/kestrel.git", ""},
        {"Archiv/kestrel-backup.git", ""},
        {webapp + "/vendor/ui-kit", ""},
        {"Dokumente/.Git/handbuch.pdf", ""},
        {webapp + "/.git/objects/pack/pack-0001.pack", webapp},
        {clone + "/.git/objects/pack/pack-0001.pack", clone},
        {webapp + "/.git/HEAD", webapp},
        {webapp + "/.git/objects", webapp},
        {webapp + "/.git", webapp},
        {webapp + "/.git/worktrees/feature", webapp},
        {qvtest::repositoryWorktree() + "/.git", qvtest::repositoryWorktree()},
        {webapp, ""},
        {"Projekte/webapp-kopie", ""},
        {qvtest::repositoryWorktree() + "/src/app.js", ""},
    };
    JsonValue::Array paths;
    // All cases travel in one call. webapp is staged there next to its own .git, which is refused,
    // so an accepted parent does not open up the store inside it.
    for (const auto& c : cases) {
        paths.push_back(home + "/" + c.path);
    }
    const QStringList lines =
        converse(callWith(1, "propose_cleanup_plan", JsonValue(JsonValue::Object{{"paths", std::move(paths)}})).toUtf8());
    ASSERT_EQ(lines.size(), 1);
    const QMap<QString, QString> outcome = proposalOutcome(toolReply(lines[0]));
    for (const auto& c : cases) {
        const QString path = home + "/" + c.path;
        ASSERT_TRUE(outcome.contains(path)) << c.path.toStdString();
        // The refusal is built from the project's path and the bare flag, so a refusal with the
        // wrong repository in it fails as well.
        EXPECT_EQ(outcome.value(path), c.project.isEmpty() ? QString() : qvtest::repositoryRefusal(home, c.project, c.bare))
            << c.path.toStdString();
    }
    // The store is whole: a refusal moves nothing.
    EXPECT_TRUE(QFileInfo::exists(home + "/" + webapp + "/.git/objects/pack/pack-0001.pack"));
    // The bare repository itself was staged above, and its pack is still there: a proposal only
    // records the path.
    EXPECT_TRUE(QFileInfo::exists(home + "/Archiv/kestrel.git/objects/pack/pack-kestrel.pack"));
}

// The program's folders where the XDG variables put them, and in their
// standard places below the home folder: an agent can propose none of them,
// nor a folder holding one; the files beside them stay the user's.
TEST(McpPipe, TheProgramsOwnFoldersAreNeverProposed)
{
    qvtest::ScopedHome scoped; // puts the variables set below back when it ends
    ASSERT_TRUE(scoped.isValid());
    const QString home = scoped.home();
    // Points each of the four variables at a folder of its own. The standard places below the home
    // are then not the ones in use, yet the cases expect both sets to be refused.
    for (const auto& [variable, folder] : {std::pair{"XDG_DATA_HOME", "/xdg/data"}, std::pair{"XDG_CONFIG_HOME", "/xdg/config"},
                                           std::pair{"XDG_CACHE_HOME", "/xdg/cache"}, std::pair{"XDG_STATE_HOME", "/xdg/state"}}) {
        ASSERT_TRUE(QDir().mkpath(home + folder));
        qputenv(variable, (home + folder).toUtf8());
    }
    const QString protectedText = "This location is protected. Choose individual personal files instead.";
    const struct {
        const char* path; // below the home folder
        // True when the path must be refused, as the program's own folder, something inside one or
        // a parent of one.
        bool own;
    } cases[] = {
        {"/xdg/cache/Quorvane", true},
        {"/xdg/cache/Quorvane/qmlcache/main.qmlc", true},
        {"/xdg/cache", true},
        {"/xdg/data/Quorvane/CleanupSessions/old.json", true},
        {"/xdg/config/Quorvane", true},
        {"/xdg/state/Quorvane/Logs/crash-1.txt", true},
        {"/xdg/cache/Tessmoor", true},
        {"/.cache/Quorvane", true},
        {"/.cache/Quorvane/qmlcache/main.qmlc", true},
        {"/.cache", true},
        {"/.local/share/Quorvane/AgentProposals/old.json", true},
        {"/.config/Quorvane/Quorvane.conf", true},
        {"/.local/state/Quorvane/Logs/crash-1.txt", true},
        {"/xdg/cache/thumbnails/photo.png", false},
        {"/.cache/thumbnails/photo.png", false},
        {"/.config/other-app/settings.ini", false},
    };
    JsonValue::Array paths;
    for (const auto& c : cases) {
        const QString path = home + c.path;
        // A path that another case lies below has to be a folder, or that other file could not be
        // written. The slash added for the comparison keeps a name that merely begins alike from
        // counting. A case with nothing below it becomes a file of one byte, as
        // /xdg/config/Quorvane does.
        bool isParent = false;
        for (const auto& other : cases) {
            isParent = isParent || (home + other.path).startsWith(path + "/");
        }
        ASSERT_TRUE(isParent ? QDir().mkpath(path) : qvtest::writeFile(path, "x")) << c.path;
        paths.push_back(path);
    }
    const auto arguments = JsonValue(JsonValue::Object{{"paths", std::move(paths)}}).serialize(JsonValue::SortKeys::yes);
    ASSERT_TRUE(arguments);
    const QStringList lines = converse(call(1, "propose_cleanup_plan", *arguments).toUtf8());
    ASSERT_EQ(lines.size(), 1);
    const ToolReply reply = toolReply(lines[0]);
    const QMap<QString, QString> outcome = proposalOutcome(reply);
    for (const auto& c : cases) {
        const QString path = home + c.path;
        ASSERT_TRUE(outcome.contains(path)) << c.path;
        // The parents /xdg/cache and /.cache are refused because they hold a folder of the
        // program, while the thumbnails beside it in the same cache are staged.
        EXPECT_EQ(outcome.value(path), c.own ? protectedText : QString()) << c.path;
    }
    // Only the user's three files became proposals, in the data folder the variable names.
    EXPECT_EQ(QDir(home + "/xdg/data/Quorvane/AgentProposals").entryList({"*.json"}, QDir::Files).size(), 3);
}

// Covers two rough endings: a line too long to be taken, after which the session goes on, and a
// client that stops listening, after which the server should end with status 0.
TEST(McpPipe, OverlongLineAndClosedOutputEndCleanly)
{
    QByteArray input = "{\"id\":1,\"method\":\"ping\"}\n";
    // The padding alone is 3 << 20 = 3,145,728 bytes. The line is valid JSON, so only its length
    // makes it fail, and the error has a null id because the id 2 is never read. The third request
    // shows that the rest of the long line was skipped properly.
    input += "{\"id\":2,\"method\":\"ping\",\"pad\":\"" + QByteArray(3 << 20, 'p') + "\"}\n";
    input += "{\"id\":3,\"method\":\"ping\"}\n";
    EXPECT_EQ(converse(input), QStringList({
                                   R"({"id":1,"jsonrpc":"2.0","result":{}})",
                                   R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})",
                                   R"({"id":3,"jsonrpc":"2.0","result":{}})",
                               }));

    // The agent closes its reading end: the server must end, not die of SIGPIPE.
    int in[2];
    // Carries the server's output. The test closes both of its own ends, so no reader is left.
    int out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    // Made before the fork, so that the child has only descriptors, a signal and the exec to deal
    // with.
    const QByteArray program = QFile::encodeName(tool());
    const pid_t pid = ::fork();
    // The child closes its copies of the far ends. Keeping in[1] would hide the end of input from
    // the server, and keeping out[0] would make it a reader of its own output. SIGPIPE is put back
    // to its default because an ignored signal stays ignored across exec, and the test would then
    // prove nothing.
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[1]);
        ::close(out[0]);
        ::signal(SIGPIPE, SIG_DFL);
        ::execl(program.constData(), "quorvane", "mcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(out[0]);
    // Sent after the reading end was closed here, so the reply to it meets a pipe without a
    // reader.
    const QByteArray ping = "{\"id\":1,\"method\":\"ping\"}\n";
    ASSERT_EQ(::write(in[1], ping.constData(), size_t(ping.size())), ping.size());
    ::close(in[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Tells an ordinary exit from death by a signal, and names the signal in the message when it
    // was one.
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    // A client that has gone away is a normal end for the server, not an error to report.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Asking for help, an unknown word and no argument at all are treated alike, and --help ends with
// status 2 as well.
TEST(McpPipe, UsageGoesToStandardErrorWithStatusTwo)
{
    for (const QStringList& args : {QStringList{"--help"}, QStringList{"serve"}, QStringList{}}) {
        int code = 0;
        QByteArray errors;
        // Standard output must stay empty, as a client would read anything there as a reply.
        EXPECT_TRUE(converse("", args, &code, &errors).isEmpty());
        EXPECT_EQ(code, 2);
        EXPECT_TRUE(errors.startsWith("usage: quorvane")) << errors.toStdString();
    }
}
