/*
 * Decides which suggested items the user's stored choices hide. apply drops ended choices, narrows
 * the rest to the rule of each opportunity and tests its items one by one through matches, which
 * asks for an item's identity just when a choice depends on it. RecommendationItemIdentity::read
 * is the disk-backed source of such identities; apply takes the reader as a function and touches
 * no disk itself.
 */
#include "core/opportunities/RecommendationVisibility.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/platform/VolumeEnumerator.hpp"

#include <QDir>
#include <QFile>
#include <QList>

#include <sys/stat.h>

namespace qv {

std::optional<RecommendationItemIdentity> RecommendationItemIdentity::read(const QString& path)
{
    struct stat st {};
    if (::lstat(FileNameCodec::encode(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    RecommendationItemIdentity identity;
    identity.device = qint32(st.st_dev);
    identity.inode = quint64(st.st_ino);
    if (const auto mount = VolumeEnumerator::mountContaining(path, VolumeEnumerator::allMounts())) {
        // "uuid:<UUID>" or "fsid:<hex>"; a bare device number is no volume
        // identity, so the device stays the fallback then.
        const QString system = VolumeEnumerator::fileSystemIdentity(*mount);
        if (system.startsWith(QLatin1String("uuid:"))) {
            // A UUID is stored bare, while an fsid keeps its prefix, so the two kinds of identity
            // stay distinguishable in the one field.
            identity.volumeUUID = system.mid(5);
        } else if (system.startsWith(QLatin1String("fsid:"))) {
            identity.volumeUUID = system;
        }
    }
    return identity;
}

QString HiddenRecommendation::id() const
{
    return preference.id.toString(QUuid::WithoutBraces).toUpper() + "|" + item.path;
}

namespace RecommendationVisibility {

namespace {

// The outer optional of identity tells whether the item was looked up yet, the inner one whether
// the lookup succeeded. A failed lookup is therefore remembered too, and further choices for the
// same item do not repeat it.
bool matches(const RecommendationPreference& choice, const QuickWinItem& item,
             std::optional<std::optional<RecommendationItemIdentity>>& identity, const IdentityReader& read)
{
    const auto identityOf = [&]() -> const std::optional<RecommendationItemIdentity>& {
        if (!identity) {
            identity = read ? read(item.path) : std::nullopt;
        }
        return *identity;
    };
    if (choice.scope == RecommendationPreference::Scope::category) {
        if (!choice.volumeUUID) {
            return true;
        }
        const auto& found = identityOf();
        return found && found->volumeUUID && *found->volumeUUID == *choice.volumeUUID;
    }
    // The second comparison accepts a choice stored with a clean path for an item spelled
    // differently, such as "/a/b" for "/a//b".
    if (!choice.path || (*choice.path != item.path && *choice.path != QDir::cleanPath(item.path))) {
        return false;
    }
    // Without a recorded inode or volume the path alone decides, and no identity is read.
    if (!choice.inode && !choice.volumeUUID) {
        return true;
    }
    const auto& found = identityOf();
    if (!found) {
        return false;
    }
    // The volume UUID takes precedence, and the device number counts just when the choice has no
    // UUID, since device numbers can change between mounts.
    if (choice.volumeUUID) {
        if (!found->volumeUUID || *found->volumeUUID != *choice.volumeUUID) {
            return false;
        }
    } else if (choice.device && found->device != *choice.device) {
        return false;
    }
    return !choice.inode || found->inode == *choice.inode;
}

} // namespace

Split apply(const std::vector<QuickWin>& opportunities, const QList<RecommendationPreference>& preferences,
            const QDateTime& now, const IdentityReader& identity)
{
    QList<RecommendationPreference> active;
    for (const RecommendationPreference& choice : preferences) {
        if (!choice.until || *choice.until > now) {
            active.append(choice);
        }
    }
    Split split;
    if (active.isEmpty()) {
        split.visible = opportunities;
        return split;
    }
    for (const QuickWin& win : opportunities) {
        QList<RecommendationPreference> candidates;
        for (const RecommendationPreference& choice : active) {
            if (choice.ruleID == win.ruleID) {
                candidates.append(choice);
            }
        }
        std::vector<QuickWinItem> items = win.items;
        if (items.empty()) {
            for (const QString& path : win.paths) {
                items.push_back(QuickWinItem{path, path.section('/', -1), 0, 0, true, 0, std::nullopt});
            }
        }
        if (candidates.isEmpty() || items.empty()) {
            split.visible.push_back(win);
            continue;
        }
        std::vector<QuickWinItem> kept;
        for (const QuickWinItem& item : items) {
            std::optional<std::optional<RecommendationItemIdentity>> read;
            bool hidden = false;
            // The first match ends the search, so an item is listed as hidden once, under the
            // earliest matching choice in stored order.
            for (const RecommendationPreference& choice : candidates) {
                if (matches(choice, item, read, identity)) {
                    split.hidden.push_back(HiddenRecommendation{win.ruleID, win.title, item, choice});
                    hidden = true;
                    break;
                }
            }
            if (!hidden) {
                kept.push_back(item);
            }
        }
        if (kept.size() == items.size()) {
            split.visible.push_back(win);
        } else if (!kept.empty()) {
            split.visible.push_back(win.restricted(kept));
        }
    }
    return split;
}

} // namespace RecommendationVisibility

} // namespace qv
