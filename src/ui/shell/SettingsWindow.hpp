#pragma once
// The settings window: a separate window of exactly 560 × 600 on the theme's
// paper. Its content is the settings screen, placed with setContent(). Esc
// closes it.

#include <QWidget>

class QVBoxLayout;

namespace qv {

class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* parent = nullptr);

    // Takes over the settings screen (replacing any earlier one).
    void setContent(QWidget* content);
    // Shows the window, or brings it to the front when already shown.
    void present();

    static constexpr QSize kSize{560, 600};

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
};

} // namespace qv
