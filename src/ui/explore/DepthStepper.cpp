/*
 * Ties a slider to the chart depth held in the navigation state. A movement goes through
 * chooseRenderDepth(), and refresh() then reads the depth back for the text, the accessible
 * description and, outside a drag, the slider itself. Code that changes the depth elsewhere has to
 * call refresh() to update the control.
 */
#include "ui/explore/DepthStepper.hpp"

#include "core/layout/ExploreRules.hpp"
#include "core/state/AppState.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/charts/ChartSymbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>

namespace qv {

DepthStepper::DepthStepper(AppState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    icon_ = new QLabel(this);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(ExploreRules::kMinDepth * kSliderScale, ExploreRules::kMaxDepth * kSliderScale);
    // One key or page step is a whole level, 700 to 800 for instance. With a step of 1, position
    // 701 would round to depth 7 and refresh() would put the slider back at 700, so the keys would
    // seem dead.
    slider_->setSingleStep(kSliderScale);
    slider_->setPageStep(kSliderScale);
    slider_->setFixedWidth(90);
    slider_->setAccessibleName(QStringLiteral("Chart folder depth"));
    value_ = new QLabel(this);
    value_->setFixedWidth(14);
    value_->setAlignment(Qt::AlignCenter);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(6);
    layout->addWidget(icon_);
    layout->addWidget(slider_);
    layout->addWidget(value_);

    // During a drag, position 740 is passed on as 7.4 and stored as depth 7; the text shows 7
    // while the handle stays at 740.
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        state_.chooseRenderDepth(ExploreRules::depthFromSlider(double(position) / kSliderScale));
        refresh();
    });
    applyTheme();
    refresh();
}

void DepthStepper::refresh()
{
    const int depth = state_.navigation().renderDepth();
    // The slider keeps the pointer's own position while it is dragged.
    if (!slider_->isSliderDown()) {
        // Without the blocker, setValue() would emit valueChanged and store the depth again as
        // though the user had chosen it.
        const QSignalBlocker block(slider_);
        slider_->setValue(depth * kSliderScale);
    }
    value_->setText(QString::number(depth));
    slider_->setAccessibleDescription(accessibleValue());
}

QString DepthStepper::accessibleValue() const
{
    return QString::number(state_.navigation().renderDepth()) + QStringLiteral(" levels");
}

void DepthStepper::paintEvent(QPaintEvent*)
{
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Drawing::fillAndOutline(painter, QRectF(rect()), 999, theme.cardAlt, theme.line);
}

bool DepthStepper::event(QEvent* event)
{
    if (ThemeEnvironment::isEnvironmentEvent(event)) {
        applyTheme();
    }
    return QWidget::event(event);
}

// The icon's pixmap and the label's palette hold fixed colours, so event() calls this again when
// the theme environment changes; the background looks its colours up at each paint.
void DepthStepper::applyTheme()
{
    const Theme theme = ThemeEnvironment::theme(this);
    icon_->setPixmap(ChartSymbols::icon(QStringLiteral("square.stack.3d.up"), theme.faint, 12).pixmap(12, 12));
    QFont font = Fonts::system(12, QFont::DemiBold);
    value_->setFont(font);
    QPalette palette = value_->palette();
    palette.setColor(QPalette::WindowText, theme.muted);
    value_->setPalette(palette);
}

} // namespace qv
