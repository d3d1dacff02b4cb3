#pragma once
// The free-space goal card: without a goal, a target choice and "Start
// measuring"; with one, the target, the measured progress on the storage
// volume (or why it cannot be measured) and "End goal". It takes no readings
// of its own: it redraws when the model's goal or storage volume changes.
// The chosen target is this card's own state (10 GB when created).

#include <QWidget>

class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace qv {

class CleanupModel;

class StorageGoalCard : public QWidget {
    Q_OBJECT
public:
    explicit StorageGoalCard(CleanupModel& model, QWidget* parent = nullptr);

    qint64 target() const { return target_; }
    void setTarget(qint64 bytes);

    // Re-reads the model (also done on every model change).
    void refresh();

    QPushButton* startButton() const { return start_; }
    QPushButton* endButton() const { return end_; }
    QProgressBar* progressBar() const { return bar_; }
    QLabel* gainLabel() const { return gain_; }
    QLabel* reachedLabel() const { return reached_; }
    QLabel* aimLabel() const { return aim_; }
    QLabel* unmeasurableLabel() const { return unmeasurable_; }
    QButtonGroup* targetChoice() const { return choice_; }

private:
    CleanupModel& model_;
    qint64 target_;
    QWidget* noGoal_;
    QWidget* withGoal_;
    QButtonGroup* choice_;
    QPushButton* start_;
    QLabel* aim_;
    QProgressBar* bar_;
    QLabel* reached_;
    QLabel* gain_;
    QLabel* unmeasurable_;
    QPushButton* end_;
};

} // namespace qv
