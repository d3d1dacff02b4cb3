/*
 * Opens one path, reads its extent map through the descriptor and turns it into evidence. inspect
 * brackets the reading with two fstat calls on that same descriptor, so a rename of the path in
 * between cannot mix two files. readExtents serves when the caller passes no reader, and
 * FileEvidence::summarize does the sums.
 */
#include "core/evidence/FileEvidenceProbe.hpp"
#include "core/foundation/QuietOpen.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include <QFile>

#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace qv::FileEvidenceProbe {

namespace {

// Size and both times are compared along with the identity, because a rewrite in place keeps the
// device and inode and may keep the size.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Closes the file on every return from inspect; a failed open leaves a negative fd, which is
// skipped.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

} // namespace

std::optional<std::vector<FileExtent>> readExtents(int fd)
{
    // Read in batches; no FIEMAP_FLAG_SYNC, so the probe never forces a
    // write-back (extents not yet placed come back flagged instead).
    constexpr quint32 batch = 256;
    // The extent array follows the fiemap header directly, so one block holds the header and room
    // for 256 entries.
    const size_t bytes = sizeof(struct fiemap) + batch * sizeof(struct fiemap_extent);
    std::unique_ptr<char[]> buffer(new char[bytes]);
    std::vector<FileExtent> extents;
    quint64 start = 0;
    // The cap bounds the loop at 100,000 × 256 = 25.6 million extents. Reaching it gives nothing,
    // since a partial list would yield sums that are too small.
    for (int round = 0; round < 100'000; ++round) {
        // Clears the previous round's output and leaves the reserved fields zero.
        std::fill(buffer.get(), buffer.get() + bytes, 0);
        auto* map = reinterpret_cast<struct fiemap*>(buffer.get());
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = 0;
        map->fm_extent_count = batch;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
            return std::nullopt;
        }
        // Nothing is mapped from start onwards, so the list is complete. A file without extents
        // ends here with an empty list, not a failure.
        if (map->fm_mapped_extents == 0) {
            return extents;
        }
        bool last = false;
        for (quint32 i = 0; i < map->fm_mapped_extents; ++i) {
            const struct fiemap_extent& e = map->fm_extents[i];
            extents.push_back({e.fe_logical, e.fe_physical, e.fe_length, e.fe_flags});
            last = last || (e.fe_flags & FIEMAP_EXTENT_LAST);
            // The next batch begins where this extent ends: logical 8192 with length 4096
            // continues at 12288.
            start = e.fe_logical + e.fe_length;
        }
        if (last || map->fm_mapped_extents < batch) {
            return extents;
        }
    }
    return std::nullopt;
}

std::optional<FileEvidence> inspect(const QString& path, const ExtentReader& reader)
{
    // A relative path would depend on the working directory of the process.
    if (!path.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    Descriptor file;
    // O_NONBLOCK: a FIFO swapped in opens at once instead of waiting for a writer.
    file.fd = QuietOpen::open(FileNameCodec::encode(path).constData(),
                              O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file.fd < 0) {
        return std::nullopt;
    }
    struct stat before {};
    if (::fstat(file.fd, &before) != 0 || !S_ISREG(before.st_mode)) {
        return std::nullopt;
    }
    const std::optional<std::vector<FileExtent>> extents = reader ? reader(file.fd) : readExtents(file.fd);
    struct stat after {};
    // The second fstat must follow the reading, or a change during it would go unnoticed.
    if (!extents || ::fstat(file.fd, &after) != 0 || !sameFile(before, after)) {
        return std::nullopt;
    }
    const FileEvidence::Extents sums = FileEvidence::summarize(*extents);
    FileEvidence evidence;
    evidence.device = qint64(before.st_dev);
    evidence.fileID = quint64(before.st_ino);
    evidence.privateBytes = sums.privateBytes;
    evidence.sharedBytes = sums.sharedBytes;
    return evidence;
}

} // namespace qv::FileEvidenceProbe
