/*
 * Builds one cleanup item per path of an opportunity, sized from the scan where it has a figure
 * and by lstat otherwise, and hands that work to the queue as a closure.
 */
#include "core/opportunities/QuickWinStaging.hpp"

#include "core/cleanup/CleanupQueue.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include <QFileInfo>

#include <sys/stat.h>

#include <optional>

namespace qv {
namespace {

std::optional<qint64> scanMeasuredSize(const QuickWin& opportunity, const QString& path)
{
    for (const QuickWinItem& item : opportunity.items) {
        if (item.path == path) {
            return item.allocatedSize;
        }
    }
    return std::nullopt;
}

qint64 ownBlocksSize(const QString& path)
{
    struct stat info {};
    if (::lstat(FileNameCodec::encode(path).constData(), &info) != 0 || S_ISDIR(info.st_mode)) {
        return 0;
    }
    // On Linux st_blocks counts 512-byte units whatever the file system's block size, so 8 blocks
    // make 4096 bytes.
    return qint64(info.st_blocks) * 512;
}

} // namespace

std::vector<CleanupItem> QuickWinStaging::items(const QuickWin& opportunity)
{
    const QString reason = opportunity.detail + QLatin1Char(' ') + opportunity.evidence + QLatin1Char(' ') +
                           opportunity.rebuildCost;
    std::vector<CleanupItem> result;
    result.reserve(size_t(opportunity.paths.size()));
    for (const QString& path : opportunity.paths) {
        const std::optional<qint64> measured = scanMeasuredSize(opportunity, path);
        // A measured size of 0 is kept; the disk is asked just when the scan has no entry for the
        // path.
        const qint64 size = measured ? *measured : ownBlocksSize(path);
        // The root path "/" has an empty file name, so the whole path then serves as the name.
        const QString name = QFileInfo(path).fileName();
        result.push_back(
            CleanupItem::make(path, name.isEmpty() ? path : name, size, CleanupItem::Kind::quickWin, reason));
    }
    return result;
}

void QuickWinStaging::stage(const QuickWin& opportunity, CleanupQueue& queue, std::function<void(int)> done)
{
    // The closure owns a copy of the opportunity, because it may run after the caller's object is
    // gone.
    queue.stageAll([opportunity] { return items(opportunity); }, std::move(done));
}

} // namespace qv
