/*
 * Keeps the list of items staged for the Trash and moves them one at a time, with a journal of
 * receipts and a session record for each run. Staging checks an item against the policy and
 * against the items already listed before adding it. trashAll() starts a chain of steps: baseline
 * samples, volume identities, one move per item, then result samples. Each step does its slow part
 * on a pool and hands back a closure that updates the queue and starts the next step. The chain's
 * state lives in run_, and while isRunning_ is set, staging, removing and clearing are turned
 * away.
 */
#include "core/cleanup/CleanupQueue.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/foundation/PoolTask.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/Saturating.hpp"

#include "core/cleanup/CleanupFailure.hpp"
#include "core/cleanup/CleanupPaths.hpp"
#include "core/cleanup/CleanupPolicy.hpp"
#include "core/cleanup/CleanupPolicyError.hpp"
#include "core/cleanup/ProjectCacheCheck.hpp"
#include "core/foundation/RuntimePaths.hpp"
#include "core/platform/FileSafety.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <limits>
#include <sys/stat.h>

namespace qv {

// MARK: CleanupError

CleanupError::CleanupError(QStringList names) : names_(std::move(names)), text_(errorDescription().toUtf8()) {}

CleanupError CleanupError::partial(QStringList names) { return CleanupError(std::move(names)); }

QString CleanupError::errorDescription() const
{
    // A name is drawn on one line, whatever it holds.
    QStringList shown;
    shown.reserve(names_.size());
    for (const QString& name : names_) {
        shown << FileNameCodec::displayable(name);
    }
    return "Could not move to Trash: " + shown.join(", ");
}

// MARK: Run state

struct CleanupQueue::Run {
    // A copy of the reviewed list. items_ shrinks as moves succeed, so index can only walk a list
    // that stays put.
    std::vector<CleanupItem> items;
    QStringList paths;
    CapacitySampler sampler;
    std::vector<VolumeSample> baselines;
    CleanupSession session;
    // The next item to handle. It is advanced before a move is dispatched, so afterMove() only has
    // to call nextItem().
    size_t index = 0;
    qint64 movedTotal = 0;
    QSet<QString> movedFiles; // fileKey of each item moved: a file's bytes count once
};

namespace {

// Both sides of a comparison go through this form; a raw path set against a resolved one could
// miss an overlap.
QString canonical(const QString& path) { return CleanupPaths::resolvedForm(path); }

// x followed by "/", except "/" itself.
bool startsBelow(const QString& path, const QString& base)
{
    // The added slash makes this a test of whole path components: "/h/ab" is not below "/h/a". A
    // doubled slash for the root would match no ordinary path.
    return path.startsWith(base == "/" ? QStringLiteral("/") : base + "/");
}

bool equalOrBelow(const QString& path, const QString& base) { return path == base || startsBelow(path, base); }

// Failed readings leave samples out; they never end a run.
std::vector<VolumeSample> readSafely(const CleanupQueue::CapacitySampler& sampler, const QStringList& paths)
{
    try {
        return sampler(paths);
    } catch (...) {
        return {};
    }
}

} // namespace

// MARK: Start-up

CleanupQueue::CleanupQueue(const std::optional<QString>& journalPath, QObject* parent)
    : CleanupQueue(journalPath, Dependencies{}, parent)
{
}

// Fills in whatever dependency the caller left empty, then starts up. startUp() has to come last,
// since it uses the clock, the session writer and the pruning pool set up here.
CleanupQueue::CleanupQueue(const std::optional<QString>& journalPath, Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies))
{
    journalPath_ = journalPath.value_or(QDir(RuntimePaths::persistedDataDirectory()).filePath("CleanupHistory"));
    if (!deps_.validatePolicy) {
        deps_.validatePolicy = CleanupPolicy::standardValidator();
    }
    if (!deps_.capacitySampler) {
        deps_.capacitySampler = [](const QStringList& paths) {
            return VolumeSample::read(paths, QDateTime::currentDateTimeUtc());
        };
    }
    if (!deps_.volumeUUIDs) {
        deps_.volumeUUIDs = [](const QStringList& paths) {
            QMap<QString, QString> ids;
            for (const QString& path : paths) {
                struct stat st {};
                // Looks at the item itself, so a link whose target is gone still counts as
                // present. A path that is missing gets no entry, and its reviewed item then
                // carries no volumeUUID.
                if (::lstat(FileNameCodec::encode(path).constData(), &st) != 0) {
                    continue;
                }
                const auto volume = VolumeSample::lookUpVolume(CleanupPaths::resolvedForm(path));
                if (volume && volume->uuid) {
                    ids.insert(path, *volume->uuid);
                }
            }
            return ids;
        };
    }
    if (!deps_.sessionClock) {
        deps_.sessionClock = [] { return QDateTime::currentDateTimeUtc(); };
    }
    if (!deps_.now) {
        deps_.now = [] { return QDateTime::currentDateTimeUtc(); };
    }
    capacitySampler_ = deps_.capacitySampler;
    sessionClock_ = deps_.sessionClock;
    // Shared, so that a move closure on the pool holds its own reference to the executor.
    executor_ = std::make_shared<const CleanupExecutor>(journalPath_, deps_.executor);
    // nextItem() dispatches a move only after the previous result was applied, so one thread is
    // enough and moves do not overlap.
    moverPool_.setMaxThreadCount(1);
    readingPool_.setMaxThreadCount(2);
    pruningPool_.setMaxThreadCount(1);
    // One at a time, so stagings land in the order they were asked for.
    stagingPool_.setMaxThreadCount(1);
    startUp();
}

// The order matters: request the stop so running work can notice it, drop the run so no later step
// continues it, then wait for the pools.
CleanupQueue::~CleanupQueue()
{
    // Stop after the current item; the record stays "running" on disk.
    stop_.request_stop();
    run_.reset();
    moverPool_.waitForDone();
    readingPool_.waitForDone();
    pruningPool_.waitForDone();
    // A staging closure calls projectCacheRefusal() on this object from a pool thread, so the
    // members must outlive it.
    stagingPool_.waitForDone();
}

// Rebuilds the state from disk: reads the receipts, settles attempts that never moved their item,
// publishes the newest receipts, loads the sessions and hands old files to the pruning pool. Files
// that cannot be opened or parsed are passed over and left in place.
void CleanupQueue::startUp()
{
    const QDir dir(journalPath_);
    const QStringList names = dir.exists() ? dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)
                                           : QStringList();
    struct Entry {
        QString file;
        CleanupReceipt receipt;
    };
    std::vector<Entry> entries;
    for (const QString& name : names) {
        const QFileInfo info(name);
        // Accepts only a UUID followed by ".json" with a single dot in the name. Other files in
        // the folder are neither read as receipts nor considered for pruning.
        if (info.suffix() != "json" || name.count('.') != 1 || uuidFromText(info.completeBaseName()).isNull()) {
            continue;
        }
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        auto receipt = CleanupReceipt::fromJson(file.readAll());
        if (!receipt) {
            continue;
        }
        // An attempt that never reached its move: the item is still exactly
        // where it was, so it did not move. Settle it instead of leaving it
        // "interrupted" forever.
        if (receipt->status == CleanupReceipt::kPending && receipt->identity) {
            try {
                if (FileIdentity::read(receipt->source) == *receipt->identity) {
                    // The record a move writes before its rename names an
                    // item the Trash never got.
                    deps_.executor.trash.removeRecordsOfUnmovedItem(receipt->source, receipt->date);
                    // Set only after the Trash records were dealt with. If that call throws a
                    // standard exception, the receipt stays pending and the next start tries
                    // again.
                    receipt->status = CleanupReceipt::kFailed;
                    receipt->message = QString(kNeverMovedText);
                    QString error;
                    FileSafety::writeFileAtomically(dir.filePath(name), receipt->toJson(), false, &error);
                }
            } catch (const std::exception&) {
                // Gone or changed: whether it moved stays unknown.
            }
        }
        entries.push_back({dir.filePath(name), *receipt});
    }
    // Newest first, which the next steps rely on: the front of the list is displayed and only the
    // tail may be pruned. Receipts with equal dates keep the order in which they were read.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.receipt.date > b.receipt.date; });

    std::vector<CleanupReceipt> all;
    all.reserve(entries.size());
    for (const Entry& e : entries) {
        all.push_back(e.receipt);
    }
    receipts_.assign(all.begin(), all.begin() + std::min<size_t>(all.size(), kDisplayedReceipts));

    // The sessions folder sits beside the journal: "/d/CleanupHistory" leads to
    // "/d/CleanupSessions".
    QString sessionsFolder = QFileInfo(journalPath_).dir().filePath("CleanupSessions");
    sessions_ = std::make_unique<CleanupSessionStore>(sessionsFolder, deps_.sessionWriter);
    // Gets the full set of receipts, not just the displayed ones, and runs before old files are
    // pruned.
    sessions_->load(all);

    QStringList pruning;
    const QDateTime now = deps_.now();
    // A file is pruned only if it lies beyond the displayed receipts, is older than
    // kPruneAgeSeconds and is not pending. A pending one stays however old it is, because whether
    // its item moved is still unknown.
    for (size_t i = kDisplayedReceipts; i < entries.size(); ++i) {
        const CleanupReceipt& r = entries[i].receipt;
        if (r.status != CleanupReceipt::kPending && r.date.secsTo(now) > kPruneAgeSeconds) {
            pruning << entries[i].file;
        }
    }
    if (!pruning.isEmpty()) {
        whenFinished(
            this, pruningPool_,
            [pruning] {
                for (const QString& file : pruning) {
                    QFile::remove(file);
                }
            },
            {});
    }
}

void CleanupQueue::waitForJournalPruning() { pruningPool_.waitForDone(); }

// MARK: Published fields

void CleanupQueue::setLastError(const std::optional<QString>& message)
{
    // Emits only on a real change, as the two setters below do, so repeating the same refusal does
    // not notify listeners again.
    if (lastError_ == message) {
        return;
    }
    lastError_ = message;
    emit lastErrorChanged();
}

void CleanupQueue::setShowReview(bool show)
{
    if (showReview_ == show) {
        return;
    }
    showReview_ = show;
    emit showReviewChanged();
}

void CleanupQueue::setRunning(bool running)
{
    if (isRunning_ == running) {
        return;
    }
    isRunning_ = running;
    emit isRunningChanged();
}

// MARK: Staging

const CleanupItem* CleanupQueue::coveringItem(const QString& path) const
{
    // Exactly as the disk names them: "Build" and "build" are two items.
    const QString p = canonical(path);
    // Answers with the first staged item that equals the path or holds it: with "/h/a" staged,
    // "/h/a/b" is covered, while "/h" is not.
    for (const CleanupItem& staged : items_) {
        if (equalOrBelow(p, canonical(staged.path))) {
            return &staged;
        }
    }
    return nullptr;
}

bool CleanupQueue::covers(const QString& path) const { return coveringItem(path) != nullptr; }

QString CleanupQueue::alreadyStagedText(const CleanupItem& item, const CleanupItem& covering)
{
    const QString name = FileNameCodec::displayable(item.name) + QStringLiteral(": ");
    if (canonical(item.path) == canonical(covering.path)) {
        return name + QStringLiteral("Already in the Review Queue.");
    }
    return name + QString::fromUtf8("Already in the Review Queue with the staged folder \u201c") +
           FileNameCodec::displayable(covering.name) + QString::fromUtf8("\u201d, which holds it.");
}

std::optional<QString> CleanupQueue::projectCacheRefusal(const CleanupItem& item, std::stop_token stop) const
{
    // Any exception becomes a refusal text, so a check that cannot finish refuses the item instead
    // of letting it pass. Only deps_ is read here, which lets stageAll() call this from a pool
    // thread while items_ is in use elsewhere.
    try {
        ProjectCacheCheck::check(item, stop, deps_.executor.projectCacheCheck);
    } catch (...) {
        return ProjectCacheCheck::refusalText(std::current_exception());
    }
    return std::nullopt;
}

// Runs the checks in order and adds the item only when each one passes. It leaves lastError alone,
// so that stage() and stageAll() can report in their own way. The cache check comes as a function
// because stage() runs it on the spot, while stageAll() looks up an answer it already has.
CleanupQueue::Staging CleanupQueue::tryStage(const CleanupItem& item,
                                             const std::function<std::optional<QString>()>& projectCacheCheck)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const auto refused = [&](const QString& description) {
        // The name on one line, whatever it holds.
        return Staging{Staging::refused, FileNameCodec::displayable(item.name) + ": " + description};
    };
    // A run works through the list that was reviewed, so nothing may join it until the run ends.
    if (isRunning_) {
        return refused(CleanupPolicyError::busy().errorDescription());
    }
    // Runs one check: the text of what it throws, or nothing when it passes.
    const auto refusalOf = [](auto&& check) -> std::optional<QString> {
        try {
            check();
        } catch (const CleanupPolicyError& e) {
            return e.errorDescription();
        } catch (const std::exception& e) {
            return CleanupFailure::description(e);
        }
        return std::nullopt;
    };
    if (const auto refusal = refusalOf([&] { deps_.validatePolicy(item.path); })) {
        return refused(*refusal);
    }
    // The identity is what later tells this item from another one that took its path, so an item
    // without one cannot be staged.
    if (!item.identity) {
        return refused(CleanupPolicyError::unavailable().errorDescription());
    }
    // An item offered for removal because another copy is kept also depends on that copy, which is
    // checked with the same policy.
    if (item.retainedCopy) {
        if (const auto refusal = refusalOf(
                [&] { CleanupExecutor::checkKeptCopy(*item.retainedCopy, deps_.validatePolicy); })) {
            return refused(*refusal);
        }
    }
    if (const auto refusal = projectCacheCheck()) {
        return refused(*refusal);
    }
    const QString p = canonical(item.path);
    const QString protectedText = CleanupPolicyError::protected_().errorDescription();
    // The copy that a staged item relies on must stay. If a staged item keeps "/h/a/x.iso", then
    // staging "/h/a/x.iso", "/h/a" or "/h" is refused.
    for (const CleanupItem& staged : items_) {
        if (staged.retainedCopy && equalOrBelow(canonical(*staged.retainedCopy), p)) {
            return refused(protectedText);
        }
    }
    // The same rule the other way round: the copy this item relies on must not be staged already,
    // nor lie inside a staged folder.
    if (item.retainedCopy) {
        const QString k = canonical(*item.retainedCopy);
        for (const CleanupItem& staged : items_) {
            if (equalOrBelow(k, canonical(staged.path))) {
                return refused(protectedText);
            }
        }
    }
    std::vector<QString> stagedPaths;
    stagedPaths.reserve(items_.size());
    for (const CleanupItem& staged : items_) {
        stagedPaths.push_back(canonical(staged.path));
    }
    // Must come before the loop below. An item staged twice equals its own entry, and that loop
    // would refuse it as an overlapping selection instead of calling it already staged.
    if (const CleanupItem* covering = coveringItem(item.path)) {
        return {Staging::covered, alreadyStagedText(item, *covering)};
    }
    // Equal paths were handled above, so this finds staged items inside the new one: with "/h/a/b"
    // staged, "/h/a" is refused.
    for (const QString& s : stagedPaths) {
        if (equalOrBelow(s, p)) {
            return refused(CleanupPolicyError::overlappingSelection().errorDescription());
        }
    }
    // From here on, no staged path equals or contains another, so a folder and its contents are
    // not both listed.
    items_.push_back(item);
    emit itemsChanged();
    return {Staging::staged, {}};
}

bool CleanupQueue::stage(const CleanupItem& item)
{
    // The cache check runs on the calling thread, and only if the policy and kept-copy checks
    // before it have passed.
    const Staging result = tryStage(item, [&] { return projectCacheRefusal(item, stop_.get_token()); });
    switch (result.outcome) {
    case Staging::staged: setLastError(std::nullopt); return true;
    case Staging::refused: setLastError(result.refusal); return false;
    case Staging::covered:
        // lastError keeps what it held; the person still hears why nothing was added.
        emit alreadyStaged(result.refusal);
        return false;
    }
    return false;
}

namespace {

CleanupItem scannedNodeItem(const DiskNode& node, const QString& reason)
{
    return CleanupItem::make(node.path, node.name, node.allocatedSize,
                             node.isDirectory ? CleanupItem::Kind::folder : CleanupItem::Kind::file, reason);
}

} // namespace

void CleanupQueue::stage(const DiskNode& node, const QString& reason)
{
    if (node.isSynthetic) {
        setLastError(CleanupPolicyError::synthetic().errorDescription());
        return;
    }
    if (node.isUnreadable) {
        // The scan could not read it: its size and contents are unknown.
        setLastError(FileNameCodec::displayable(node.name) + ": " + CleanupPolicyError::unreadable().errorDescription());
        return;
    }
    stage(scannedNodeItem(node, reason));
}

void CleanupQueue::stageNodes(const std::vector<DiskNodePtr>& nodes, const QString& reason,
                              std::function<void(int)> done)
{
    // Null and synthetic nodes are dropped without a message, unlike in stage() for a single node.
    // An unreadable node is not filtered here and goes on to the checks of tryStage().
    stageAll(
        [nodes, reason] {
            std::vector<CleanupItem> items;
            for (const DiskNodePtr& node : nodes) {
                if (node && !node->isSynthetic) {
                    items.push_back(scannedNodeItem(*node, reason));
                }
            }
            return items;
        },
        std::move(done));
}

bool CleanupQueue::contains(const QString& path) const
{
    // True only for an item that is listed itself; covers() also accepts what lies inside a staged
    // folder.
    const QString p = canonical(path);
    return std::any_of(items_.begin(), items_.end(), [&](const CleanupItem& i) { return canonical(i.path) == p; });
}

void CleanupQueue::remove(const CleanupItem& item)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (isRunning_) {
        return;
    }
    const auto before = items_.size();
    items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const CleanupItem& i) { return i.id == item.id; }),
                 items_.end());
    if (items_.size() != before) {
        emit itemsChanged();
    }
    // The reason shown beside the item goes with it, otherwise failures_ would keep an entry for
    // an id no longer listed.
    if (failures_.remove(item.id) > 0) {
        emit failuresChanged();
    }
}

void CleanupQueue::clear()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (isRunning_) {
        return;
    }
    // Invalidates stagings that are still being measured, which compare this number before they
    // add anything. It is raised even for an empty list, since such a staging may be under way.
    ++listGeneration_;
    if (!items_.empty()) {
        items_.clear();
        emit itemsChanged();
    }
    if (!failures_.isEmpty()) {
        failures_.clear();
        emit failuresChanged();
    }
}

qint64 CleanupQueue::totalBytes() const
{
    qint64 sum = 0;
    // Two names of one file (hard links) hold its blocks once.
    QSet<QString> files;
    for (const CleanupItem& i : items_) {
        // Two staged links to one file of 4096 bytes add 4096, not 8192. An item without a file
        // key cannot be matched and is counted by itself.
        if (const std::optional<QString> file = i.fileKey()) {
            if (files.contains(*file)) {
                continue;
            }
            files.insert(*file);
        }
        if (i.allocatedSize > 0) {
            sum = saturatingAdd(sum, i.allocatedSize);
        }
    }
    return sum;
}

// MARK: A run

void CleanupQueue::stageAll(std::function<std::vector<CleanupItem>()> measure, std::function<void(int)> done)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Taken on the queue's thread at the time of the request, so that a clear() happening before
    // the results arrive can be detected.
    const quint64 requestedIn = listGeneration_;
    dispatch(&stagingPool_, [this, requestedIn, measure = std::move(measure), done = std::move(done),
                             stop = stop_.get_token()]() -> std::function<void()> {
        auto items = std::make_shared<const std::vector<CleanupItem>>(measure());
        // Git answers here, off the queue's thread.
        auto cacheRefusals = std::make_shared<std::vector<std::optional<QString>>>();
        // Adds one entry per item, pass or refusal, so that index i below means the same item in
        // both lists.
        for (const CleanupItem& item : *items) {
            cacheRefusals->push_back(projectCacheRefusal(item, stop));
        }
        return [this, requestedIn, items, cacheRefusals, done] {
            // A list cleared while the items were measured stays cleared.
            if (requestedIn != listGeneration_) {
                // The callback still runs, with a count of 0, so a caller waiting for it hears
                // that the request ended.
                if (done) {
                    done(0);
                }
                return;
            }
            QStringList refusals;
            QStringList covered;
            int staged = 0;
            for (size_t i = 0; i < items->size(); ++i) {
                // Items are added one by one, so earlier ones count against later ones. "/h/a"
                // followed by "/h/a/b" stages the first and reports the second as covered; in
                // reverse order "/h/a" is refused as overlapping.
                const Staging result = tryStage((*items)[i], [&] { return (*cacheRefusals)[i]; });
                if (result.outcome == Staging::staged) {
                    ++staged;
                } else if (result.outcome == Staging::refused) {
                    refusals << result.refusal;
                } else {
                    covered << result.refusal;
                }
            }
            if (!covered.isEmpty()) {
                emit alreadyStaged(covered.join(QLatin1Char('\n')));
            }
            // Nothing staged and nothing refused leaves the message as it was.
            if (!refusals.isEmpty()) {
                setLastError(refusals.join(QLatin1Char('\n')));
            } else if (staged > 0) {
                setLastError(std::nullopt);
            }
            if (done) {
                done(staged);
            }
        };
    });
}

void CleanupQueue::dispatch(QThreadPool* pool, Work work)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Both halves run inside this call, so a whole run finishes before trashAll() returns, and
    // exceptions from the work reach the caller.
    if (deps_.synchronous) {
        work()();
        return;
    }
    whenFinished<std::function<void()>>(
        this, *pool,
        [work]() -> std::function<void()> {
            try {
                return work();
            } catch (...) {
                // Work closures catch their own errors; this only keeps the process alive.
                return [] {};
            }
        },
        [](std::function<void()> apply) {
            if (apply) {
                apply();
            }
        });
}

// Returns a text only if the run could not start. Once it has started, the outcome arrives through
// signals and runFinished.
std::optional<QString> CleanupQueue::trashAll(const std::vector<CleanupItem>& reviewedItems)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (isRunning_) {
        return CleanupPolicyError::busy().errorDescription();
    }
    // What moves must be exactly what the person reviewed. The vectors are compared item by item,
    // so an added, missing or reordered item also stops the run.
    if (reviewedItems != items_) {
        return CleanupPolicyError::changed().errorDescription();
    }

    run_ = std::make_unique<Run>();
    run_->items = reviewedItems;
    for (const CleanupItem& i : reviewedItems) {
        run_->paths << i.path;
    }
    run_->sampler = capacitySampler_;

    // Set before the first dispatch, which in synchronous mode carries the run to its end and
    // switches this off again.
    setRunning(true);
    cancelled_ = false;
    setLastError(std::nullopt);
    if (!failures_.isEmpty()) {
        failures_.clear();
        emit failuresChanged();
    }

    // The pool thread works on copies, because run_ belongs to the queue's thread and may be reset
    // in the meantime.
    const CapacitySampler sampler = run_->sampler;
    const QStringList paths = run_->paths;
    dispatch(&readingPool_, [this, sampler, paths]() -> std::function<void()> {
        auto samples = std::make_shared<std::vector<VolumeSample>>(readSafely(sampler, paths));
        return [this, samples] { afterBaselines(std::move(*samples)); };
    });
    return std::nullopt;
}

void CleanupQueue::afterBaselines(std::vector<VolumeSample> samples)
{
    if (!run_) {
        return;
    }
    run_->baselines = std::move(samples);
    const VolumeUUIDReader reader = deps_.volumeUUIDs;
    const QStringList paths = run_->paths;
    // Has to happen before the first move: afterwards an item is no longer at its path, and the
    // default reader leaves out paths that do not exist.
    dispatch(&readingPool_, [this, reader, paths]() -> std::function<void()> {
        auto ids = std::make_shared<QMap<QString, QString>>();
        try {
            *ids = reader(paths);
        } catch (...) {
            // Missing identities leave the items' volumeUUID absent.
        }
        return [this, ids] { afterVolumeIDs(std::move(*ids)); };
    });
}

void CleanupQueue::afterVolumeIDs(QMap<QString, QString> ids)
{
    if (!run_) {
        return;
    }
    CleanupSession& s = run_->session;
    s.version = 1;
    s.id = QUuid::createUuid();
    s.started = sessionClock_();
    s.state = CleanupSession::State::running;
    s.baselines = run_->baselines;
    for (const CleanupItem& item : run_->items) {
        CleanupSession::ReviewedItem reviewed;
        reviewed.id = item.id;
        reviewed.name = item.name;
        reviewed.path = item.path;
        reviewed.allocatedSize = std::max<qint64>(0, item.allocatedSize);
        reviewed.kind = CleanupItem::rawValue(item.kind);
        reviewed.file = item.fileKey();
        if (ids.contains(item.path)) {
            reviewed.volumeUUID = ids.value(item.path);
        }
        s.items.push_back(reviewed);
    }
    // Saved as running before anything moves, so if the process ends midway, a record of the
    // planned items and the baselines already exists.
    sessions_->save(s);
    nextItem();
}

void CleanupQueue::nextItem()
{
    if (!run_) {
        return;
    }
    // After a stop, this drains the remaining items so that each still gets a result. With five
    // items and a cancel during the second move, index is 2 and the third to fifth are recorded as
    // not attempted.
    while (run_->index < run_->items.size()) {
        if (!(cancelled_ || stop_.stop_requested())) {
            break;
        }
        const CleanupItem& item = run_->items[run_->index++];
        run_->session.results.push_back(
            {item.id, CleanupSession::Outcome::notAttempted, QString(kStoppedBefore), std::nullopt});
        // Set only when an item was actually held back. A cancel that arrives during the last move
        // leaves the session without a stop reason.
        if (!run_->session.stopReason) {
            run_->session.stopReason = QString(kUserStopReason);
        }
    }
    // Samples the same paths with the same sampler as the baselines, so that the two readings can
    // be compared.
    if (run_->index >= run_->items.size()) {
        const CapacitySampler sampler = run_->sampler;
        const QStringList paths = run_->paths;
        dispatch(&readingPool_, [this, sampler, paths]() -> std::function<void()> {
            auto samples = std::make_shared<std::vector<VolumeSample>>(readSafely(sampler, paths));
            return [this, samples] { afterResultSamples(std::move(*samples)); };
        });
        return;
    }
    const CleanupItem item = run_->items[run_->index++];
    const QUuid sessionID = run_->session.id;
    const std::shared_ptr<const CleanupExecutor> executor = executor_;
    const std::stop_token stop = stop_.get_token();
    const bool synchronous = deps_.synchronous;
    dispatch(&moverPool_, [this, item, sessionID, executor, stop, synchronous]() -> std::function<void()> {
        std::optional<CleanupReceipt> receipt;
        std::exception_ptr error;
        try {
            receipt = executor->move(item, sessionID, stop);
        } catch (const std::exception&) {
            error = std::current_exception();
        } catch (...) {
            if (synchronous) {
                throw; // the test seam's stand-in for the process ending
            }
            // On a pool thread any exception counts as the failure of this one item, and the run
            // goes on with the next.
            error = std::current_exception();
        }
        return [this, item, receipt, error] { afterMove(item, receipt, error); };
    });
}

// Records exactly one result for the item, whether it moved or failed, and then continues the run.
// A moved item leaves the list; a failed one stays there with its reason in failures_.
void CleanupQueue::afterMove(const CleanupItem& item, std::optional<CleanupReceipt> receipt, std::exception_ptr error)
{
    if (!run_) {
        return;
    }
    if (receipt) {
        // Goes to the front, keeping the newest-first order set up by startUp().
        receipts_.insert(receipts_.begin(), *receipt);
        emit receiptsChanged();
        const auto before = items_.size();
        items_.erase(
            std::remove_if(items_.begin(), items_.end(), [&](const CleanupItem& i) { return i.id == item.id; }),
            items_.end());
        if (items_.size() != before) {
            emit itemsChanged();
        }
        const std::optional<QString> file = item.fileKey();
        // Counts a file's bytes once, as totalBytes() does: after two links to one 4096-byte file
        // have moved, the total is 4096. The key is recorded after this test, or the first link
        // would not count either.
        if (item.allocatedSize > 0 && !(file && run_->movedFiles.contains(*file))) {
            run_->movedTotal = saturatingAdd(run_->movedTotal, item.allocatedSize);
        }
        if (file) {
            run_->movedFiles.insert(*file);
        }
        run_->session.results.push_back(
            {item.id,
             receipt->journalIncomplete.value_or(false) ? CleanupSession::Outcome::movedRecordIncomplete
                                                        : CleanupSession::Outcome::moved,
             receipt->message, receipt->destination});
        emit itemMoved(receipt->source, receipt->destination.value_or(QString()));
    } else {
        const QString message = CleanupFailure::message(error);
        failures_.insert(item.id, message);
        emit failuresChanged();
        run_->session.results.push_back({item.id, CleanupSession::Outcome::failed, message, std::nullopt});
    }
    nextItem();
}

void CleanupQueue::afterResultSamples(std::vector<VolumeSample> samples)
{
    if (!run_) {
        return;
    }
    // Takes the run out of run_ first. A slot reacting to setRunning(false) may start a new run,
    // while this function goes on reading the finished one through its own pointer.
    std::unique_ptr<Run> run = std::move(run_);
    run->session.resultSamples = std::move(samples);
    run->session.finished = sessionClock_();
    run->session.state = CleanupSession::State::completed;
    sessions_->save(run->session);
    lastSessionID_ = run->session.id;
    emit lastSessionIDChanged();

    // Holds failures of this run only: trashAll() empties it at the start, and remove() and
    // clear() do nothing during a run.
    if (!failures_.isEmpty()) {
        const qsizetype n = failures_.size();
        setLastError(CountFormat::counted(n, QStringLiteral("item was"), QStringLiteral("items were"))
                     + " not moved. Review the reason beside each item.");
        // Collected in list order, and before setRunning(false), after which a slot may change
        // items_ and failures_.
        QStringList names;
        for (const CleanupItem& i : items_) {
            if (failures_.contains(i.id)) {
                names << i.name;
            }
        }
        setRunning(false);
        const CleanupError error = CleanupError::partial(names);
        emit runFinished(run->movedTotal, error.errorDescription());
        return;
    }
    setRunning(false);
    // An empty text means that no move failed. A run stopped early without failures ends here too;
    // its held-back items show only in the session record and the list.
    emit runFinished(run->movedTotal, QString());
}

} // namespace qv
