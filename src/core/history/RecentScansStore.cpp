/*
 * Keeps the list of recently scanned folders, newest first, and saves it as one JSON array under a
 * single preferences key. The constructors load it once; record() and remove() each build a new
 * list, publish it through setItems() and then write it with persist(). setItems() itself saves
 * nothing.
 */
#include "core/history/RecentScansStore.hpp"

#include "core/foundation/ReferenceDate.hpp"
#include "core/foundation/RuntimePaths.hpp"
#include "core/foundation/UserDefaults.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qv {

RecentScansStore::RecentScansStore(QObject* parent) : QObject(parent)
{
    // Must come before the defaults are opened and read, so that carried-over preferences are
    // already in place.
    RuntimePaths::preferenceMigration();
    defaults_ = std::make_unique<UserDefaults>();
    load();
}

RecentScansStore::RecentScansStore(const QString& defaultsPath, QObject* parent)
    : QObject(parent), defaults_(std::make_unique<UserDefaults>(defaultsPath))
{
    load();
}

RecentScansStore::~RecentScansStore() = default;

void RecentScansStore::load()
{
    const QVariant stored = defaults_->value(kKey);
    if (!stored.isValid()) {
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toByteArray());
    if (!doc.isArray()) {
        return;
    }
    QList<RecentScan> loaded;
    for (const QJsonValue& value : doc.array()) {
        const QJsonObject object = value.toObject();
        const QJsonValue path = object.value("path");
        const QJsonValue name = object.value("name");
        const QJsonValue date = object.value("lastScanned");
        // Every entry must be complete, or the list reads as empty.
        if (!value.isObject() || !path.isString() || !name.isString() || !date.isDouble()) {
            return;
        }
        loaded.append({path.toString(), name.toString(), fromReferenceSeconds(date.toDouble())});
    }
    QList<RecentScan> kept;
    // Entries with these name prefixes are hidden from the list; they leave the stored text at the
    // next persist().
    for (const RecentScan& entry : loaded) {
        if (entry.name.startsWith("tessmoor-smoke") || entry.name.startsWith("tessmoor-empty")) {
            continue;
        }
        kept.append(entry);
    }
    items_ = kept;
}

void RecentScansStore::persist()
{
    QJsonArray array;
    for (const RecentScan& entry : items_) {
        QJsonObject object;
        object.insert("path", entry.path);
        object.insert("name", entry.name);
        object.insert("lastScanned", toReferenceSeconds(entry.lastScanned));
        array.append(object);
    }
    defaults_->setValue(kKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
    defaults_->sync();
}

void RecentScansStore::setItems(QList<RecentScan> items)
{
    // changed() is sent while items_ still holds the old list, itemsChanged() once the new one is
    // in place.
    emit changed();
    items_ = std::move(items);
    emit itemsChanged();
}

void RecentScansStore::record(const QString& path, const QString& name)
{
    // Paths compare exactly: names that differ only in Unicode normalisation
    // are two folders here.
    QList<RecentScan> next;
    next.append({path, name, QDateTime::currentDateTimeUtc()});
    for (const RecentScan& entry : items_) {
        // Dropping the older entry moves a rescanned folder to the front: with A, B, C stored,
        // recording B gives B, A, C.
        if (entry.path != path) {
            next.append(entry);
        }
    }
    // The oldest entries are at the end, so they go first.
    while (next.size() > kLimit) {
        next.removeLast();
    }
    setItems(std::move(next));
    persist();
}

void RecentScansStore::remove(const RecentScan& entry)
{
    QList<RecentScan> next;
    for (const RecentScan& existing : items_) {
        // Only the path decides, not name or date. A path that is not listed still sends both
        // signals and saves.
        if (existing.path != entry.path) {
            next.append(existing);
        }
    }
    setItems(std::move(next));
    persist();
}

} // namespace qv
