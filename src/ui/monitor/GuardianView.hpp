#pragma once
// The guardian panel's content, 300 points wide: the startup volume's space
// (with a "Low Space" badge under 25 GiB), the SSD write-rate alerts, the AI
// agents' stores, their pending proposals (each with "Review", which imports
// it into the Review Queue), the stores that grew most in 24 hours, and the
// Open and Refresh buttons.
// It draws a GuardianModel and refreshes it each time it is shown. GUI thread
// only.

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace qv {

class CleanupQueue;
class GuardianModel;

class GuardianView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;

    // queue: where "Review" stages a proposal (none: no Review buttons).
    GuardianView(GuardianModel& model, CleanupQueue* queue, std::function<void()> openApplication,
                 QWidget* parent = nullptr);

    // Texts of the shown blocks, for tests.
    QStringList shownTexts() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    GuardianModel& model_;
    CleanupQueue* queue_;
    std::function<void()> openApplication_;
    QWidget* body_ = nullptr;
    QVBoxLayout* layout_;
};

} // namespace qv
