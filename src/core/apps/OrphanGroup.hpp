#pragma once
// Leftovers of an application that is no longer installed. Plain values.

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace qv {

// One leftover item; equality and hashing use all five fields.
struct OrphanLeftover {
    QUuid id;
    QString path;
    QString category;
    qint64 size = 0;
    std::optional<QDateTime> modified;

    bool operator==(const OrphanLeftover&) const = default;
};

size_t qHash(const OrphanLeftover& item, size_t seed = 0);

// Identity is `id`.
struct OrphanGroup {
    QUuid id;
    QString title;
    std::optional<QString> bundleID;
    std::vector<OrphanLeftover> items;

    // The latest modification date among the items; none when no item has one.
    std::optional<QDateTime> newestModified() const;
};

} // namespace qv
