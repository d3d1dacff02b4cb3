#pragma once
// The chart depth control of the Explore header: a layers symbol, a slider
// over 2 to 12 that moves continuously, and the stored depth beside it.
// Every slider movement stores the rounded whole depth in the model at once;
// the text follows the stored depth, not the slider position.

#include <QWidget>

class QLabel;
class QSlider;

namespace qv {

class AppState;

class DepthStepper : public QWidget {
    Q_OBJECT
public:
    // Slider positions are hundredths of a level.
    static constexpr int kSliderScale = 100;

    explicit DepthStepper(AppState& state, QWidget* parent = nullptr);

    void refresh();
    QSlider* slider() const { return slider_; }
    QLabel* valueLabel() const { return value_; }
    // "7 levels"
    QString accessibleValue() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyTheme();

    AppState& state_;
    QLabel* icon_;
    QSlider* slider_;
    QLabel* value_;
};

} // namespace qv
