#pragma once
// The file-name search behind the Search screen. The application model owns
// exactly one for its whole life and hands it to the views, which observe it
// directly. Main thread only; the engine runs on the model's own worker pool.
//
//   SpotlightSearch search(engine);          // or SpotlightSearch() for the system engine
//   connect(&search, &SpotlightSearch::changed, view, &View::refresh);
//   search.setText("report");                // runs 0.25 s after the last change
//   search.setScope(SearchScope::everywhere); // runs at once
//
// States (`state()`):
//   idle       nothing asked: text shorter than two characters; no results
//   waiting    a text change waits out the 0.25 s pause; the previous results
//              (and a previous run, if any) stay until the new run starts
//   searching  a run is under way: isSearching, results empty
//   finished   the latest run ended: results hold its hits (possibly none)
//   failed     the latest run could not search: errorMessage() says why;
//              isSearching is false and results are empty
// Only `finished` with no hits for the current text means "no matches".
//
// Every run cancels the run before it; a result is applied only while its run
// is still the latest, so a late answer for an older text never shows.

#include "core/scan/GonePaths.hpp"
#include "core/search/NameSearch.hpp"
#include "core/search/SearchHit.hpp"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <functional>

#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace qv {

class SpotlightSearch : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    enum class State { idle, waiting, searching, finished, failed };
    Q_ENUM(State)

    static constexpr int kMaxResults = 300;
    static constexpr int kDebounceMs = 250;

    // Uses the system engine (see systemEngine()). Starts no search and cannot fail.
    explicit SpotlightSearch(QObject* parent = nullptr);
    // Uses the given engine (tests pass a fake).
    explicit SpotlightSearch(std::shared_ptr<NameSearch> engine, QObject* parent = nullptr);
    // Cancels a running search and waits for its worker to return.
    ~SpotlightSearch() override;

    // locate (plocate, else locate) when one is installed, backed by the
    // newest finished scan index in indexFolder when locate cannot search;
    // the scan index alone when no locate is installed.
    static std::shared_ptr<NameSearch> systemEngine(const QString& indexFolder);
    // The data directory's "Indexes" folder.
    static QString defaultIndexFolder();

    // The name fragment as typed. Another value schedules a run after the
    // pause (or stops when it is too short); the same value does nothing.
    const QString& text() const { return text_; }
    void setText(const QString& text);

    // Another scope runs at once (dropping a pending delayed run, which would
    // only repeat it); the same scope does nothing.
    SearchScope scope() const { return scope_; }
    void setScope(SearchScope scope);

    // The latest run's hits, largest first, at most kMaxResults.
    const std::vector<SearchHit>& results() const { return results_; }
    bool isSearching() const { return isSearching_; }
    State state() const { return state_; }
    // Why the latest run could not search; none unless state() is failed.
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    // True only when a run for the current text finished and found nothing.
    bool showsNoMatches() const;
    // True while a text change waits out the pause.
    bool hasPendingRun() const { return debounce_.isActive(); }

    // Runs at once with the current text and scope (stops when the text is too short).
    void runNow();
    // Drops the pending run, cancels the running one, clears the results.
    void stop();
    // Reads the finished search again (for instance after a new scan or a
    // cleanup changed what is on disk): the current results stay until the
    // new reading replaces them whole. Does nothing unless state() is finished.
    void refresh();
    // What has changed on disk since the shown scan: the shown hits and
    // those of every later run leave out what left, find what moved within
    // the scanned tree where it lies now, list the entries a move made whose
    // names match, and a folder hit the scan measured reads what left from
    // below it and what arrived there. Another value replaces the last (an
    // empty one shows every hit again).
    void setGone(GonePaths gone);

    // The folder the home scope searches (default: the user's home).
    void setHomePath(const QString& path) { homePath_ = path; }
    const QString& homePath() const { return homePath_; }

signals:
    void textChanged();
    void scopeChanged();
    void resultsChanged();
    void isSearchingChanged();
    void stateChanged();
    void errorMessageChanged();
    // Follows every change of a published member above.
    void changed();

private:
    struct Outcome {
        std::vector<SearchHit> hits;
        std::optional<QString> error;
    };

    void schedule();
    void cancelRun();
    void start(bool clearResults);
    void apply(quint64 generation, Outcome outcome);
    void setResults(std::vector<SearchHit> results);
    std::vector<SearchHit> withoutGone(const std::vector<SearchHit>& hits) const;
    void setIsSearching(bool searching);
    void setState(State state);
    void setErrorMessage(std::optional<QString> message);

    std::shared_ptr<NameSearch> engine_;
    QString text_;
    SearchScope scope_ = SearchScope::home;
    std::vector<SearchHit> found_; // the latest run's hits as the engine gave them
    std::vector<SearchHit> results_;
    GonePaths gone_;
    bool isSearching_ = false;
    State state_ = State::idle;
    std::optional<QString> errorMessage_;
    QString homePath_;
    QTimer debounce_;
    std::stop_source run_;
    quint64 generation_ = 0;
    QString runText_;       // trimmed text of the latest run
    QThreadPool pool_;
};

} // namespace qv
