/*
 * Holds the cleanup sessions in memory, backed by JSON files named after their ids. load()
 * rebuilds the list from disk and settles interrupted sessions without writing them back; save()
 * writes the file first, then updates the list and prunes old records; deleteSession() drops a
 * session once its file is gone. Changes to the list go through setSessions(), which must run on
 * the object's own thread and tells listeners. Failures are reported through setLastError().
 */
#include "core/cleanup/CleanupSessionStore.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/platform/FileSafety.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace qv {

CleanupSessionStore::Writer CleanupSessionStore::atomicPrivateWrite()
{
    return [](const QByteArray& bytes, const QString& target, QString* error) {
        return FileSafety::writeFileAtomically(target, bytes, false, error);
    };
}

// Loading without receipts settles the open items of a running session as not attempted. A later
// load() with the journal's receipts reads the files afresh and so replaces that answer.
CleanupSessionStore::CleanupSessionStore(QString directory, Writer write, QObject* parent)
    : QObject(parent), directory_(std::move(directory)), write_(write ? std::move(write) : atomicPrivateWrite())
{
    load({});
}

QString CleanupSessionStore::target(const QUuid& id) const
{
    return QDir(directory_).filePath(uuidText(id) + ".json");
}

std::optional<CleanupSession> CleanupSessionStore::session(const QUuid& id) const
{
    for (const CleanupSession& s : sessions_) {
        if (s.id == id) {
            return s;
        }
    }
    return std::nullopt;
}

namespace {
// The stable sort keeps sessions with equal start times in their order; save() inserts at the
// front, so the one just saved comes first among equals.
void sortNewestFirst(std::vector<CleanupSession>& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const CleanupSession& a, const CleanupSession& b) { return a.started > b.started; });
}
} // namespace

void CleanupSessionStore::setSessions(std::vector<CleanupSession> sessions)
{
    Q_ASSERT(QThread::currentThread() == thread());
    sessions_ = std::move(sessions);
    emit sessionsChanged();
}

void CleanupSessionStore::setLastError(const QString& message)
{
    lastError_ = message;
    emit lastErrorChanged();
}

void CleanupSessionStore::load(const std::vector<CleanupReceipt>& receipts)
{
    const QDir dir(directory_);
    const QStringList names = dir.exists() ? dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)
                                           : QStringList();
    std::vector<CleanupSession> list;
    int unreadable = 0;
    for (const QString& name : names) {
        const QFileInfo info(name);
        // Exactly one dot is allowed: "<UUID>.tmp.json" has the right suffix but is passed over,
        // not counted as unreadable.
        if (info.suffix() != "json" || name.count('.') != 1) {
            continue;
        }
        if (uuidFromText(info.completeBaseName()).isNull()) {
            continue;
        }
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            ++unreadable;
            continue;
        }
        const QByteArray bytes = file.readAll();
        const QJsonDocument header = QJsonDocument::fromJson(bytes);
        const QJsonValue version = header.isObject() ? header.object().value("version") : QJsonValue();
        // Tested before fromJson so that a newer record is not counted as unreadable. Version 2 is
        // skipped; 1.5 yields 0 from toInteger, fails the comparison and goes on to be rejected by
        // fromJson.
        if (version.isDouble() && version.toInteger(0) == version.toDouble() && version.toInteger(0) > 1) {
            continue; // written by a newer version: left alone
        }
        const auto session = CleanupSession::fromJson(bytes);
        if (!session) {
            ++unreadable;
            continue;
        }
        list.push_back(session->reconciled(receipts));
    }
    sortNewestFirst(list);
    setSessions(std::move(list));
    if (unreadable > 0) {
        setLastError(CountFormat::counted(unreadable, QStringLiteral("cleanup session record"),
                                          QStringLiteral("cleanup session records"))
                     + " could not be read. Journal receipts are unaffected.");
    }
}

bool CleanupSessionStore::save(const CleanupSession& session)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const QByteArray bytes = session.toJson();
    QString error;
    const bool written = write_(bytes, target(session.id), &error);
    std::vector<CleanupSession> list = sessions_;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const CleanupSession& s) { return s.id == session.id; }),
               list.end());
    list.insert(list.begin(), session);
    // On failure the session is still listed, at the front, but nothing is pruned, so no older
    // file is deleted for a record that was not stored.
    if (!written) {
        setSessions(std::move(list));
        setLastError("This cleanup session's results could not be saved and will not appear after relaunch. The "
                     "cleanup journal still records each item. "
                     + (error.isEmpty() ? QStringLiteral("The file could not be written.") : error));
        return false;
    }
    sortNewestFirst(list);
    setSessions(std::move(list));
    pruneIfNeeded();
    return true;
}

void CleanupSessionStore::deleteSession(const QUuid& id)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const QByteArray path = FileNameCodec::encode(target(id));
    // A file that is already gone counts as deleted; otherwise a session whose save failed could
    // not be removed from the list. Any other error keeps the session listed.
    if (::unlink(path.constData()) != 0 && errno != ENOENT) {
        setLastError("The session record could not be deleted. " + QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    std::vector<CleanupSession> list = sessions_;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const CleanupSession& s) { return s.id == id; }),
               list.end());
    setSessions(std::move(list));
}

void CleanupSessionStore::pruneIfNeeded()
{
    if (sessions_.size() <= size_t(kKeptSessions)) {
        return;
    }
    // The ids are collected first because deleteSession replaces sessions_, which would shift the
    // indexes under the loop. The list must be sorted newest first, so that those past the limit
    // are the oldest.
    std::vector<QUuid> marked;
    for (size_t i = kKeptSessions; i < sessions_.size(); ++i) {
        const CleanupSession& s = sessions_[i];
        // Sessions with an unresolved item stay, however old, so the list may remain longer than
        // kKeptSessions: with two past the limit and one of them unresolved, one goes.
        const bool unresolved = std::any_of(s.items.begin(), s.items.end(), [&](const auto& item) {
            const auto r = s.outcome(item);
            return r && r->outcome == CleanupSession::Outcome::unresolved;
        });
        if (!unresolved) {
            marked.push_back(s.id);
        }
    }
    for (const QUuid& id : marked) {
        deleteSession(id);
    }
}

} // namespace qv
