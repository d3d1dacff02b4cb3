#pragma once
// Explains one review opportunity before the user stages it: what kind of
// storage it is, its paths, what was measured, the evidence and the rebuild
// cost; from here its paths are revealed in the file manager or staged as a
// whole into the Review Queue. A popup of the sidebar; it keeps nothing
// between openings. GUI thread only.

#include "core/opportunities/QuickWin.hpp"

#include <QWidget>

#include <functional>

class QPushButton;
class QVBoxLayout;

namespace qv {

class CleanupQueue;
struct DeveloperCleanupRecipe;

class ReviewGuidePopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 500;

    // queue: where "Add to Review Queue" stages; may be null (the button is
    // then left out).
    ReviewGuidePopover(const QuickWin& opportunity, CleanupQueue* queue, QWidget* parent = nullptr);

    const QuickWin& opportunity() const { return opportunity_; }
    QPushButton* revealButton() const { return reveal_; }
    // Null when the opportunity is cleaned up by its own tool.
    QPushButton* addButton() const { return add_; }
    QPushButton* doneButton() const { return done_; }

    // "Rebuildable cache", "Potentially unique files" or "Manage in the owning app".
    static QString consequenceText(CleanupConsequence consequence);
    // Every path on its own line, in order.
    static QString pathsText(const QuickWin& opportunity);

    // The rule's review guide (owner, steps, approach, afterwards) under a
    // divider; the finding detail shows the same block.
    static void addRecipe(QVBoxLayout* column, const DeveloperCleanupRecipe& recipe, QWidget* parent);

    // Reveals the paths (tests replace it).
    std::function<void(const QStringList& paths)> reveal;

signals:
    // Done, a click outside, or after staging: the popover is finished.
    void dismissed();

protected:
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QuickWin opportunity_;
    CleanupQueue* queue_;
    QPushButton* reveal_;
    QPushButton* add_ = nullptr;
    QPushButton* done_;
    bool finished_ = false;
};

} // namespace qv
