#pragma once
// The right-hand pane of the Developer Storage screen: one finding explained
// (what it is, what was measured, why the rule matched, what could be lost,
// the repository evidence of a node_modules folder, the rule's review
// guide), its actions (reveal, Quick Look, stage into the Review Queue, the
// owning tool's guided actions), its hide controls, and the 25 largest
// entries inside it read from the scan index.
//
// Nothing here deletes or moves files: staging only adds the item to the
// Review Queue. Hide choices go to the visibility store. A fresh pane is
// made for each finding; its reads run on its own pool, which it waits for
// when it goes: a hide choice already made still reaches the store, and a
// Git examination still running is asked to stop first.
//
// A project cache (ProjectCacheVerdicts::checkoutOf: a dependency folder
// inside a Git checkout) is examined as the pane opens (the same checks as
// the Projects sheet's): until Git confirms it may go, staging is not
// offered, and the answer stands under the item's path, in view as the
// pane opens. A press examines it again and stages it through the queue's
// stageAll, which checks once more off this thread; any other finding is
// staged through stageAll too, so no press waits on Git here.
// GUI thread only.

#include "core/cleanup/CleanupItem.hpp"
#include "core/developer/DeveloperFinding.hpp"
#include "core/developer/ProjectRepositories.hpp"
#include "core/scan/DiskNode.hpp"

#include <QThreadPool>
#include <QWidget>

#include <functional>
#include <memory>
#include <stop_token>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace qv {

class AppState;

class DeveloperFindingDetail : public QWidget {
    Q_OBJECT
public:
    DeveloperFindingDetail(AppState& state, DeveloperFinding finding, QWidget* parent = nullptr);
    ~DeveloperFindingDetail() override;

    const DeveloperFinding& finding() const { return finding_; }

    // "loading", "unavailable", "error" or "ready".
    const QString& contentsState() const { return contentsState_; }
    const std::vector<DiskNodePtr>& contents() const { return contents_; }
    // Null when the finding is tool-managed.
    QPushButton* addButton() const { return add_; }
    QToolButton* hideButton() const { return hide_; }
    QPushButton* showAgainButton() const { return showAgain_; }
    QString stagingMessage() const;
    // The examination's note under the item's path: its progress, its
    // refusal or its pass; empty when none is shown.
    QString checkNote() const;

    // Hide choices; each reads the item's identity off the GUI thread first
    // (when it needs it) and then calls the store. days: 7, 30 or none.
    void hideItem(std::optional<int> days);
    void hideCategory(bool thisVolume);

    // The reveal action (tests replace it).
    std::function<void(const QString& path)> reveal;
    // How a dependency folder inside a checkout is examined before staging
    // (tests replace it before the first turn of the event loop, when the
    // pane's own examination starts); it gets the pane's stop token.
    ProjectRepositories::Examine examine = ProjectRepositories::examine;

    static inline const QString kVolumeMessage = QStringLiteral(
        "This volume could not be identified, so nothing was hidden. Choose Ignore Everywhere instead.");

signals:
    // A background step finished (contents read, hide choice made).
    void settled();
    // The project-cache examination answered: its refusal, empty when the
    // folder may be staged.
    void examined(const QString& refusal);

private:
    void build();
    QWidget* facts();
    QWidget* actions();
    QWidget* hideControls();
    void loadContents();
    void showContents();
    void stage();
    // The confirmation after a press, or none when nothing was staged.
    void showStaged(bool staged);
    void syncAddButton();
    // Runs examine off the GUI thread; `done` gets the item or the refusal.
    void examineCheckout(std::function<void(std::optional<CleanupItem>, QString)> done);
    void showCheck();

    AppState& state_;
    DeveloperFinding finding_;
    std::shared_ptr<bool> alive_;
    std::shared_ptr<std::stop_source> stop_;
    QString contentsState_ = QStringLiteral("loading");
    std::vector<DiskNodePtr> contents_;
    QVBoxLayout* contentsBox_ = nullptr;
    QLabel* staging_ = nullptr;
    // The checkout around a node_modules finding, when there is one.
    std::optional<QString> checkout_;
    enum class Check { none, running, passed, refused };
    Check check_ = Check::none;
    QString refusal_;
    QLabel* checkNote_ = nullptr;
    QPushButton* add_ = nullptr;
    bool adding_ = false; // a press is being examined or staged
    QToolButton* hide_ = nullptr;
    QPushButton* showAgain_ = nullptr;
    // Last, so it is destroyed first: the pane waits for its short reads, and
    // a hide choice still reaches the store.
    QThreadPool pool_;
};

} // namespace qv
