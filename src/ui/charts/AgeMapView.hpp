#pragma once
// The age map: how old the bytes of the whole scan are, from the model's age
// analysis: a bar per age band, a heat map of years by months, and the
// largest items untouched for a year, each with a button that stages it for
// review (and one that stages them all). It ignores the focused folder, the
// grouping, the depth and the name filter; it selects and opens nothing.

#include "core/opportunities/AgeAnalysis.hpp"

#include <QWidget>

#include <optional>

class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qv {

class ChartActions;

class AgeMapView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kStageReason = QStringLiteral("Large and untouched for over a year");
    static constexpr size_t kListed = 13;

    explicit AgeMapView(ChartActions& actions, QWidget* parent = nullptr);

    // Reads the model's analysis.
    void refresh();
    // Shows an analysis (none: the empty message).
    void setAnalysis(std::optional<AgeAnalysis> analysis);

    // The symbol of an untouched item, by its file category.
    static QString iconFor(const DiskNode& node);

    QLabel* emptyLabel() const { return empty_; }
    QLabel* summaryLabel() const { return summary_; }
    const QList<QPushButton*>& stageButtons() const { return stageButtons_; }
    QPushButton* stageAllButton() const { return stageAll_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void arrange();

    ChartActions& actions_;
    std::optional<AgeAnalysis> analysis_;
    bool hasShown_ = false;
    QVBoxLayout* outer_;
    QLabel* empty_;
    QWidget* content_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QWidget* buckets_ = nullptr;
    QWidget* heatmap_ = nullptr;
    QWidget* untouched_ = nullptr;
    QLabel* summary_ = nullptr;
    QList<QPushButton*> stageButtons_;
    QPushButton* stageAll_ = nullptr;
    // The arrangement the cards are placed in; none after a rebuild.
    std::optional<bool> twoColumns_;
};

} // namespace qv
