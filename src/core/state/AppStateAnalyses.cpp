/*
 * Fills the analyses shown beside a scan result: ages, file types, quick wins, their split into
 * visible and hidden, and groups of duplicate files. The heavy work goes through runDetached on
 * copies of the state it needs, and a completion callback writes to analyses_ after checking that
 * the result still fits what is shown. gonePaths_ ties the parts together, because the scan and
 * its index can still list items that a cleanup has moved since. Duplicates lead on to the cleanup
 * queue: a keeper is settled for a group first, and another copy is staged against it.
 */
#include "core/state/AppState.hpp"

#include "core/cleanup/CleanupPolicy.hpp"
#include "core/foundation/ErrorText.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/opportunities/AgeAnalyzer.hpp"
#include "core/opportunities/OpportunityReaders.hpp"
#include "core/opportunities/QuickWinDetector.hpp"
#include "core/scan/ScanIndexReaders.hpp"
#include "core/search/AllocatedSize.hpp"
#include "core/state/AppStateWork.hpp"

#include <QDateTime>
#include <QThread>

#include <algorithm>

namespace qv {

// Lets gone drive the walk: it gets the resolved folder, a callback that reads files below a path
// from the index, and the visitor. The callback holds index and token by reference, so both must
// outlive the walk.
void appstate::indexedFilesBelow(ScanIndexReaders::OpenIndex& index, const QString& folder, const GonePaths& gone,
                                 const std::function<void(const DiskNodePtr&)>& visit, std::stop_token token)
{
    gone.filesBelow(
        ScanIndexReaders::resolvedPath(folder),
        [&](const QString& at, const std::function<void(const DiskNodePtr&)>& read) {
            ScanIndexReaders::filesBelow(index, at, read, token);
        },
        visit);
}

namespace {

// The scan's file types: from its index when it has one, as Explore's By
// type reads them (the bounded tree sums small files into roll-ups, which
// would count as Other), else from the tree. A cancelled read throws.
FileTypeBreakdown fileTypesOf(const ScanResult& scan, const GonePaths& gone, std::stop_token token)
{
    if (scan.indexPath) {
        try {
            ScanIndexReaders::OpenIndex index(*scan.indexPath);
            FileTypeBreakdown breakdown =
                FileTypeAnalyzer::analyze([&](const std::function<void(const DiskNodePtr&)>& visit) {
                    appstate::indexedFilesBelow(index, scan.root->path, gone, visit, token);
                });
            // Turns a stop requested during the read into an exception, so that a breakdown
            // counted from only part of the files is not returned as a full one.
            checkCancellation(token);
            return breakdown;
        } catch (const CancellationError&) {
            // Must come before the catch-all below. Otherwise a cancelled task would be taken for
            // an unreadable index and go on to analyze the whole tree.
            throw;
        } catch (...) {
            // An index that cannot be read: the loaded tree is what is left.
        }
    }
    return FileTypeAnalyzer::analyze(*scan.root);
}

} // namespace

// ---------------------------------------------------------------------------
// Analyses of a shown result

void AppState::runAnalyses(const ScanResult& result, ModelTaskPtr task,
                           std::function<bool(const ScanResult&)> stillCurrent)
{
    // Carries the results to the completion in one piece, so they are published together or, when
    // the work is cancelled or throws, not at all.
    struct Analyses {
        std::optional<AgeAnalysis> age;
        std::optional<FileTypeBreakdown> fileTypes;
        OpportunityLoad opportunities;
    };
    runDetached<Analyses>(
        [result, gone = gonePaths_](std::stop_token token) {
            Analyses analyses;
            analyses.age = AgeAnalyzer::analyze(*result.root, QDateTime::currentDateTimeUtc());
            analyses.fileTypes = fileTypesOf(result, gone, token);
            analyses.opportunities = loadOpportunities(result, token);
            return analyses;
        },
        task->token(),
        [this, task, result, stillCurrent](std::optional<Analyses> analyses, std::exception_ptr) {
            // The caller's stillCurrent decides whether this result is still wanted; a late answer
            // for a replaced scan is dropped here.
            if (task->isCancelled() || !analyses || !stillCurrent(result)) {
                return;
            }
            analyses_->setAge(analyses->age);
            analyses_->setFileTypes(analyses->fileTypes);
            // Filters with gonePaths_ as it is now, not with the worker's copy, so wins for items
            // moved in the meantime drop out without a new detection.
            setQuickWins(std::move(analyses->opportunities.wins));
            analyses_->setOpportunityError(analyses->opportunities.message);
            analyses_->setIsDiscoveringOpportunities(false);
            if (!gonePaths_.empty()) {
                // Items moved while these were computed from the tree as scanned.
                refreshTreeAnalyses();
            }
        });
}

// Recomputes only the ages and file types, for the tree now in the session. Quick wins are left
// alone, since setQuickWins filters them by path. Must be called on the model's thread, as it
// reads and replaces members without a lock.
void AppState::refreshTreeAnalyses()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Cancels before looking at the scan, so an earlier run cannot publish even when there is no
    // longer a tree to analyze.
    if (treeAnalysesTask_) {
        treeAnalysesTask_->cancel();
    }
    const auto& scan = session_->scan();
    if (!scan || !scan->root) {
        return;
    }
    auto task = std::make_shared<ModelTask>();
    treeAnalysesTask_ = task;
    struct TreeAnalyses {
        AgeAnalysis age;
        FileTypeBreakdown fileTypes;
    };
    runDetached<TreeAnalyses>(
        [root = scan->root, shown = *scan, gone = gonePaths_](std::stop_token token) {
            return TreeAnalyses{AgeAnalyzer::analyze(*root, QDateTime::currentDateTimeUtc()),
                                fileTypesOf(shown, gone, token)};
        },
        task->token(),
        [this, task, root = scan->root](std::optional<TreeAnalyses> analyses, std::exception_ptr) {
            // Compares the root pointer rather than the scan's id, so a result also counts as
            // outdated when the same scan has been given a new tree.
            if (task->isCancelled() || !analyses || !session_->scan() || session_->scan()->root != root) {
                return;
            }
            analyses_->setAge(std::move(analyses->age));
            analyses_->setFileTypes(std::move(analyses->fileTypes));
        });
}

// Runs inside the worker without access to the model, so it depends on its arguments and the
// extended rules flag alone. With no index it detects from the tree. An index that fails to read
// does not fall back to the tree, unlike the file types; it yields a message instead.
AppState::OpportunityLoad AppState::loadOpportunities(const ScanResult& result, std::stop_token token)
{
    checkCancellation(token);
    const bool extended = DeveloperInventoryFlags::extendedRulesEnabled();
    if (!result.indexPath) {
        return {QuickWinDetector::detect(*result.root, extended), std::nullopt};
    }
    try {
        return {OpportunityReaders::quickWins(*result.indexPath, extended, QuickWinDetector::indexRules(), token),
                std::nullopt};
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // The empty list comes with a message, so a failed read can be told apart from a scan that
        // has no opportunities.
        return {{},
                QStringLiteral("Review opportunities could not be loaded. Reopen this scan to retry. Your files are "
                               "unchanged.")};
    }
}

// ---------------------------------------------------------------------------
// Recommendation visibility

void AppState::setQuickWins(std::vector<QuickWin> wins)
{
    analyses_->setQuickWins(appstate::withoutGone(std::move(wins), gonePaths_));
    refreshRecommendationVisibility();
}

// Splits the quick wins by the active preferences. The newest call wins: if one call starts a
// worker and a second finds the preferences cleared and shows everything at once, the first
// worker's split arrives with an old generation and is ignored.
void AppState::refreshRecommendationVisibility()
{
    const QUuid generation = QUuid::createUuid();
    visibilityGeneration_ = generation;
    const std::vector<QuickWin> wins = analyses_->quickWins();
    const QList<RecommendationPreference> preferences = recommendations_->activePreferences();
    const QDateTime now = recommendations_->now();
    // With nothing to hide, or nothing to hide it from, no worker is needed. The applying flag is
    // cleared here because a superseded worker returns without touching it.
    if (wins.empty() || preferences.isEmpty()) {
        analyses_->setVisibleQuickWins(wins);
        analyses_->setHiddenRecommendations({});
        analyses_->setIsApplyingVisibility(false);
        return;
    }
    analyses_->setIsApplyingVisibility(true);
    RecommendationVisibility::IdentityReader reader = services_.identityReader;
    runDetached<RecommendationVisibility::Split>(
        [wins, preferences, now, reader](std::stop_token) {
            return RecommendationVisibility::apply(wins, preferences, now, reader);
        },
        std::stop_token(),
        [this, generation](std::optional<RecommendationVisibility::Split> split, std::exception_ptr) {
            // The worker gets an empty stop token, so an outdated split runs to its end and is
            // discarded here. It leaves the applying flag to the newer call.
            if (visibilityGeneration_ != generation || !split) {
                return;
            }
            analyses_->setVisibleQuickWins(std::move(split->visible));
            analyses_->setHiddenRecommendations(std::move(split->hidden));
            analyses_->setIsApplyingVisibility(false);
        });
}

// ---------------------------------------------------------------------------
// Duplicates

void AppState::findDuplicates()
{
    // One search at a time, and none while a scan is running or before there is a result to
    // search.
    if (analyses_->isFindingDuplicates() || session_->isScanning() || !session_->scan()) {
        return;
    }
    const ScanResult shown = *session_->scan();
    analyses_->setIsFindingDuplicates(true);
    auto task = std::make_shared<ModelTask>();
    duplicateTask_ = task;
    DuplicateSearch search = services_.duplicateSearch;
    const auto policy = CleanupPolicy::standardValidator();
    runDetached<std::vector<DuplicateGroup>>(
        [search, shown, policy](std::stop_token token) {
            // Thrown inside the worker, so an unset search is reported through the completion's
            // error branch like any other failure.
            if (!search) {
                throw std::runtime_error("No duplicate search is available.");
            }
            std::vector<DuplicateGroup> groups = search(shown, kDuplicateMinimumBytes, token);
            // The cards read what moving copies frees, and which copy may
            // stay, from these, never the disk.
            for (DuplicateGroup& group : groups) {
                if (!group.hasInspectedMembers()) {
                    group.inspectMembers();
                }
                group.checkWhatCanStay(policy);
            }
            return groups;
        },
        task->token(),
        [this, task, scanID = shown.id](std::optional<std::vector<DuplicateGroup>> groups, std::exception_ptr error) {
            // A cancelled search ends silently and leaves the groups already shown in place; other
            // errors become the scan error.
            if (error) {
                if (!appstate::isCancellation(error)) {
                    session_->setScanError(QStringLiteral("Duplicate search failed: ") + errorText(error));
                }
            } else if (session_->scan() && session_->scan()->id == scanID) {
                // The scan's index still lists what a cleanup moved since.
                std::vector<DuplicateGroup> kept;
                for (const DuplicateGroup& group : *groups) {
                    DuplicateGroup left =
                        group.keeping([&](const QString& file) { return !gonePaths_.covers(file); });
                    // A group needs two files to be a duplicate. Of three copies, one moved leaves
                    // two and the group stays; two moved leave one and it is dropped.
                    if (left.files.size() >= 2) {
                        kept.push_back(std::move(left));
                    }
                }
                analyses_->setDuplicates(std::move(kept));
            }
            if (duplicateTask_ == task) {
                duplicateTask_.reset();
            }
            // Reached after success, failure, cancellation and a changed scan alike, so the guard
            // in findDuplicates lets the next search start.
            analyses_->setIsFindingDuplicates(false);
        });
}

// Inspects the members of the shown groups afresh, including those already inspected, which
// findDuplicates would skip. A newer call cancels the one before it.
void AppState::inspectDuplicatesAgain()
{
    if (duplicateFilesTask_) {
        duplicateFilesTask_->cancel();
    }
    if (analyses_->duplicates().empty()) {
        return;
    }
    auto task = std::make_shared<ModelTask>();
    duplicateFilesTask_ = task;
    const auto policy = CleanupPolicy::standardValidator();
    runDetached<std::vector<DuplicateGroup>>(
        [groups = analyses_->duplicates(), policy](std::stop_token) mutable {
            for (DuplicateGroup& group : groups) {
                group.inspectMembers();
                group.checkWhatCanStay(policy);
            }
            return groups;
        },
        task->token(),
        [this, task](std::optional<std::vector<DuplicateGroup>> groups, std::exception_ptr) {
            if (task->isCancelled() || !groups) {
                return;
            }
            const std::vector<DuplicateGroup>& shown = analyses_->duplicates();
            // The groups may have changed while the worker ran. If it took three and one has been
            // removed since, the lengths differ and the result is dropped, so the removed group
            // does not come back.
            const bool same = std::equal(shown.begin(), shown.end(), groups->begin(), groups->end(),
                                         [](const DuplicateGroup& a, const DuplicateGroup& b) {
                                             return a.id == b.id && a.files == b.files;
                                         });
            // Only news redraws the cards.
            const bool news = !std::equal(shown.begin(), shown.end(), groups->begin(), groups->end(),
                                          [](const DuplicateGroup& a, const DuplicateGroup& b) {
                                              return a.memberFiles == b.memberFiles && a.cannotStay == b.cannotStay;
                                          });
            if (same && news) {
                analyses_->setDuplicates(std::move(*groups));
            }
        });
}

void AppState::cancelDuplicateSearch()
{
    // Only asks the search to stop. The completion in findDuplicates resets the task and the
    // finding flag.
    if (duplicateTask_) {
        duplicateTask_->cancel();
    }
}

// Looks up the user's choice by the group's hash and lets resolveDuplicateKeeper weigh it against
// the items already staged.
QString AppState::duplicateKeeper(const DuplicateGroup& group) const
{
    const auto choice = analyses_->duplicateKeepers().constFind(group.hash);
    return resolveDuplicateKeeper(group,
                                  choice == analyses_->duplicateKeepers().cend() ? std::nullopt : std::optional(*choice),
                                  cleanup_->items());
}

void AppState::keepDuplicate(const DuplicateGroup& group, const QString& copy)
{
    const qsizetype member = group.files.indexOf(copy);
    // indexOf gives -1 for a path outside the group, so that is tested before the position is
    // passed to canStay.
    if (member < 0 || !group.canStay(member)) {
        return;
    }
    QHash<QString, QString> keepers = analyses_->duplicateKeepers();
    keepers.insert(group.hash, copy);
    analyses_->setDuplicateKeepers(std::move(keepers));
}

void AppState::reviewOpportunity(const QuickWin& win)
{
    analyses_->setReviewingOpportunity(win);
}

void AppState::closeReviewGuide()
{
    analyses_->setReviewingOpportunity(std::nullopt);
}

void AppState::chooseBaseline(std::optional<ScanSnapshot> baseline)
{
    analyses_->setCompareAgainst(std::move(baseline));
}

// Picks the copy to keep in a fixed order: one that staged items already rely on, then the user's
// choice, then the first that can stay. With files A, B and C, if B is staged with A retained,
// choosing B still gives A, so C is not staged against a copy that is itself leaving. The result
// is empty when no copy can stay.
QString AppState::resolveDuplicateKeeper(const DuplicateGroup& group, const std::optional<QString>& choice,
                                         const std::vector<CleanupItem>& staged)
{
    for (const CleanupItem& item : staged) {
        if (item.retainedCopy && group.files.contains(*item.retainedCopy)) {
            return *item.retainedCopy;
        }
    }
    // The position is -1 both when no choice was made and when the chosen file is no longer in the
    // group; either way the default below applies.
    if (const qsizetype chosen = choice ? group.files.indexOf(*choice) : -1; chosen >= 0 && group.canStay(chosen)) {
        return *choice;
    }
    return group.firstThatCanStay();
}

void AppState::stageDuplicate(const DuplicateGroup& group, const QString& copy, std::function<void(int)> done)
{
    const QString keeper = duplicateKeeper(group);
    if (keeper.isEmpty() && group.files.contains(copy)) {
        // No copy can stay: the card offers nothing, and a caller hears why.
        cleanup_->setLastError(FileNameCodec::displayable(copy.section('/', -1)) + ": " + group.whyNoneCanStay());
    }
    // Refuses to stage the keeper itself or a path outside the group. The caller still gets its
    // answer, a count of 0, before this returns.
    if (keeper.isEmpty() || copy == keeper || !group.files.contains(copy)) {
        if (done) {
            done(0);
        }
        return;
    }
    // A refusal (the kept copy gone or moved since the search, say) means
    // the cards read the disk as it was: they read it again.
    // (The queue calls back only while it, and so this model, lives.)
    auto after = [this, done = std::move(done)](int staged) {
        if (staged == 0) {
            inspectDuplicatesAgain();
        }
        if (done) {
            done(staged);
        }
    };
    // Reading the copy's blocks touches the disk: the queue measures on its pool.
    cleanup_->stageAll(
        [copy, keeper] {
            // A size that cannot be read counts as 0 bytes and does not stop the item from being
            // made.
            const std::optional<AllocatedSizeReading> size = readAllocatedSize(copy);
            // The display name is the part after the last slash: "/a/b/photo.jpg" becomes
            // "photo.jpg".
            return std::vector<CleanupItem>{CleanupItem::make(copy, copy.section('/', -1), size ? size->bytes : 0,
                                                              CleanupItem::Kind::duplicate,
                                                              QStringLiteral("Duplicate of ") + keeper, std::nullopt,
                                                              keeper)};
        },
        std::move(after));
}

} // namespace qv
