#pragma once
// The centred placeholder of an empty list or search: a symbol over a headline,
// with a caption under it when one is given. The caption wraps itself, lines
// centred, to at most kCaptionWidth and is never cut; a short one is not
// stretched. The caller themes the labels.

#include <QString>

class QLabel;
class QWidget;

namespace qv {

struct Placeholder {
    QWidget* widget = nullptr;
    QLabel* symbol = nullptr;
    QLabel* title = nullptr;
    QLabel* caption = nullptr; // null without a caption

    static constexpr int kCaptionWidth = 340;

    // A new placeholder; its widget has no parent yet.
    static Placeholder make(const QString& title, const QString& caption = {});
};

} // namespace qv
