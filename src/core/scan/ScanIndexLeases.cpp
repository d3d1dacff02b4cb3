#include "core/scan/ScanIndex.hpp"

#include "core/foundation/FileError.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include <QFileInfo>

#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

// The leases of this process: one entry per index file it uses.

namespace {

struct LeaseEntry {
    int count = 0;
    int fd = -1;       // one descriptor per file per process, closed with the last lease
    bool locked = false;
};

struct LeaseTable {
    std::mutex mutex;
    std::unordered_map<QString, LeaseEntry> entries;
};

LeaseTable& leaseTable()
{
    static LeaseTable table;
    return table;
}

} // namespace

ScanIndexLease::ScanIndexLease(const QString& indexPath) : path_(indexPath), key_(ScanIndex::leaseKey(indexPath))
{
    LeaseTable& table = leaseTable();
    std::lock_guard lock(table.mutex);
    table.entries[key_].count += 1;
}

ScanIndexLease::~ScanIndexLease()
{
    LeaseTable& table = leaseTable();
    std::lock_guard lock(table.mutex);
    auto it = table.entries.find(key_);
    if (it == table.entries.end()) {
        return;
    }
    if (it->second.count <= 1) {
        if (it->second.fd >= 0) {
            ::close(it->second.fd);
        }
        table.entries.erase(it);
    } else {
        it->second.count -= 1;
    }
}

void ScanIndexLease::attach()
{
    if (attached_) {
        return;
    }
    LeaseTable& table = leaseTable();
    std::lock_guard lock(table.mutex);
    LeaseEntry& entry = table.entries[key_];
    if (entry.fd < 0) {
        const int fd = ::open(FileNameCodec::encode(path_).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            throw FileError(FileError::Code::fileReadUnknown, path_, errno);
        }
        entry.fd = fd;
    } else {
        // The descriptor another lease holds outlives the file's name: the
        // path must still name that file, or this lease holds nothing of
        // what a reader would open by the path.
        struct stat held {};
        struct stat named {};
        if (::lstat(FileNameCodec::encode(path_).constData(), &named) != 0) {
            throw FileError(FileError::Code::fileReadUnknown, path_, errno);
        }
        if (::fstat(entry.fd, &held) != 0 || held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
            throw FileError(FileError::Code::fileReadUnknown, path_, ESTALE);
        }
    }
    if (!entry.locked) {
        // The descriptor stays open even when locking fails: closing it could
        // drop the POSIX locks SQLite holds on the same file in this process.
        if (::flock(entry.fd, LOCK_SH | LOCK_NB) != 0) {
            throw FileError(FileError::Code::fileLocking, path_, errno);
        }
        entry.locked = true;
    }
    attached_ = true;
}

void ScanIndexLease::flush(bool wait) const
{
    int fd = -1;
    {
        LeaseTable& table = leaseTable();
        std::lock_guard lock(table.mutex);
        const auto it = table.entries.find(key_);
        fd = attached_ && it != table.entries.end() ? it->second.fd : -1;
    }
    // Outside the table lock: a sync may take a while, and this lease keeps
    // the descriptor open.
    if (wait) {
        if (fd < 0 || ::fdatasync(fd) != 0) {
            throw FileError(FileError::Code::fileWriteUnknown, path_, fd < 0 ? EBADF : errno);
        }
    } else if (fd >= 0) {
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
}

ScanIndexRetentionToken::ScanIndexRetentionToken(const QString& indexPath) : lease_(indexPath)
{
    lease_.attach();
}

std::shared_ptr<ScanIndexRetentionToken> ScanIndexRetentionToken::make(const QString& indexPath)
{
    return std::make_shared<ScanIndexRetentionToken>(indexPath);
}

QString ScanIndex::leaseKey(const QString& indexPath)
{
    const QFileInfo info(indexPath);
    return resolvedOrClean(info.absolutePath()) + '/' + info.fileName();
}

bool ScanIndex::isLeased(const QString& indexPath)
{
    return leaseCount(leaseKey(indexPath)) > 0;
}

int ScanIndex::leaseCount(const QString& key)
{
    LeaseTable& table = leaseTable();
    std::lock_guard lock(table.mutex);
    auto it = table.entries.find(key);
    return it == table.entries.end() ? 0 : it->second.count;
}

ScanIndex::LeaseTableLock::LeaseTableLock() { leaseTable().mutex.lock(); }

ScanIndex::LeaseTableLock::~LeaseTableLock() { leaseTable().mutex.unlock(); }

bool ScanIndex::LeaseTableLock::isRegistered(const QString& key) const
{
    const LeaseTable& table = leaseTable();
    auto it = table.entries.find(key);
    return it != table.entries.end() && it->second.count > 0;
}

} // namespace qv
