#pragma once
// A 1-point rule between parts of a screen, sheet or card, in the line colour
// of the window's theme, read when it paints (so it follows a theme switch).
// Horizontal rules stretch across their column, vertical ones down their row.
// GUI thread only.

#include <QWidget>

namespace qv {

class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation orientation_;
};

} // namespace qv
