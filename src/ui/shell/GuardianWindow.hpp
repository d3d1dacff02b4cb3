#pragma once
// The guardian: a frameless panel opened from the tray icon or from the View
// menu, closed by clicking elsewhere. Its content is the guardian screen,
// placed with setContent().

#include <QWidget>

class QVBoxLayout;

namespace qv {

class GuardianWindow : public QWidget {
    Q_OBJECT
public:
    explicit GuardianWindow(QWidget* parent = nullptr);

    void setContent(QWidget* content);
    // Opens the panel from a point on screen (a tray icon's corner): below
    // it, or above it when the screen has no room below, wholly inside the
    // screen's free area and kept there when a refresh grows it; or closes
    // it when it is open.
    void toggleAt(const QPoint& anchor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr qreal kRadius = 12;

    void place();

    bool roundedByShape_ = true;
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
    QPoint anchor_;
};

} // namespace qv
