#include "core/comparison/SnapshotStore.hpp"

namespace qv {

SnapshotStore::SnapshotStore(const QString& directory, QObject* parent) : QObject(parent), directory_(directory) {}

SnapshotStore::~SnapshotStore() = default;

void SnapshotStore::setSaving(bool saving)
{
    emit changed();
    isSaving_ = saving;
    emit isSavingChanged();
}

void SnapshotStore::setLastError(std::optional<QString> message)
{
    emit changed();
    lastError_ = std::move(message);
    emit lastErrorChanged();
}

void SnapshotStore::setLastNotice(std::optional<QString> message)
{
    emit changed();
    lastNotice_ = std::move(message);
    emit lastNoticeChanged();
}

} // namespace qv
