/*
 * Shows a row of options as buttons inside a capsule and keeps the chosen value. The pill holds
 * all state; each button stores only its index and asks the pill for its option, its selected
 * state and the layout flags whenever it measures or paints itself. A click or setSelection
 * changes the value, then refreshSegments makes the buttons measure and paint again. The options
 * are fixed at construction, so an index stays valid for a button's life.
 */
#include "ui/theme/SegmentedPill.hpp"

#include "ui/theme/Drawing.hpp"
#include "ui/theme/KeyboardFocus.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

namespace qv {
namespace {

constexpr int kContentGap = 6;

class Segment : public QAbstractButton {
public:
    Segment(SegmentedPill* pill, int index) : QAbstractButton(pill), pill_(pill), index_(index)
    {
        const auto& option = pill->options()[static_cast<size_t>(index)];
        setToolTip(option.label.value_or(QString()));
        setAccessibleName(option.label.value_or(option.systemImage));
        setFocusPolicy(Qt::TabFocus);
        KeyboardFocus::setRingRadius(this, 999);
        setFont(Fonts::qvBodyMedium());
    }

    bool showsLabel() const
    {
        const auto& option = pill_->options()[static_cast<size_t>(index_)];
        return pill_->isSelected(index_) && pill_->showsSelectedLabel() && option.label.has_value();
    }

    int symbolSize() const { return pill_->compact() ? 12 : 13; }

    QSize sizeHint() const override
    {
        const auto& option = pill_->options()[static_cast<size_t>(index_)];
        // The padding follows the pill's flag, not the option's label, so a selected option
        // without a label still gets 12 on each side when labels are shown.
        const int pad = SegmentedPill::sidePadding(pill_->isSelected(index_), pill_->showsSelectedLabel(), pill_->compact());
        int width = symbolSize() + 2;
        if (showsLabel()) {
            width += kContentGap + QFontMetrics(font()).horizontalAdvance(*option.label);
        }
        // A regular unselected segment is 13 + 2 + 2 * 9 = 33 wide; selected with a label 40 wide
        // it is 15 + 6 + 40 + 2 * 12 = 85.
        return QSize(width + 2 * pad, pill_->compact() ? 26 : 30);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = ThemeEnvironment::theme(this);
        const auto& option = pill_->options()[static_cast<size_t>(index_)];
        const bool selected = pill_->isSelected(index_);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (selected) {
            painter.fillPath(Drawing::roundedRect(QRectF(rect()), theme.cornerPill), theme.ink);
        }
        const QColor fg = selected ? theme.onAccent : theme.muted;
        const int pad = SegmentedPill::sidePadding(selected, pill_->showsSelectedLabel(), pill_->compact());
        const qreal side = symbolSize() + 2;
        Symbols::paint(painter, option.systemImage, QRectF(pad, (height() - side) / 2.0, side, side), fg, 1.2);
        if (showsLabel()) {
            painter.setPen(fg);
            painter.setFont(font());
            painter.drawText(QRectF(pad + side + kContentGap, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                             *option.label);
        }
    }

private:
    SegmentedPill* pill_;
    int index_;
};

} // namespace

SegmentedPill::SegmentedPill(std::vector<SegmentOption> options, bool showsSelectedLabel, bool compact, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), showsSelectedLabel_(showsSelectedLabel), compact_(compact)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    // Ties the pill's size to the layout's hint, so it widens and narrows as the selected label
    // comes and goes.
    row->setSizeConstraint(QLayout::SetFixedSize);
    for (int i = 0; i < static_cast<int>(options_.size()); ++i) {
        auto* segment = new Segment(this, i);
        segments_.append(segment);
        row->addWidget(segment, 0, Qt::AlignVCenter);
        connect(segment, &QAbstractButton::clicked, this, [this, i] {
            // Store and refresh come before the signal, so a slot that reads selection() or
            // isSelected() sees the new value.
            selection_ = options_[static_cast<size_t>(i)].value;
            refreshSegments();
            emit selectionWritten(selection_);
        });
    }
    if (options_.empty()) {
        // Only the bordered capsule around the inset.
        setFixedSize(6, compact_ ? 32 : 36);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SegmentedPill::setSelection(const QVariant& value)
{
    // Emits nothing, so a slot of selectionWritten may set the value back without starting a loop.
    selection_ = value;
    refreshSegments();
}

bool SegmentedPill::isSelected(int index) const
{
    // An invalid selection matches nothing, not even an option whose own value is invalid.
    return index >= 0 && index < static_cast<int>(options_.size()) && selection_.isValid()
        && options_[static_cast<size_t>(index)].value == selection_;
}

int SegmentedPill::sidePadding(bool selected, bool showsSelectedLabel, bool compact)
{
    if (selected && showsSelectedLabel) {
        return 12;
    }
    return compact ? 7 : 9;
}

QList<QWidget*> SegmentedPill::segments() const { return segments_; }

void SegmentedPill::refreshSegments()
{
    for (QWidget* segment : segments_) {
        // Label and padding depend on the selection, so the size hint may have changed, not just
        // the colours.
        segment->updateGeometry();
        segment->update();
    }
    if (layout()) {
        layout()->invalidate();
    }
    update();
}

void SegmentedPill::paintEvent(QPaintEvent*)
{
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter painter(this);
    Drawing::fillAndOutline(painter, QRectF(rect()), theme.cornerPill, theme.cardAlt, theme.line);
}

} // namespace qv
