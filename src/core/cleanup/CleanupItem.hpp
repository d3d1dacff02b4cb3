#pragma once
// The unit the Review Queue stages, the Trash mover moves and the session
// records carry: one file, folder or other item picked for cleanup. A plain
// value; copy freely between threads.
//
//   CleanupItem item = CleanupItem::make(path, name, size, CleanupItem::Kind::file,
//                                        "Staged from Largest Items");
//   queue.stage(item);
//
// Equality and hashing use all ten fields (the kind by its raw value); lists
// identify an item by `id`.

#include "core/cleanup/FileIdentity.hpp"

#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// What removing the data of a review opportunity means. Raw values are
// stable: stores write them.
enum class CleanupConsequence { rebuildableCache, uniqueArtifact, toolManaged };

QString rawValue(CleanupConsequence consequence);
// Nothing for a text that names no case.
std::optional<CleanupConsequence> cleanupConsequenceFromRawValue(const QString& raw);
size_t qHash(CleanupConsequence consequence, size_t seed = 0) noexcept;

struct CleanupItem {
    // Raw values are the case names; stable: session records store them.
    enum class Kind { file, folder, application, leftover, duplicate, quickWin };

    QUuid id;
    QString path;                  // absolute path of the item to move to the Trash
    QString name;                 // display name
    qint64 allocatedSize = 0;     // 0 or less: not measured
    Kind kind = Kind::file;
    QString reason;               // why it was staged; stored in its receipts
    std::optional<FileIdentity> identity;        // when staged
    std::optional<QString> projectRoot;          // checkout holding a project cache
    std::optional<QString> retainedCopy;         // a duplicate's kept copy
    std::optional<FileIdentity> retainedIdentity; // the kept copy's identity when staged

    // The initialiser: a fresh id unless one is given, identities read now
    // (absent when the read fails). Never throws.
    static CleanupItem make(const QString& path, const QString& name, qint64 allocatedSize, Kind kind,
                            const QString& reason, const std::optional<QString>& projectRoot = std::nullopt,
                            const std::optional<QString>& retainedCopy = std::nullopt, QUuid id = QUuid());

    // The file the item's identity names, "device:inode": two names of one
    // file (hard links) give the same key. None without an identity.
    std::optional<QString> fileKey() const;

    static QString rawValue(Kind kind);
    // Nothing for a text that names no kind.
    static std::optional<Kind> kindFromRawValue(const QString& raw);

    bool operator==(const CleanupItem&) const = default;
};

size_t qHash(const CleanupItem& item, size_t seed = 0) noexcept;

// FileIdentity::read without throwing: absent when the item cannot be read.
std::optional<FileIdentity> readIdentityIfPossible(const QString& path);

} // namespace qv
