#pragma once
// A review opportunity found by the developer rule set, and its measured
// items. Plain values, copied between threads.

#include "core/cleanup/CleanupItem.hpp"
#include "core/opportunities/DeveloperCategory.hpp"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace qv {

// One measured path; identity is the path of `path`; equality and hashing use
// all seven fields.
struct QuickWinItem {
    QString path;
    QString name;
    qint64 allocatedSize = 0;
    qint64 logicalSize = 0;
    bool allocationIsEstimated = false;
    qint64 fileCount = 0;
    std::optional<QDateTime> modified;

    bool operator==(const QuickWinItem&) const = default;
};

size_t qHash(const QuickWinItem& item, size_t seed = 0);

// Identity is `id`; no equality of its own.
struct QuickWin {
    QUuid id;
    QString title;
    QString detail;
    // Allocated bytes of the items.
    qint64 size = 0;
    qint64 itemCount = 0;
    // The items' paths, in item order.
    QStringList paths;
    QString systemImage;
    QString evidence;
    QString rebuildCost;
    bool requiresToolManagedCleanup = false;
    CleanupConsequence consequence = CleanupConsequence::rebuildableCache;
    // Dotted rule identifier ("xcode.derivedData").
    QString ruleID;
    qint64 ruleVersion = 0;
    QString owner;
    DeveloperCategory category = DeveloperCategory::personal;
    std::vector<QuickWinItem> items;

    // The same opportunity narrowed to the given items (a subset of its own):
    // counts, paths and size follow them; tool-managed data stays tool-managed.
    QuickWin restricted(const std::vector<QuickWinItem>& to) const;
};

} // namespace qv
