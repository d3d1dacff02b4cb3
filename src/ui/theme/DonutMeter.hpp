#pragma once
// A ring gauge: a `line` track, an arc of ringColor from the top clockwise
// over the clamped fraction (at least a dot), and in the middle the
// percentage ("%.1f%%", bold, 0.19 × size) over the caption (semibold,
// 0.1 × size, tracking 0.5, `faintText`).
//
// The meter's square is `size`; the 9-point strokes are centred on its
// circle, so the widget adds 4.5 on every side to keep them unclipped.

#include <QColor>
#include <QWidget>

namespace qv {

class DonutMeter : public QWidget {
    Q_OBJECT
public:
    DonutMeter(double fraction, const QColor& ringColor, qreal size, const QString& caption, QWidget* parent = nullptr);

    void setFraction(double fraction);
    void setRingColor(const QColor& color);
    void setCaption(const QString& caption);

    double fraction() const { return fraction_; }
    qreal meterSize() const { return size_; }
    QString percentText() const;
    QFont percentFont() const;
    QFont captionFont() const;

    static constexpr qreal kStroke = 9;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_;
    QColor ringColor_;
    qreal size_;
    QString caption_;
};

} // namespace qv
