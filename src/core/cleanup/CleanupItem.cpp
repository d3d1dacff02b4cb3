/*
 * Builds cleanup items and converts their enums to and from stored text. make() reads the
 * identities at the moment of staging, and a failed read leaves the field absent instead of
 * failing the call. Later checks compare against these values, so an item should be made when it
 * is picked. The hashes cover the fields that equality compares.
 */
#include "core/cleanup/CleanupItem.hpp"

#include <QHashFunctions>

namespace qv {

QString rawValue(CleanupConsequence consequence)
{
    switch (consequence) {
    case CleanupConsequence::rebuildableCache: return QStringLiteral("rebuildableCache");
    case CleanupConsequence::uniqueArtifact: return QStringLiteral("uniqueArtifact");
    case CleanupConsequence::toolManaged: return QStringLiteral("toolManaged");
    }
    // Reached only by a value outside the enum, for instance from a cast.
    return {};
}

std::optional<CleanupConsequence> cleanupConsequenceFromRawValue(const QString& raw)
{
    // Searches through rawValue(), so each text is spelled in one place. A new case must join this
    // list too, or its stored text reads back as nothing.
    for (CleanupConsequence c : {CleanupConsequence::rebuildableCache, CleanupConsequence::uniqueArtifact,
                                 CleanupConsequence::toolManaged}) {
        if (rawValue(c) == raw) {
            return c;
        }
    }
    return std::nullopt;
}

size_t qHash(CleanupConsequence consequence, size_t seed) noexcept
{
    return qHash(rawValue(consequence), seed);
}

QString CleanupItem::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::file: return QStringLiteral("file");
    case Kind::folder: return QStringLiteral("folder");
    case Kind::application: return QStringLiteral("application");
    case Kind::leftover: return QStringLiteral("leftover");
    case Kind::duplicate: return QStringLiteral("duplicate");
    case Kind::quickWin: return QStringLiteral("quickWin");
    }
    return {};
}

std::optional<CleanupItem::Kind> CleanupItem::kindFromRawValue(const QString& raw)
{
    // As above, a new kind belongs in this list as well; the comparison is exact, so "File" names
    // no kind.
    for (Kind k : {Kind::file, Kind::folder, Kind::application, Kind::leftover, Kind::duplicate, Kind::quickWin}) {
        if (rawValue(k) == raw) {
            return k;
        }
    }
    return std::nullopt;
}

std::optional<FileIdentity> readIdentityIfPossible(const QString& path)
{
    try {
        return FileIdentity::read(path);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QString> CleanupItem::fileKey() const
{
    if (!identity) {
        return std::nullopt;
    }
    // Device 2049 and inode 77 give "2049:77". The colon keeps pairs such as 1, 23 and 12, 3
    // apart.
    return QString::number(identity->device) + u':' + QString::number(identity->inode);
}

CleanupItem CleanupItem::make(const QString& path, const QString& name, qint64 allocatedSize, Kind kind,
                              const QString& reason, const std::optional<QString>& projectRoot,
                              const std::optional<QString>& retainedCopy, QUuid id)
{
    CleanupItem item;
    item.id = id.isNull() ? QUuid::createUuid() : id;
    item.path = path;
    item.name = name;
    item.allocatedSize = allocatedSize;
    item.kind = kind;
    item.reason = reason;
    item.identity = readIdentityIfPossible(path);
    item.projectRoot = projectRoot;
    item.retainedCopy = retainedCopy;
    if (retainedCopy) {
        // Stays absent when the copy cannot be read; CleanupExecutor then refuses to move the
        // item.
        item.retainedIdentity = readIdentityIfPossible(*retainedCopy);
    }
    return item;
}

namespace {
size_t hashOptional(const std::optional<FileIdentity>& v, size_t seed)
{
    // An absent value passes the seed on unchanged, while a present one is hashed with a shifted
    // seed.
    return v ? qHash(*v, seed + 1) : seed;
}
size_t hashOptional(const std::optional<QString>& v, size_t seed)
{
    return v ? qHash(*v, seed + 1) : seed;
}
} // namespace

size_t qHash(const CleanupItem& item, size_t seed) noexcept
{
    size_t h = qHashMulti(seed, item.id, item.path, item.name, item.allocatedSize, CleanupItem::rawValue(item.kind),
                          item.reason);
    // Each result seeds the next call, so the order of the fields is part of the hash.
    h = hashOptional(item.identity, h);
    h = hashOptional(item.projectRoot, h);
    h = hashOptional(item.retainedCopy, h);
    return hashOptional(item.retainedIdentity, h);
}

} // namespace qv
