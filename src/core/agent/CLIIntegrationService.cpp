/*
 * Puts a symbolic link to the bundled command-line tool where a shell can find it, tells whether
 * such a link is in place, and formats a command path for two kinds of agent configuration.
 * bundledCLIPath() finds the tool, installSymlink() takes that result and makes the link, and
 * isInstalled() reads the link back. defaultCommandPath() joins the first and the last to choose a
 * path fit for the snippet builders, which do the quoting. Nothing is remembered between calls, so
 * an answer holds only for the file system as it was at that moment.
 */
#include "core/agent/CLIIntegrationService.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/foundation/FileError.hpp"
#include "core/foundation/ShellWord.hpp"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

// kind_ and path_ are declared before utf8_ in the class, and must stay so, because
// errorDescription() reads both while utf8_ is being built. what() hands out a pointer into utf8_,
// valid only as long as this error lives.
CLIIntegrationError::CLIIntegrationError(Kind kind, QString path)
    : kind_(kind), path_(std::move(path)), utf8_(errorDescription().toUtf8())
{
}

CLIIntegrationError CLIIntegrationError::regularFileExistsAtDestination(const QString& path)
{
    return {Kind::regularFileExistsAtDestination, path};
}

CLIIntegrationError CLIIntegrationError::bundledBinaryMissing()
{
    return {Kind::bundledBinaryMissing, {}};
}

QString CLIIntegrationError::errorDescription() const
{
    switch (kind_) {
    case Kind::regularFileExistsAtDestination:
        return "A non-symlink file already exists at " + FileNameCodec::displayable(path_) +
               ". Remove or rename it first.";
    case Kind::bundledBinaryMissing:
        return QStringLiteral("The quorvane command-line tool was not found beside the Quorvane app.");
    }
    return {};
}

namespace CLIIntegrationService {

namespace {
QByteArray native(const QString& path)
{
    return FileNameCodec::encode(path);
}

bool isExecutableFile(const QString& path)
{
    // stat() follows links, so a link to a program passes. A folder can carry the execute bit too,
    // which is why the file type is tested before access().
    struct stat st {};
    return ::stat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode)
           && ::access(native(path).constData(), X_OK) == 0;
}
} // namespace

QString defaultLinkPath()
{
    return QDir::homePath() + "/.local/bin/quorvane";
}

std::optional<QString> bundledCLIPath(const QString& appDirectory)
{
    // The place beside the app wins when both hold a tool. cleanPath() folds the second form:
    // "/opt/q/bin/../libexec/quorvane" comes back as "/opt/q/libexec/quorvane".
    for (const QString& candidate : {appDirectory + "/quorvane", appDirectory + "/../libexec/quorvane"}) {
        if (isExecutableFile(candidate)) {
            return QDir::cleanPath(candidate);
        }
    }
    return std::nullopt;
}

QString installSymlink(const std::optional<QString>& bundledCLI, const QString& linkPath)
{
    if (!bundledCLI || !isExecutableFile(*bundledCLI)) {
        throw CLIIntegrationError::bundledBinaryMissing();
    }
    const QString folder = QFileInfo(linkPath).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw FileError(FileError::Code::fileWriteUnknown, folder, errno);
    }
    struct stat followed {};
    struct stat itself {};
    // stat() looks through a link, lstat() at the link itself. A dangling link gives exists false
    // and isLink true, a link to a program gives true for both, and a free place gives false for
    // both; all three go on. A plain file or folder gives exists without isLink and is refused.
    const bool exists = ::stat(native(linkPath).constData(), &followed) == 0;
    const bool isLink = ::lstat(native(linkPath).constData(), &itself) == 0 && S_ISLNK(itself.st_mode);
    if (exists && !isLink) {
        throw CLIIntegrationError::regularFileExistsAtDestination(linkPath);
    }
    // A new link beside the old one, renamed over it: either link is whole.
    const QString target = QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(*bundledCLI));
    // The temporary link sits in the destination's own folder because rename() cannot cross file
    // systems, and the UUID keeps two installations from choosing the same name.
    const QString temp = folder + "/.quorvane-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".link";
    if (::symlink(native(target).constData(), native(temp).constData()) != 0) {
        throw FileError(FileError::Code::fileWriteUnknown, linkPath, errno);
    }
    // Something that appeared meanwhile and is not a link is still not replaced.
    if (::lstat(native(linkPath).constData(), &itself) == 0 && !S_ISLNK(itself.st_mode)) {
        ::unlink(native(temp).constData());
        throw CLIIntegrationError::regularFileExistsAtDestination(linkPath);
    }
    if (::rename(native(temp).constData(), native(linkPath).constData()) != 0) {
        // unlink() may change errno, so the cause of the failed rename is kept first.
        const int error = errno;
        ::unlink(native(temp).constData());
        throw FileError(FileError::Code::fileWriteUnknown, linkPath, error);
    }
    return linkPath;
}

bool isInstalled(const QString& linkPath, const std::optional<QString>& expectedTarget)
{
    char buffer[4096];
    // readlink() adds no closing zero byte, so n is the only record of the length. A result that
    // fills the buffer may have been cut short and counts as not installed.
    const ssize_t n = ::readlink(native(linkPath).constData(), buffer, sizeof buffer);
    if (n <= 0 || size_t(n) >= sizeof buffer) {
        return false;
    }
    // A relative target is relative to the link's own folder, as the
    // kernel resolves it; the working folder has nothing to do with it.
    const QString destination = QDir::cleanPath(
        QFileInfo(linkPath).absoluteDir().absoluteFilePath(FileNameCodec::decode(QByteArray(buffer, n))));
    if (!expectedTarget) {
        return isExecutableFile(destination);
    }
    return destination == QDir::cleanPath(*expectedTarget);
}

QString defaultCommandPath(const QString& appDirectory, const QString& linkPath)
{
    const std::optional<QString> tool = bundledCLIPath(appDirectory);
    if (!tool || isInstalled(linkPath, tool)) {
        return linkPath;
    }
    return *tool;
}

QString jsonEscaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20) {
                out += QString::asprintf("\\u%04x", c.unicode());
            } else {
                out += c;
            }
        }
    }
    return out;
}

QString mcpJSONSnippet(const QString& commandPath)
{
    return QStringList{
        "{",
        "  \"mcpServers\": {",
        "    \"quorvane\": {",
        "      \"command\": \"" + jsonEscaped(commandPath) + "\",",
        "      \"args\": [\"mcp\"]",
        "    }",
        "  }",
        "}",
    }
        .join('\n');
}

QString claudeCommandSnippet(const QString& commandPath)
{
    return "claude mcp add quorvane -- " + shellQuoted(commandPath) + " mcp";
}

} // namespace CLIIntegrationService

} // namespace qv
