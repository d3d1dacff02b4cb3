#pragma once
// Values a window hands down to every widget inside it: the current Theme
// and the snapshot mode.
//
// A widget reads the value stored on itself or on its nearest ancestor
// (parent widgets, and for dialogs the window they belong to); with none
// stored it reads Themes::paper() and snapshot mode off. Setting a theme that
// differs from the stored one sends a ThemeChanged event to the widget and
// every descendant and schedules a repaint; widgets that cache colours
// (palettes, fonts) re-apply them on that event, on Polish and on
// ParentChange. GUI thread only.

#include "ui/theme/Theme.hpp"

#include <QEvent>

#include <functional>

class QWidget;

namespace qv::ThemeEnvironment {

Theme theme(const QWidget* widget);
void setTheme(QWidget* widget, const Theme& theme);
// Removes a theme stored on the widget so it reads its ancestors' again.
void clearTheme(QWidget* widget);

bool snapshotMode(const QWidget* widget);
void setSnapshotMode(QWidget* widget, bool on);

// Runs apply with the widget's theme now and again after each environment
// event of the widget, for as long as the widget lives: colours taken from the
// theme this way follow a theme switch. A later call with the same key on the
// same widget replaces the earlier one.
void follow(QWidget* widget, const char* key, std::function<void(const Theme&)> apply);
// Calls changed after each environment event that brought the widget a
// theme other than the one it last had: for widgets that build their parts
// with the theme's colours and build them again when it changes.
void onThemeChange(QWidget* widget, const char* key, std::function<void()> changed);
// Stops what follow() set up under that key, when anything.
void unfollow(QWidget* widget, const char* key);
// Gives a window of its own (an alert, a sheet) the palette of its theme,
// now and after every switch: it shows neither the desktop's colours nor
// those of an earlier theme.
void followPalette(QWidget* widget);

// The event type sent when the theme of a widget's window changed.
QEvent::Type themeChangedEvent();
// True for the events after which a widget should re-read the environment.
bool isEnvironmentEvent(const QEvent* event);
// The same, and also a widget's showing: a part polished before it was put
// into its window, whose ancestor was then reparented, learns its window's
// theme no other way.
bool isEnvironmentOrShowEvent(const QEvent* event);

} // namespace qv::ThemeEnvironment
