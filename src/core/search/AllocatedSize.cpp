#include "core/search/AllocatedSize.hpp"
#include "core/foundation/QuietOpen.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/foundation/Cancellation.hpp"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <utility>
#include <vector>

namespace qv {

namespace {

std::int64_t blocksOf(const struct stat& st)
{
    return std::int64_t(st.st_blocks) * 512;
}

} // namespace

std::optional<AllocatedSizeReading> readAllocatedSize(const QString& path, std::stop_token stop)
{
    const QByteArray native = FileNameCodec::encode(path);
    struct stat top {};
    if (native.isEmpty() || ::lstat(native.constData(), &top) != 0) {
        return std::nullopt;
    }
    AllocatedSizeReading reading;
    reading.bytes = blocksOf(top);
    if (!S_ISDIR(top.st_mode)) {
        return reading;
    }

    std::set<std::pair<dev_t, ino_t>> linked;
    // Paths, not descriptors, wait in the stack (with their owners): a wide
    // folder must not use up the process's descriptors.
    std::vector<std::pair<QByteArray, uid_t>> folders{{native, top.st_uid}};
    std::size_t visited = 0;
    while (!folders.empty()) {
        const auto [folder, owner] = std::move(folders.back());
        folders.pop_back();
        const int fd = QuietOpen::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, owner);
        DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!dir) {
            if (fd >= 0) {
                ::close(fd);
            }
            ++reading.unreadable;
            continue;
        }
        while (const dirent* entry = ::readdir(dir)) {
            if ((++visited & 1023) == 0 && stop.stop_requested()) {
                ::closedir(dir);
                throw CancellationError();
            }
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
                continue;
            }
            struct stat st {};
            if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                if (st.st_dev != top.st_dev) {
                    continue;
                }
                reading.bytes += blocksOf(st);
                folders.emplace_back(folder + '/' + QByteArray(name), st.st_uid);
                continue;
            }
            if (st.st_nlink > 1 && !linked.insert({st.st_dev, st.st_ino}).second) {
                continue;
            }
            reading.bytes += blocksOf(st);
        }
        ::closedir(dir);
    }
    return reading;
}

} // namespace qv
