/*
 * Works out where the user's standard folders are from the text of user-dirs.dirs. readFile()
 * fetches the text, resolved() matches its lines against kFolders and valuePath() interprets each
 * value; the public functions then pick from that result. A folder that is not named, or whose
 * value cannot be used, gets its default name below home, while one set to home itself counts as
 * turned off. Nothing is cached, so each lookup by folder reads the file again.
 */
#include "core/platform/XdgUserDirs.hpp"

#include "core/foundation/FileDescriptor.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include <array>
#include <string_view>
#include <cerrno>
#include <optional>

#include <fcntl.h>

namespace qv::XdgUserDirs {

namespace {

struct Folder {
    const char* key;
    const char* defaultName;
};

// The order matters: parse() returns folders in this order, and documents() and download() pick
// their entry by index.
constexpr std::array<Folder, 8> kFolders = {{
    {"XDG_DESKTOP_DIR", "Desktop"},
    {"XDG_DOWNLOAD_DIR", "Downloads"},
    {"XDG_TEMPLATES_DIR", "Templates"},
    {"XDG_PUBLICSHARE_DIR", "Public"},
    {"XDG_DOCUMENTS_DIR", "Documents"},
    {"XDG_MUSIC_DIR", "Music"},
    {"XDG_PICTURES_DIR", "Pictures"},
    {"XDG_VIDEOS_DIR", "Videos"},
}};

// The size the file may have; anything larger is not a user-dirs file.
constexpr qint64 kMaxFileBytes = 64 * 1024;

QString joined(const QString& home, const QByteArray& relative)
{
    QString base = home;
    // Trailing slashes go, except that a home of "/" keeps its only one: "/home/ann/" and "Music"
    // give "/home/ann/Music", "/" and "Music" give "/Music".
    while (base.size() > 1 && base.endsWith('/')) {
        base.chop(1);
    }
    return relative.isEmpty() ? base : base + (base.endsWith('/') ? "" : "/") + FileNameCodec::decode(relative);
}

// The folder a value names, or nothing when the value is not one of the two
// forms. *off is set for a value of home itself.
std::optional<QString> valuePath(QByteArray value, const QString& home, bool* off)
{
    value = value.trimmed();
    if (value.size() < 2 || !value.startsWith('"') || !value.endsWith('"')) {
        return std::nullopt;
    }
    QByteArray unquoted;
    for (qsizetype i = 1; i + 1 < value.size(); ++i) {
        char c = value[i];
        // The bound makes sure the escaped character lies before the closing quote. A bare quote
        // inside the value refuses the whole value.
        if (c == '\\' && i + 2 < value.size()) {
            c = value[++i];
        } else if (c == '"') {
            return std::nullopt;
        }
        unquoted.append(c);
    }
    if (unquoted == "$HOME" || unquoted == "$HOME/") {
        *off = true;
        // The result is the same as for a refused value; only *off tells resolved() not to fall
        // back to the default name.
        return std::nullopt;
    }
    if (unquoted.startsWith("$HOME/")) {
        // Skips the six characters of "$HOME/", so "$HOME/Music/" leaves "Music" once the loop has
        // run.
        QByteArray relative = unquoted.mid(6);
        while (relative.endsWith('/')) {
            relative.chop(1);
        }
        return joined(home, relative);
    }
    if (unquoted.startsWith('/')) {
        while (unquoted.size() > 1 && unquoted.endsWith('/')) {
            unquoted.chop(1);
        }
        return FileNameCodec::decode(unquoted);
    }
    return std::nullopt;
}

} // namespace

namespace {

// Each folder of kFolders in order; nothing for one turned off.
std::array<std::optional<QString>, kFolders.size()> resolved(const QByteArray& contents, const QString& home)
{
    std::array<std::optional<QString>, kFolders.size()> named;
    std::array<bool, kFolders.size()> off{};
    for (const QByteArray& rawLine : contents.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // Covers both a line without "=" (-1) and one with nothing before it (0).
        if (equals <= 0) {
            continue;
        }
        const QByteArray key = line.left(equals).trimmed();
        for (size_t i = 0; i < kFolders.size(); ++i) {
            if (key == kFolders[i].key) {
                bool turnedOff = false;
                const auto path = valuePath(line.mid(equals + 1), home, &turnedOff);
                // The last line that names a folder wins, as in a shell.
                named[i] = path;
                // Written for each matching line, so a later line can turn a folder back on as
                // well as off.
                off[i] = turnedOff;
            }
        }
    }
    std::array<std::optional<QString>, kFolders.size()> out;
    for (size_t i = 0; i < kFolders.size(); ++i) {
        if (!off[i]) {
            out[i] = named[i] ? *named[i] : joined(home, kFolders[i].defaultName);
        }
    }
    return out;
}

QByteArray readFile(const QString& home, const QString& configHome)
{
    const QString config = configHome.isEmpty() ? joined(home, ".config") : configHome;
    QByteArray contents;
    // If the file cannot be opened, the contents stay empty and resolved() yields the default for
    // each folder.
    const FileDescriptor fd(::open(FileNameCodec::encode(config + "/user-dirs.dirs").constData(), O_RDONLY | O_CLOEXEC));
    if (fd) {
        char buffer[4096];
        while (contents.size() < kMaxFileBytes) {
            const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            contents.append(buffer, n);
        }
    }
    // Short reads can carry the last append past the limit, so the excess is cut off.
    return contents.left(kMaxFileBytes);
}

} // namespace

QStringList parse(const QByteArray& contents, const QString& home)
{
    QStringList out;
    for (const std::optional<QString>& folder : resolved(contents, home)) {
        if (folder) {
            out.append(*folder);
        }
    }
    return out;
}

QStringList folders(const QString& home, const QString& configHome)
{
    return parse(readFile(home, configHome), home);
}

QString documents(const QString& home, const QString& configHome)
{
    constexpr size_t kDocuments = 4;
    // Ties the index to the table: reordering kFolders without changing the number stops the
    // build.
    static_assert(std::string_view(kFolders[kDocuments].key) == "XDG_DOCUMENTS_DIR");
    // A documents folder that is turned off yields home itself, whereas download() yields an empty
    // string in that case.
    return resolved(readFile(home, configHome), home)[kDocuments].value_or(joined(home, QByteArray()));
}

QString download(const QString& home, const QString& configHome)
{
    constexpr size_t kDownload = 1;
    static_assert(std::string_view(kFolders[kDownload].key) == "XDG_DOWNLOAD_DIR");
    return resolved(readFile(home, configHome), home)[kDownload].value_or(QString());
}

} // namespace qv::XdgUserDirs
