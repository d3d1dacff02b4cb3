#pragma once
// Data in the user's Library folder left by applications that are no longer
// installed: reverse-DNS named entries (com.example.tool) that no installed
// application claims, at least minSize bytes and untouched for minAgeDays,
// grouped by their first three name components. System and shared-tool data
// is never reported there; a Flatpak's or snap's data folder (~/.var/app/<id>,
// ~/snap/<name>) of an id nothing installed has is, whatever the id.
//
// Stateless and read-only; blocking: run it off the GUI thread. Unreadable
// folders are skipped without a message.

#include "core/apps/InstalledApp.hpp"
#include "core/apps/OrphanGroup.hpp"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace qv::OrphanFinder {

// An entry's modification date; none when it cannot be read.
using DateReader = std::function<std::optional<QDateTime>(const QString& path)>;
// The entry's own modification time (links not followed).
std::optional<QDateTime> modificationDate(const QString& path);

// Largest group first (items largest first); empty once the token stops.
// `now` is the moment the age limit counts back from; an entry whose date
// cannot be read is kept. `dates` replaces modificationDate (tests).
std::vector<OrphanGroup> scan(const std::vector<InstalledApp>& installed, const QString& home, qint64 minSize,
                              int minAgeDays, const QDateTime& now = QDateTime::currentDateTimeUtc(),
                              std::stop_token stop = {}, const DateReader& dates = {});

// The first three components of a reverse-DNS name (shorter names unchanged).
QString bundleRoot(const QString& name);
// A readable title for a bundle root: its last piece that is a name, case
// kept, first letter upper-cased ("net.example.Pizarra" gives "Pizarra").
QString prettyName(const QString& root);

} // namespace qv::OrphanFinder
