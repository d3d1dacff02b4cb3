#pragma once
// Makes `quorvane` reachable from a shell and builds the two texts a user
// pastes into an agent's configuration.
//
// The tool is the `quorvane` executable installed beside `quorvane-app` (or
// in ../libexec); the link is ~/.local/bin/quorvane. Installing refuses to
// touch anything at the link's place that is not a symbolic link; a link
// (dangling, or to another program) is replaced in one rename, so a failed
// installation leaves the old link as it was.
//
// The snippets quote the command path for where they are pasted: the JSON
// entry escapes it as a JSON string, the shell command single-quotes it, so
// a path holding '"', '\', '$' or '`' stays one literal argument.
//
// Stateless; GUI thread (short file operations).

#include <QString>

#include <exception>
#include <optional>

namespace qv {

class CLIIntegrationError : public std::exception {
public:
    enum class Kind { regularFileExistsAtDestination, bundledBinaryMissing };

    static CLIIntegrationError regularFileExistsAtDestination(const QString& path);
    static CLIIntegrationError bundledBinaryMissing();

    Kind kind() const { return kind_; }
    const QString& path() const { return path_; }
    QString errorDescription() const;
    const char* what() const noexcept override { return utf8_.constData(); }

    bool operator==(const CLIIntegrationError& other) const { return kind_ == other.kind_ && path_ == other.path_; }

private:
    CLIIntegrationError(Kind kind, QString path);
    Kind kind_;
    QString path_;
    QByteArray utf8_;
};

namespace CLIIntegrationService {

// ~/.local/bin/quorvane of the current $HOME.
QString defaultLinkPath();

// The tool installed with the app whose executable lives in appDirectory:
// "<dir>/quorvane", else "<dir>/../libexec/quorvane", when executable.
std::optional<QString> bundledCLIPath(const QString& appDirectory);

// Creates or replaces the link; returns its path. Throws
// CLIIntegrationError or FileError; nothing changes on a refusal.
QString installSymlink(const std::optional<QString>& bundledCLI, const QString& linkPath);

// Whether the link is in place: with an expected target, whether the link
// leads there (dot segments and relative forms resolved); without, whether
// it leads to an executable file.
bool isInstalled(const QString& linkPath, const std::optional<QString>& expectedTarget);

// The link's path when it leads to this app's tool or when there is no
// tool; else the tool's own path.
QString defaultCommandPath(const QString& appDirectory, const QString& linkPath);

QString mcpJSONSnippet(const QString& commandPath);
QString claudeCommandSnippet(const QString& commandPath);

// The text as a JSON string literal body.
QString jsonEscaped(const QString& text);

} // namespace CLIIntegrationService

} // namespace qv
