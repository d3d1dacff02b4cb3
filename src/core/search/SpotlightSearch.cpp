/*
 * Runs name searches off the GUI thread and publishes their results as signalled state. A text
 * change waits on the debounce timer, while a scope change goes straight to runNow; both end in
 * start(), which cancels the previous run and sends the engine call to the pool. The outcome comes
 * back through apply(), which drops it unless its generation is still current. found_ keeps the
 * engine's hits, and results_ is derived from it by withoutGone(), so a new gone_ value can be
 * applied without searching again.
 */
#include "core/search/SpotlightSearch.hpp"

#include "core/foundation/Cancellation.hpp"
#include "core/foundation/PoolTask.hpp"
#include "core/scan/ScanIndex.hpp"
#include "core/search/IndexNameSearch.hpp"
#include "core/search/LocateNameSearch.hpp"
#include "core/search/NameMatcher.hpp"

#include <QDir>
#include <QMetaObject>

#include <algorithm>

namespace qv {

namespace {

// locate first; when it cannot search (no database yet, tool failing), the
// newest scan index answers instead.
class FallbackNameSearch : public NameSearch {
public:
    FallbackNameSearch(std::shared_ptr<NameSearch> primary, std::shared_ptr<NameSearch> fallback)
        : primary_(std::move(primary)), fallback_(std::move(fallback))
    {
    }

    std::vector<SearchHit> search(const NameSearchRequest& request, std::stop_token stop) override
    {
        try {
            // Only a NameSearchError leads to the fallback. An empty list from the primary is a
            // valid answer and is returned as it is, and other exceptions pass through.
            return primary_->search(request, stop);
        } catch (const NameSearchError&) {
            checkCancellation(stop);
            return fallback_->search(request, stop);
        }
    }

private:
    std::shared_ptr<NameSearch> primary_;
    std::shared_ptr<NameSearch> fallback_;
};

} // namespace

SpotlightSearch::SpotlightSearch(QObject* parent)
    : SpotlightSearch(systemEngine(defaultIndexFolder()), parent)
{
}

SpotlightSearch::SpotlightSearch(std::shared_ptr<NameSearch> engine, QObject* parent)
    : QObject(parent), engine_(std::move(engine)), homePath_(QDir::homePath())
{
    Q_ASSERT(engine_);
    debounce_.setSingleShot(true);
    debounce_.setInterval(kDebounceMs);
    // Each start() of a running timer begins the pause again, so quick typing ends in one run.
    connect(&debounce_, &QTimer::timeout, this, &SpotlightSearch::runNow);
    // One run at a time does the work; a superseded one only winds down.
    pool_.setMaxThreadCount(2);
}

SpotlightSearch::~SpotlightSearch()
{
    // The order matters: no new run may start, the running one is told to end, queued ones are
    // removed, and only then does the wait begin. The wait lasts as long as the engine takes to
    // notice the stop.
    debounce_.stop();
    run_.request_stop();
    pool_.clear();
    pool_.waitForDone();
}

QString SpotlightSearch::defaultIndexFolder()
{
    return ScanIndex::defaultDirectory();
}

std::shared_ptr<NameSearch> SpotlightSearch::systemEngine(const QString& indexFolder)
{
    auto index = std::make_shared<IndexNameSearch>(IndexNameSearch::newestIndexIn(indexFolder));
    if (const auto tool = LocateNameSearch::findExecutable()) {
        return std::make_shared<FallbackNameSearch>(std::make_shared<LocateNameSearch>(*tool), index);
    }
    return index;
}

void SpotlightSearch::setText(const QString& text)
{
    // The raw text is compared, so adding a trailing space still schedules a run although the
    // trimmed query is unchanged.
    if (text == text_) {
        return;
    }
    text_ = text;
    emit textChanged();
    emit changed();
    schedule();
}

void SpotlightSearch::setScope(SearchScope scope)
{
    if (scope == scope_) {
        return;
    }
    scope_ = scope;
    emit scopeChanged();
    emit changed();
    runNow();
}

bool SpotlightSearch::showsNoMatches() const
{
    // results_ is what remains after withoutGone(), so a run whose hits have all left the disk
    // also counts as no matches.
    return state_ == State::finished && results_.empty() && SearchText::isSearchable(text_)
        && SearchText::trimmed(text_) == runText_;
}

void SpotlightSearch::schedule()
{
    debounce_.stop();
    if (!SearchText::isSearchable(text_)) {
        // Text that is too short clears everything at once, without waiting out the pause.
        stop();
        return;
    }
    debounce_.start();
    setState(State::waiting);
}

void SpotlightSearch::cancelRun()
{
    run_.request_stop();
    // A stop source cannot be reset once stopped; without a new one the next run's token would
    // already be cancelled.
    run_ = std::stop_source();
    // The stop alone is not enough: a run may have finished with its outcome still on the way. The
    // new number makes apply() reject it.
    ++generation_;
}

void SpotlightSearch::runNow()
{
    debounce_.stop();
    const QString trimmed = SearchText::trimmed(text_);
    if (!SearchText::isSearchable(trimmed)) {
        stop();
        return;
    }
    start(true);
}

void SpotlightSearch::refresh()
{
    // A pending delayed run will read the disk anyway, so a refresh would only repeat it.
    if (state_ != State::finished || debounce_.isActive()) {
        return;
    }
    start(false);
}

void SpotlightSearch::setGone(GonePaths gone)
{
    gone_ = std::move(gone);
    // Starting from found_ rather than results_ keeps an earlier adjustment from being counted
    // twice and lets dropped hits return.
    setResults(withoutGone(found_));
}

std::vector<SearchHit> SpotlightSearch::withoutGone(const std::vector<SearchHit>& hits) const
{
    if (gone_.empty()) {
        return hits;
    }
    std::vector<SearchHit> kept;
    kept.reserve(hits.size());
    for (SearchHit hit : hits) {
        // What moved within the scanned tree is found where it lies now.
        const std::optional<QString> now = gone_.whereNow(hit.path);
        if (!now) {
            continue;
        }
        if (*now != hit.path) {
            hit.name = now->section(QLatin1Char('/'), -1);
            hit.path = *now;
        }
        // A folder measured by the scan reads what left it and what arrived.
        if (hit.isDirectory && hit.allocatedSize) {
            // The path is already the new one here, so the change is looked up where the folder
            // lies now. A size of 100 with a change of -30 shows 70; a change of -120 is held at
            // 0.
            const GonePaths::Sizes change = gone_.change(hit.path);
            hit.size = std::max<std::int64_t>(hit.size + change.logical, 0);
            hit.allocatedSize = std::max<std::int64_t>(*hit.allocatedSize + change.allocated, 0);
        }
        kept.push_back(std::move(hit));
    }
    // The entries a move made are found by their names like any other.
    if (!runText_.isEmpty()) {
        const NameMatcher matcher(runText_);
        // An empty list means everywhere, which is why inScope is true without roots.
        const QStringList roots = scopeRoots(NameSearchRequest{runText_, scope_, homePath_, kMaxResults});
        for (const DiskNodePtr& entry : gone_.appeared()) {
            const bool inScope = roots.isEmpty() || std::any_of(roots.cbegin(), roots.cend(), [&](const QString& root) {
                                     return pathIsWithin(entry->path, root);
                                 });
            // A hit moved by the loop above may also be among the appeared entries; this keeps it
            // from being listed twice.
            const bool listed = std::any_of(kept.begin(), kept.end(),
                                            [&](const SearchHit& hit) { return hit.path == entry->path; });
            if (!inScope || listed || !matcher.matches(entry->name)) {
                continue;
            }
            SearchHit hit;
            hit.path = entry->path;
            hit.name = entry->name;
            // A package is listed as a file even though it is a directory on disk.
            hit.isDirectory = entry->isDirectory && !entry->isPackage;
            hit.size = entry->logicalSize;
            hit.allocatedSize = entry->allocatedSize;
            hit.modified = entry->modified;
            kept.push_back(std::move(hit));
        }
    }
    // Changed sizes and added entries can upset the order, so sorting must come before the cut to
    // kMaxResults.
    sortBySize(kept);
    if (kept.size() > size_t(kMaxResults)) {
        kept.resize(size_t(kMaxResults));
    }
    return kept;
}

void SpotlightSearch::start(bool clearResults)
{
    cancelRun();
    // Taken after cancelRun() has raised the counter, so it is this run's own number.
    const quint64 generation = generation_;
    const QString trimmed = SearchText::trimmed(text_);
    runText_ = trimmed;

    // A refresh skips this block, so the old results and the finished state stay visible while it
    // runs.
    if (clearResults) {
        setErrorMessage(std::nullopt);
        setIsSearching(true);
        found_.clear();
        setResults({});
        setState(State::searching);
    }

    const NameSearchRequest request{trimmed, scope_, homePath_, kMaxResults};
    std::shared_ptr<NameSearch> engine = engine_;
    std::stop_token token = run_.get_token();
    // A cancelled search hands over nothing.
    whenFinished<std::optional<Outcome>>(
        this, pool_,
        [engine, request, token]() -> std::optional<Outcome> {
            Outcome outcome;
            try {
                outcome.hits = engine->search(request, token);
            } catch (const CancellationError&) {
                return std::nullopt;
            } catch (const NameSearchError& error) {
                outcome.error = error.message();
            } catch (...) {
                outcome.error = QStringLiteral("The name search failed.");
            }
            // An engine may return normally after a stop was requested; its hits are dropped here
            // too.
            return token.stop_requested() ? std::nullopt : std::optional<Outcome>(std::move(outcome));
        },
        [this, generation](std::optional<Outcome> outcome) {
            if (outcome) {
                apply(generation, std::move(*outcome));
            }
        });
}

void SpotlightSearch::apply(quint64 generation, Outcome outcome)
{
    if (generation != generation_) {
        return;
    }
    // A failed refresh also ends here, so the results it had left on show are cleared.
    if (outcome.error) {
        found_.clear();
        setResults({});
        setIsSearching(false);
        setErrorMessage(outcome.error);
        setState(State::failed);
        return;
    }
    std::vector<SearchHit> hits = std::move(outcome.hits);
    // Sorting and capping again holds the limit and order for whatever engine was passed in.
    sortBySize(hits);
    if (hits.size() > size_t(kMaxResults)) {
        hits.resize(size_t(kMaxResults));
    }
    // A hit without a path is dropped, not replaced by a smaller one.
    hits.erase(std::remove_if(hits.begin(), hits.end(), [](const SearchHit& hit) { return hit.path.isEmpty(); }),
               hits.end());
    found_ = std::move(hits);
    setResults(withoutGone(found_));
    setIsSearching(false);
    // A run can end while newer text still waits out its pause. Its hits are shown, but the state
    // stays waiting because they do not answer the current text.
    setState(debounce_.isActive() ? State::waiting : State::finished);
}

void SpotlightSearch::stop()
{
    debounce_.stop();
    cancelRun();
    // With no run text, withoutGone() adds no appeared entries, so a later setGone() leaves the
    // stopped search empty.
    runText_.clear();
    setIsSearching(false);
    found_.clear();
    setResults({});
    setErrorMessage(std::nullopt);
    setState(State::idle);
}

void SpotlightSearch::setResults(std::vector<SearchHit> results)
{
    if (results == results_) {
        return;
    }
    // The member is set before the signals, so a directly connected slot reads the new value. Each
    // setter signals on its own, so such a slot can see results filled while state() is still
    // searching.
    results_ = std::move(results);
    emit resultsChanged();
    emit changed();
}

void SpotlightSearch::setIsSearching(bool searching)
{
    if (searching == isSearching_) {
        return;
    }
    isSearching_ = searching;
    emit isSearchingChanged();
    emit changed();
}

void SpotlightSearch::setState(State state)
{
    if (state == state_) {
        return;
    }
    state_ = state;
    emit stateChanged();
    emit changed();
}

void SpotlightSearch::setErrorMessage(std::optional<QString> message)
{
    if (message == errorMessage_) {
        return;
    }
    errorMessage_ = std::move(message);
    emit errorMessageChanged();
    emit changed();
}

} // namespace qv
