#pragma once
// The product's mark: a dark rounded tile with the two-letter monogram in two
// bright strokes, drawn as vectors at any size. It keeps a 1:1 aspect, fits
// and centres itself in the space it gets, and looks the same in every
// theme. Decoration only: no input, not announced to assistive tools.
//
// Geometry lives in a 128-unit design square; s = min(width, height) / 128.

#include <QPainterPath>
#include <QWidget>

namespace qv {

class QuorvaneMark : public QWidget {
    Q_OBJECT
public:
    explicit QuorvaneMark(QWidget* parent = nullptr);

    struct Geometry {
        QRectF tile;        // in widget coordinates
        qreal cornerRadius; // 30 × s
        qreal strokeWidth;  // 9 × s
        qreal scale;        // s
    };
    static Geometry geometry(const QSizeF& offered);

    // The two glyph outlines in design units (first closed, second open).
    static QPainterPath firstGlyph();
    static QPainterPath secondGlyph();

    // Draws the mark into any painter (the sidebar, icons, tests).
    static void paint(QPainter& painter, const QSizeF& offered);

    static QColor tileColor();
    static QColor strokeColor();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qv
