#pragma once
// The cleanup session records of one Review Queue: one JSON file per record,
// "<ID>.json" (upper-case UUID) in its folder ("CleanupSessions" beside the
// journal), and the published list of every record it could read, newest
// `started` first.
//
//   CleanupSessionStore store(folder);   // loads once, with no receipts
//   store.load(journalReceipts);         // running records settled from them
//   store.save(session);                 // false (and lastError) on failure
//
// Loading skips names that are not "<uuid>.json" and records of a newer
// version; an unreadable record stays where it is and is counted in
// lastError. Saving writes through `write` (default: atomic, 0600, folder
// 0700) and keeps the 50 newest records plus older ones that still have an
// unresolved item. Nothing is written during a load.
//
// GUI thread only; the file work is small and synchronous.

#include "core/cleanup/CleanupSession.hpp"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace qv {

class CleanupSessionStore : public QObject {
    Q_OBJECT
public:
    // Writes bytes to the target file; false and an error text on failure.
    using Writer = std::function<bool(const QByteArray& bytes, const QString& target, QString* error)>;
    static Writer atomicPrivateWrite();

    static constexpr int kKeptSessions = 50;

    explicit CleanupSessionStore(QString directory, Writer write = atomicPrivateWrite(), QObject* parent = nullptr);

    const std::vector<CleanupSession>& sessions() const { return sessions_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    const QString& directory() const { return directory_; }

    // The record with this id, if listed.
    std::optional<CleanupSession> session(const QUuid& id) const;

    void load(const std::vector<CleanupReceipt>& receipts);
    bool save(const CleanupSession& session);
    // Removes the record's file and entry; a missing file is no error.
    void deleteSession(const QUuid& id);

signals:
    void sessionsChanged();
    void lastErrorChanged();

private:
    void pruneIfNeeded();
    void setSessions(std::vector<CleanupSession> sessions);
    void setLastError(const QString& message);
    QString target(const QUuid& id) const;

    std::vector<CleanupSession> sessions_;
    std::optional<QString> lastError_;
    QString directory_;
    Writer write_;
};

} // namespace qv
