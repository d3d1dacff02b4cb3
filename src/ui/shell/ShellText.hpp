#pragma once
// Small widget helpers for the shell's dialogs and states: themed labels that
// re-read their colours when the window's theme changes.

#include <QColor>
#include <QFont>
#include <QLabel>

#include <functional>

namespace qv {

struct Theme;

class ThemedLabel : public QLabel {
    Q_OBJECT
public:
    using ColorRole = std::function<QColor(const Theme&)>;
    ThemedLabel(const QString& text, const QFont& font, ColorRole color, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void apply();
    QFont font_;
    ColorRole color_;
};

// A label that wraps onto as many lines as it needs and is never cut short.
ThemedLabel* wrappingLabel(const QString& text, const QFont& font, ThemedLabel::ColorRole color,
                           QWidget* parent = nullptr);

} // namespace qv
