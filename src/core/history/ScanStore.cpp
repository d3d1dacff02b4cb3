#include "core/history/ScanStore.hpp"

#include <QDir>
#include <QMetaObject>

namespace qv {

ScanStore::ScanStore(const QString& directory, QObject* parent) : QObject(parent), directory_(directory)
{
    pool_.setMaxThreadCount(1);
    const QString indexes = indexesDirectory();
    const QSet<QString> keeping = savedIndexPaths();
    pool_.start([indexes, keeping] {
        try {
            ScanIndexCleanup::cleanIndexes(indexes, keeping,
                                           QDateTime::currentDateTimeUtc().addSecs(-kStartupCleanupAgeSeconds), {});
        } catch (...) {
            // A later pass tries again.
        }
    });
}

ScanStore::~ScanStore() { pool_.waitForDone(); }

QString ScanStore::indexesDirectory() const { return QDir(directory_).filePath("Indexes"); }

QSet<QString> ScanStore::savedIndexPaths() const
{
    // No history database yet: no saved scan refers to an index.
    return {};
}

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
                                    CleanupDone done)
{
    QSet<QString> keeping = savedIndexPaths();
    if (protecting) {
        keeping.insert(*protecting);
    }
    const QString indexes = indexesDirectory();
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-kUnusedIndexGraceSeconds);
    pool_.start([this, indexes, keeping, releasing, cutoff, done = std::move(done)] {
        std::optional<ScanIndexCleanup::CleanupResult> result;
        std::optional<QString> error;
        try {
            result = ScanIndexCleanup::cleanIndexes(indexes, keeping, cutoff, releasing);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("Unknown error");
        }
        QMetaObject::invokeMethod(
            this, [done, result, error] { done(result, error); }, Qt::QueuedConnection);
    });
}

} // namespace qv
