#include "core/comparison/SnapshotComparison.hpp"

namespace qv::FolderChangeKinds {

QString rawValue(FolderChangeKind kind)
{
    switch (kind) {
    case FolderChangeKind::added: return QStringLiteral("Added");
    case FolderChangeKind::removed: return QStringLiteral("Removed");
    case FolderChangeKind::changed: return QStringLiteral("Changed");
    }
    return {};
}

std::optional<FolderChangeKind> fromRawValue(const QString& raw)
{
    for (FolderChangeKind kind : all) {
        if (rawValue(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace qv::FolderChangeKinds
