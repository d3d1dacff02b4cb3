#pragma once
// The window manager's decoration around a top-level window (title bar and
// border), as the windows that place or size themselves need it. GUI thread only.

#include <QMargins>

class QWidget;

namespace qv {

// The frame minus the inside, as the window manager drew it; null while it
// has drawn none (before the first show).
QMargins decoration(const QWidget* window);

// Room for a title bar and a border, for a window whose decoration is not
// known yet.
QMargins estimatedDecoration(const QWidget* window);

} // namespace qv
