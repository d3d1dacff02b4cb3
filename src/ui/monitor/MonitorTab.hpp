#pragma once
// The Monitor screen: four meters (CPU, memory, free space, network), the
// note on space available for important usage, a notice when the figures are
// stale, and the 40 first processes in the chosen ranking. It measures
// nothing itself: showing it starts the application's sampler, hiding it
// stops it. GUI thread only.

#include <QWidget>

#include <vector>

class QButtonGroup;
class QGridLayout;
class QLabel;
class QTimer;

namespace qv {

class AppState;
class SystemMonitor;

class MonitorTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 40;

    MonitorTab(AppState& state, QWidget* parent = nullptr);

    // Test access.
    QLabel* samplingLabel() const { return sampling_; }
    QLabel* staleLabel() const { return stale_; }
    QButtonGroup* rankingButtons() const { return ranking_; }
    int shownRows() const;
    QString cell(int row, int column) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshStale();
    void placeMeters();

    AppState& state_;
    SystemMonitor& monitor_;
    QWidget* content_;
    QLabel* sampling_;
    QWidget* figures_;
    QGridLayout* meterGrid_;
    std::vector<QWidget*> meters_;
    QLabel* capacity_;
    QLabel* stale_;
    QButtonGroup* ranking_;
    QGridLayout* table_;
    std::vector<std::vector<QLabel*>> cells_;
    QTimer* staleTimer_;
    int meterColumns_ = 0;
};

} // namespace qv
