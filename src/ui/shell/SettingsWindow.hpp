#pragma once
// The settings window: a separate window of exactly 560 × 600 on the theme's
// paper. Its content is the settings screen, placed with setContent(). Esc
// closes it.

#include <QMargins>
#include <QWidget>

class QVBoxLayout;

namespace qv {

class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* parent = nullptr);

    // Takes over the settings screen (replacing any earlier one).
    void setContent(QWidget* content);
    // Shows the window, or brings it to the front when already shown. It
    // opens where it was left while that lies mostly over the owner (when
    // given), else centred over the owner (the first time, and after the
    // owner moved away). Either way it is kept inside the free area of the
    // screen.
    void present(const QWidget* owner = nullptr);

    static constexpr QSize kSize{560, 600};

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void place(const QWidget* owner);

    QVBoxLayout* layout_;
    bool placed_ = false;
    QMargins lastDecoration_;
    QWidget* content_ = nullptr;
};

} // namespace qv
