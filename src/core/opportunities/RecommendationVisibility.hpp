#pragma once
// The user's choices to hide or snooze review suggestions, the identity of a
// measured item, and the split of the current opportunities into what stays
// visible and what those choices hide. The store of the choices is
// RecommendationVisibilityStore.

#include "core/opportunities/QuickWin.hpp"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

struct RecommendationPreference {
    enum class Scope { item, category };

    QUuid id;
    QString ruleID;
    Scope scope = Scope::item;
    std::optional<QString> path;
    std::optional<QString> volumeUUID;
    std::optional<quint64> inode;
    std::optional<qint32> device;
    std::optional<QDateTime> until;
    QDateTime created;
    QString label;

    bool operator==(const RecommendationPreference&) const = default;
};

// The identity of an item for item-scope choices: volume UUID, device, inode.
struct RecommendationItemIdentity {
    std::optional<QString> volumeUUID;
    qint32 device = 0;
    quint64 inode = 0;

    // From an lstat of the path (a final symbolic link is not followed) and
    // the identity of the file system holding it; absent when the lstat
    // fails. The volume UUID is absent when the file system has none. Blocks.
    static std::optional<RecommendationItemIdentity> read(const QString& path);
    bool operator==(const RecommendationItemIdentity&) const = default;
};

// One hidden or snoozed item with the choice that hides it.
struct HiddenRecommendation {
    QString ruleID;
    QString ruleTitle;
    QuickWinItem item;
    RecommendationPreference preference;

    // "<choice id in upper case>|<item path>".
    QString id() const;
};

namespace RecommendationVisibility {

using IdentityReader = std::function<std::optional<RecommendationItemIdentity>(const QString& path)>;

struct Split {
    std::vector<QuickWin> visible;
    std::vector<HiddenRecommendation> hidden;
};

// Splits the opportunities by the choices in force at `now` (choices in
// stored order, newest first). An item choice matches by path and, when it
// recorded one, by identity (volume or device, inode), so a replaced or moved
// item shows again; a category choice hides the whole rule, on one volume or
// everywhere. Partly hidden opportunities are narrowed to the rest. Pure
// apart from `identity`, which is called at most once per item. Any thread.
Split apply(const std::vector<QuickWin>& opportunities, const QList<RecommendationPreference>& preferences,
            const QDateTime& now, const IdentityReader& identity);

} // namespace RecommendationVisibility

} // namespace qv
