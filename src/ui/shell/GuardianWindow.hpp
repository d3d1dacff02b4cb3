#pragma once
// The guardian: a frameless panel opened from the tray icon (or, on desktops
// without a tray, from the View menu), closed by clicking elsewhere. Its
// content is the guardian screen, placed with setContent().

#include <QWidget>

class QVBoxLayout;

namespace qv {

class GuardianWindow : public QWidget {
    Q_OBJECT
public:
    explicit GuardianWindow(QWidget* parent = nullptr);

    void setContent(QWidget* content);
    // Opens the panel near a point on screen (kept inside that screen), or
    // closes it when it is open.
    void toggleAt(const QPoint& anchor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr qreal kRadius = 12;

    bool roundedByShape_ = true;
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
};

} // namespace qv
