#pragma once
// A small indeterminate spinner (16 × 16). It animates only while visible.

#include <QWidget>

class QTimer;

namespace qv {

class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(int side = 16, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* timer_;
    int step_ = 0;
};

} // namespace qv
