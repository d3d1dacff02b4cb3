/*
 * Checks how the command-line tool is linked into a user's bin folder, and how its path is written
 * into configuration snippets. The link tests share a fixture that holds a temporary tree with a
 * tool script and a link path; they change the link on disk, then ask the service what it sees.
 * The snippet test needs no files: it feeds awkward paths through the JSON and shell forms and has
 * a real parser read them back.
 */
#include "core/agent/CLIIntegrationService.hpp"
#include "core/foundation/FileError.hpp"
#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace qv;

namespace {

// The members are initialised in declaration order, so root must stay first: app and link are
// built from its path. GoogleTest makes a new fixture for each test, and QTemporaryDir removes the
// tree when the fixture is destroyed.
class CLILinkTest : public ::testing::Test {
protected:
    QTemporaryDir root{qvtest::sandboxRoot() + "/cli-XXXXXX"};
    QString app = root.path() + "/app";
    QString link = root.path() + "/home/.local/bin/quorvane";
    QString tool;

    // Writes the tool but not the link's folder, so the first install has to create
    // home/.local/bin itself.
    void SetUp() override { tool = qvtest::writeScript(app + "/quorvane", "exit 0"); }

    // Qt returns an absolute path here, or an empty string when link is not a symlink, so a plain
    // comparison with tool also proves that a link exists.
    QString target() const { return QFile::symLinkTarget(link); }
};

} // namespace

TEST_F(CLILinkTest, InstallsCreatingTheFolderAndReplacingLinks)
{
    ASSERT_EQ(CLIIntegrationService::bundledCLIPath(app), tool);
    EXPECT_FALSE(CLIIntegrationService::isInstalled(link, tool));
    EXPECT_EQ(CLIIntegrationService::installSymlink(tool, link), link);
    EXPECT_EQ(target(), tool);
    EXPECT_TRUE(CLIIntegrationService::isInstalled(link, tool));
    // Without a tool to compare with, a working link is enough to count as installed.
    EXPECT_TRUE(CLIIntegrationService::isInstalled(link, std::nullopt));

    // A dangling link and a link to another program are both replaced.
    for (const QString& old : {root.path() + "/gone", qvtest::writeScript(root.path() + "/other", "exit 1")}) {
        // Removes the link and not the file it points to. The symlink call below would fail with
        // EEXIST if the name were still taken.
        ASSERT_TRUE(QFile::remove(link));
        // The system call stores the destination text unchecked, which allows a dangling link here
        // and the dotted and relative forms further down.
        ASSERT_EQ(::symlink(QFile::encodeName(old).constData(), QFile::encodeName(link).constData()), 0);
        EXPECT_FALSE(CLIIntegrationService::isInstalled(link, tool));
        CLIIntegrationService::installSymlink(tool, link);
        EXPECT_EQ(target(), tool);
    }
    // A destination written with dot segments still counts.
    ASSERT_TRUE(QFile::remove(link));
    const QString dotted = app + "/../app/./quorvane";
    ASSERT_EQ(::symlink(QFile::encodeName(dotted).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_TRUE(CLIIntegrationService::isInstalled(link, tool));
    // A relative destination is read from the link's folder, whatever the
    // working folder is.
    ASSERT_TRUE(QFile::remove(link));
    // The three steps up go from bin to .local, to home, to root, and from there app/quorvane is
    // the tool.
    ASSERT_EQ(::symlink("../../../app/quorvane", QFile::encodeName(link).constData()), 0);
    // The working folder belongs to the whole process, so it is put back after the loop for the
    // tests that follow.
    const QString before = QDir::currentPath();
    for (const QString& cwd : {root.path(), app, QDir::rootPath()}) {
        ASSERT_TRUE(QDir::setCurrent(cwd));
        EXPECT_TRUE(CLIIntegrationService::isInstalled(link, tool)) << cwd.toStdString();
        EXPECT_TRUE(CLIIntegrationService::isInstalled(link, std::nullopt)) << cwd.toStdString();
    }
    ASSERT_TRUE(QDir::setCurrent(before));
    // Listing hidden entries too shows that the replacements left no temporary name beside the
    // link.
    EXPECT_EQ(QDir(root.path() + "/home/.local/bin").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"quorvane"});
}

TEST_F(CLILinkTest, RefusesToReplaceWhatIsNotALink)
{
    ASSERT_TRUE(qvtest::writeFile(link, "#!/bin/sh\n"));
    try {
        CLIIntegrationService::installSymlink(tool, link);
        FAIL() << "a regular file must not be replaced";
    } catch (const CLIIntegrationError& e) {
        EXPECT_EQ(e.errorDescription(), "A non-symlink file already exists at " + link + ". Remove or rename it first.");
    }
    QFile kept(link);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "#!/bin/sh\n");
    kept.close();

    ASSERT_TRUE(QFile::remove(link));
    // Makes a folder named quorvane at the link path itself, the second kind of entry that must
    // survive an install.
    ASSERT_TRUE(QDir().mkpath(link));
    EXPECT_THROW(CLIIntegrationService::installSymlink(tool, link), CLIIntegrationError);
    EXPECT_TRUE(QFileInfo(link).isDir());

    try {
        CLIIntegrationService::installSymlink(std::nullopt, root.path() + "/elsewhere/quorvane");
        FAIL();
    } catch (const CLIIntegrationError& e) {
        EXPECT_EQ(e.kind(), CLIIntegrationError::Kind::bundledBinaryMissing);
    }
    // The missing tool is reported before anything is created, so not even the destination's
    // parent folder appears.
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/elsewhere"));
}

TEST_F(CLILinkTest, DefaultCommandPathFollowsTheLink)
{
    EXPECT_EQ(CLIIntegrationService::defaultCommandPath(app, link), tool);
    CLIIntegrationService::installSymlink(tool, link);
    EXPECT_EQ(CLIIntegrationService::defaultCommandPath(app, link), link);
    // The app folder does not exist here, but the link made above does, and its path is the
    // answer.
    EXPECT_EQ(CLIIntegrationService::defaultCommandPath(root.path() + "/no-app", link), link);
}

TEST(CLISnippets, PathsStayOneLiteralArgument)
{
    const QStringList paths = {
        "/home/ann/.local/bin/quorvane",
        QString::fromUtf8("/home/o\"brien \\ $HOME `id` 'q' \u00e9/.local/bin/quorvane"),
        "/tmp/a\tb/quorvane",
    };
    for (const QString& path : paths) {
        const QString json = CLIIntegrationService::mcpJSONSnippet(path);
        // Seven line breaks make eight lines with no final newline; a line break leaking in from a
        // path would raise the count.
        EXPECT_EQ(json.count('\n'), 7);
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
        const QJsonObject server = doc.object()["mcpServers"].toObject()["quorvane"].toObject();
        EXPECT_EQ(server["command"].toString(), path);
        EXPECT_EQ(server["args"].toArray(), QJsonArray{"mcp"});

        const QString command = CLIIntegrationService::claudeCommandSnippet(path);
        const QString prefix = "claude mcp add quorvane -- ";
        ASSERT_TRUE(command.startsWith(prefix) && command.endsWith(" mcp")) << command.toStdString();
        // Cuts off the prefix and the four characters of " mcp", leaving the quoted path alone.
        const QString word = command.mid(prefix.size(), command.size() - prefix.size() - 4);
        QProcess sh;
        // A real shell undoes the quoting. Since printf %s adds no newline, the output must equal
        // the path exactly; an unquoted space would split the word and vanish from the output.
        sh.start("/bin/sh", {"-c", "printf %s " + word});
        ASSERT_TRUE(sh.waitForFinished());
        EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), path) << command.toStdString();
    }
    EXPECT_EQ(CLIIntegrationService::mcpJSONSnippet("/x/quorvane"),
              "{\n  \"mcpServers\": {\n    \"quorvane\": {\n      \"command\": \"/x/quorvane\",\n      \"args\": "
              "[\"mcp\"]\n    }\n  }\n}");
    EXPECT_EQ(CLIIntegrationService::claudeCommandSnippet("/x/quorvane"), "claude mcp add quorvane -- '/x/quorvane' mcp");
}
