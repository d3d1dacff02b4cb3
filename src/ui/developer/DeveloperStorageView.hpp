#pragma once
// The Developer Storage screen: the developer findings of the current scan
// (one row per measured item) with category, size and sort filters, paged
// by 200, beside the selected finding's detail. The header says what the
// scan covers and opens the Projects & Worktrees sheet, the hidden
// suggestions, the latest cleanup results and the container inspector.
//
// Reads everything from the model and keeps only view state (filters,
// selection, how many rows show); a new screen starts from the defaults.
// Its one work of its own: the shown rows that are project caches are
// examined in the background (ProjectCacheVerdicts), so that a row the
// project-cache check refuses says it cannot be staged, and why. GUI thread
// only.

#include "core/developer/DeveloperStorageModel.hpp"
#include "core/developer/ProjectCacheVerdicts.hpp"
#include "ui/theme/QueuedCall.hpp"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace qv {

class AppState;
class DeveloperFindingDetail;

class DeveloperStorageView : public QWidget {
    Q_OBJECT
public:
    explicit DeveloperStorageView(AppState& state, QWidget* parent = nullptr);

    // Opens the container inspector (tests replace it); without one the
    // button is left out.
    std::function<void(QWidget* parent)> openContainers;
    // Opens the Projects & Worktrees sheet (tests replace it).
    std::function<void(QWidget* parent)> openProjects;

    // View state, for the filters' owners and tests.
    void setCategory(std::optional<DeveloperCategory> category);
    void setMinimum(DeveloperStorageModel::MinimumSize minimum);
    void setSort(DeveloperStorageModel::Sort sort);
    void setShowHidden(bool shown);
    void select(const QString& findingID);

    const std::vector<DeveloperFinding>& findings() const { return findings_; }
    int shownRows() const { return shownRows_; }
    // The count line, the "Show … More" text (empty when hidden), the
    // coverage line, the content's title (empty state) and message.
    QString countText() const;
    QString moreText() const;
    QString coverageText() const;
    QString emptyTitle() const { return emptyTitle_; }
    QString emptyMessage() const { return emptyMessage_; }
    QPushButton* moreButton() const { return more_; }
    DeveloperFindingDetail* detail() const { return detail_; }
    // The buttons shown in the content (empty states) by text.
    QPushButton* contentButton(const QString& text) const;
    // The verdicts the rows show (tests replace its examine).
    ProjectCacheVerdicts& verdicts() { return verdicts_; }
    // A shown row's mark that it cannot be staged; empty when it has none.
    QString rowRefusal(const QString& findingID) const;

    void refresh();

private:
    void scheduleRefresh();
    void rebuildHeader();
    void rebuildContent();
    // Empties the empty-state page and puts the title and message on it.
    QVBoxLayout* resetEmptyPage(const QString& title, const QString& message);
    void showEmptyState(const QString& title, const QString& detail, bool scanActions);
    void showEmptyFindings();
    void rebuildList();
    void showDetail();
    QWidget* row(const DeveloperFinding& finding, QWidget* parent);
    void markSelection();
    void showVerdict(QWidget* row);

    AppState& state_;
    std::optional<DeveloperCategory> category_;
    DeveloperStorageModel::MinimumSize minimum_ = DeveloperStorageModel::MinimumSize::any;
    DeveloperStorageModel::Sort sort_ = DeveloperStorageModel::Sort::size;
    bool showHidden_ = false;
    std::optional<QString> selectedID_;
    int visibleLimit_ = DeveloperStorageModel::kPageSize;
    bool containerInspectorEnabled_ = true;

    std::vector<DeveloperFinding> findings_;
    int shownRows_ = 0;
    QString emptyTitle_;
    QString emptyMessage_;
    QString listSignature_;
    bool listOnScreen_ = false;
    QueuedCall refreshLater_{this, [this] { refresh(); }};

    QPushButton* projects_;
    QPushButton* manageHidden_;
    QPushButton* cleanupResults_;
    QWidget* containersRow_;
    QLabel* coverage_;
    QWidget* filters_;
    QComboBox* categoryPicker_;
    QComboBox* sizePicker_;
    QComboBox* sortPicker_;
    QCheckBox* showHiddenBox_;
    QLabel* storeError_;
    QStackedWidget* content_;
    QWidget* emptyPage_;
    QWidget* progressPage_;
    QWidget* splitPage_;
    QVBoxLayout* rows_;
    // The shown rows (FindingRow), in list order.
    std::vector<QWidget*> rowWidgets_;
    QLabel* count_;
    QPushButton* more_;
    QVBoxLayout* detailHost_;
    DeveloperFindingDetail* detail_ = nullptr;
    QLabel* noSelection_;
    ProjectCacheVerdicts verdicts_;
    QUuid verdictsScan_;
};

} // namespace qv
