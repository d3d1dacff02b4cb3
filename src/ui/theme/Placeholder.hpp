#pragma once
// The centred placeholder of an empty list or search: a symbol over a headline,
// with a caption under it when one is given. It takes all the room its parent
// gives and centres its content both ways. The symbol is drawn light at 28
// points in the theme's faint colour, the headline in ink, the caption in
// muted; all three follow theme changes. The caption wraps itself, lines
// centred, to at most kCaptionWidth and is never cut; a short one is not
// stretched.

#include <QString>

class QLabel;
class QWidget;

namespace qv {

struct Placeholder {
    QWidget* widget = nullptr;
    QLabel* title = nullptr;
    QLabel* caption = nullptr; // null without a caption

    static constexpr int kCaptionWidth = 340;
    static constexpr int kSymbolSize = 28;

    // A new placeholder; its widget has no parent yet.
    static Placeholder make(const QString& icon, const QString& title, const QString& caption = {});
};

} // namespace qv
