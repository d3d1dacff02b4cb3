#pragma once
// A labelled row with a thin proportional bar underneath: a 7-point dot of
// `color`, the title (qvBody, `ink`, one line, shortened in the middle), a
// gap of at least 8, the value (size 12, `muted`); 5 below, a 3-high `cardAlt`
// track with a `color` fill of W × clamped fraction (at least 3). Inset 3
// above and below and, when selected, 6 at the sides on a faint `accent`
// rounded background. Not clickable by itself.

#include <QColor>
#include <QWidget>

namespace qv {

class MiniBarRow : public QWidget {
    Q_OBJECT
public:
    MiniBarRow(const QString& title, const QString& value, double fraction, const QColor& color, bool selected,
               QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool selected() const { return selected_; }
    // Where the parts go at the current size (tests).
    QRectF trackRect() const;
    QRectF fillRect() const;
    QString displayedTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF contentRect() const;
    QRectF titleRect() const;

    QString title_;
    QString value_;
    double fraction_;
    QColor color_;
    bool selected_;
};

} // namespace qv
