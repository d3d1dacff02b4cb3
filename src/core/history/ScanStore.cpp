#include "core/history/ScanStore.hpp"

#include <QDir>
#include <QMetaObject>

namespace qv {

ScanStore::ScanStore(const QString& directory, QObject* parent) : QObject(parent), directory_(directory) {}

ScanStore::~ScanStore() = default;

QString ScanStore::indexesDirectory() const { return QDir(directory_).filePath("Indexes"); }

void ScanStore::setLastError(std::optional<QString> message)
{
    emit changed();
    lastError_ = std::move(message);
    emit lastErrorChanged();
}

void ScanStore::persist(const ScanResult& result, std::function<void(std::optional<qint64>)> done)
{
    Q_UNUSED(result);
    // No history database yet: nothing is saved, so no row id comes back.
    QMetaObject::invokeMethod(
        this, [done = std::move(done)] { done(std::nullopt); }, Qt::QueuedConnection);
}

void ScanStore::removeUnusedIndexes(const std::optional<QString>& protecting, const QSet<QString>& releasing,
                                    std::function<void(std::optional<QString>)> done)
{
    Q_UNUSED(protecting);
    Q_UNUSED(releasing);
    QMetaObject::invokeMethod(
        this, [done = std::move(done)] { done(std::nullopt); }, Qt::QueuedConnection);
}

} // namespace qv
