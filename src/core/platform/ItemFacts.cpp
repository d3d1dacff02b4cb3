/*
 * Describes an item from one lstat, and opens regular files for reading. read() hands back default
 * facts when the lstat fails, so exists is what tells a missing item from an empty file.
 * openRegular() does not build on those facts: it opens first and checks the descriptor
 * afterwards, so the file that was checked is the very file handed out.
 */
#include "core/platform/ItemFacts.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/QuietOpen.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::ItemFacts {

namespace {

QString kindOf(const struct stat& st)
{
    if (S_ISDIR(st.st_mode)) {
        return QStringLiteral("Folder");
    }
    if (S_ISLNK(st.st_mode)) {
        return QStringLiteral("Symbolic link");
    }
    if (S_ISFIFO(st.st_mode)) {
        return QStringLiteral("Pipe");
    }
    if (S_ISSOCK(st.st_mode)) {
        return QStringLiteral("Socket");
    }
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        return QStringLiteral("Device");
    }
    // A regular file ends here too, as does a type not tested above.
    return QString();
}

} // namespace

Facts read(const QString& path)
{
    Facts facts;
    struct stat st {};
    if (::lstat(FileNameCodec::encode(path).constData(), &st) != 0) {
        return facts;
    }
    facts.exists = true;
    facts.regular = S_ISREG(st.st_mode);
    facts.folder = S_ISDIR(st.st_mode);
    facts.kindText = kindOf(st);
    facts.size = qint64(st.st_size);
    facts.modified = QDateTime::fromSecsSinceEpoch(st.st_mtime);
    return facts;
}

std::unique_ptr<QFile> openRegular(const QString& path)
{
    const QByteArray native = FileNameCodec::encode(path);
    const int fd = QuietOpen::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    // Once this succeeds, QFile owns the descriptor and closes it.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

} // namespace qv::ItemFacts
