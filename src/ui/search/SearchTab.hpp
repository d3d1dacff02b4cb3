#pragma once
// The search screen: a search field, the scope picker and the hit list on the
// left; the selected hit's preview with Reveal, Quick Look and Stage on the
// right. The search itself (text, scope, results, running state) belongs to
// the SpotlightSearch it is given, so a search outlives the screen; the
// screen keeps only the selected hit (a copy, matched by path) and the
// field's focus.
//
//   SearchTab tab(appState, actions);   // the model's search; focus on every focus request
//   SearchTab bare(search, actions);    // a search alone (no focus requests)
//
// What the area under the header shows (refreshed on every model change):
//   text shorter than two characters       the hint
//   hits, a run under way or pending        the list (empty while nothing came yet)
//   the latest run failed                   its message
//   a finished run with no hit              "No matches."
// GUI thread only.

#include "core/cleanup/CleanupItem.hpp"
#include "core/search/SearchHit.hpp"

#include <QThreadPool>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QStackedWidget;

namespace qv {

class AppState;
class SearchPreview;
class SearchResultsModel;
class SearchRowDelegate;
class SpotlightSearch;

// What the screen asks of the rest of the application. Each may be empty
// (the action then does nothing).
struct SearchTabActions {
    // Shows the item selected in the file manager.
    std::function<void(const QString& path)> reveal;
    // Opens the in-app preview of the items.
    std::function<void(const QStringList& paths)> quickLook;
    // Hands a built item to the Review Queue (which reports its own refusals).
    std::function<void(const CleanupItem& item)> stage;
};

class SearchTab : public QWidget {
    Q_OBJECT
public:
    enum class Content { hint, results, failure, noMatches };

    SearchTab(SpotlightSearch& search, SearchTabActions actions, QWidget* parent = nullptr);
    // The application model's search; the field takes focus whenever the
    // model asks for it (AppState::showSearch).
    SearchTab(AppState& state, SearchTabActions actions, QWidget* parent = nullptr);
    ~SearchTab() override;

    // Fixed interface texts.
    static QString placeholderText() { return QStringLiteral("Search indexed file names…"); }
    static QString noMatchesText() { return QStringLiteral("No matches."); }

    Content content() const { return content_; }
    const std::optional<SearchHit>& selection() const { return selection_; }
    // Selects the first hit with this path (none when no hit has it).
    void selectPath(const QString& path);

    // Parts, for the shell and for tests.
    QLineEdit* searchField() const { return field_; }
    QListView* resultsList() const { return list_; }
    SearchResultsModel* resultsModel() const { return model_; }
    SearchPreview* preview() const { return preview_; }
    QWidget* busyIndicator() const { return busy_; }
    QButtonGroup* scopeButtons() const { return scopes_; }

public slots:
    // Gives the search field keyboard focus (on every focus request).
    void focusSearchField();
    void revealSelection();
    void quickLookSelection();
    // Builds the Review Queue item off the GUI thread (a folder found
    // without a scan is measured first), then hands it to actions.stage.
    void stageSelection();

signals:
    // Emitted after a staged item was handed over (tests wait on it).
    void stageHandedOver(const qv::CleanupItem& item);

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildResultsPane();
    void applyTheme();
    void refresh();
    void resultsChanged();
    void setSelection(std::optional<SearchHit> hit);
    void listSelectionChanged();

    SpotlightSearch& search_;
    SearchTabActions actions_;
    std::optional<SearchHit> selection_;
    Content content_ = Content::hint;
    bool syncingList_ = false;

    QLineEdit* field_ = nullptr;
    QWidget* fieldCapsule_ = nullptr;
    QWidget* busy_ = nullptr;
    QLabel* fieldSymbol_ = nullptr;
    QLabel* caption_ = nullptr;
    QButtonGroup* scopes_ = nullptr;
    QWidget* picker_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* hint_ = nullptr;
    QLabel* noMatches_ = nullptr;
    QLabel* failure_ = nullptr;
    QListView* list_ = nullptr;
    SearchResultsModel* model_ = nullptr;
    SearchRowDelegate* delegate_ = nullptr;
    SearchPreview* preview_ = nullptr;
    std::shared_ptr<std::stop_source> stagingStop_;
    // Last: destroyed first, after the destructor asked the staging to stop.
    QThreadPool stagingPool_;
};

} // namespace qv
