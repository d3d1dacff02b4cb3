#include "ui/theme/ThemeEnvironment.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace qv::ThemeEnvironment {
namespace {
constexpr const char* kThemeProperty = "qv.theme";
constexpr const char* kSnapshotProperty = "qv.snapshotMode";

QVariant lookUp(const QWidget* widget, const char* name)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(name);
        if (value.isValid()) {
            return value;
        }
    }
    return {};
}

void notifyTree(QWidget* root)
{
    QEvent event(themeChangedEvent());
    QCoreApplication::sendEvent(root, &event);
    root->update();
    // Handlers may rebuild their subtree, so hold the children weakly.
    QList<QPointer<QWidget>> children;
    for (QWidget* child : root->findChildren<QWidget*>()) {
        children.append(child);
    }
    for (const QPointer<QWidget>& child : children) {
        if (!child) {
            continue;
        }
        QEvent childEvent(themeChangedEvent());
        QCoreApplication::sendEvent(child, &childEvent);
        child->update();
    }
}
} // namespace

Theme theme(const QWidget* widget)
{
    const QVariant value = lookUp(widget, kThemeProperty);
    return value.isValid() ? value.value<Theme>() : Themes::paper();
}

void setTheme(QWidget* widget, const Theme& newTheme)
{
    if (!widget) {
        return;
    }
    const QVariant stored = widget->property(kThemeProperty);
    // Readers refresh only when the theme really changed.
    if (stored.isValid() && stored.value<Theme>() == newTheme) {
        return;
    }
    const Theme before = theme(widget);
    widget->setProperty(kThemeProperty, QVariant::fromValue(newTheme));
    if (before != newTheme) {
        notifyTree(widget);
    }
}

void clearTheme(QWidget* widget)
{
    if (!widget || !widget->property(kThemeProperty).isValid()) {
        return;
    }
    const Theme before = theme(widget);
    widget->setProperty(kThemeProperty, QVariant());
    if (before != theme(widget)) {
        notifyTree(widget);
    }
}

bool snapshotMode(const QWidget* widget)
{
    const QVariant value = lookUp(widget, kSnapshotProperty);
    return value.isValid() && value.toBool();
}

void setSnapshotMode(QWidget* widget, bool on)
{
    if (!widget) {
        return;
    }
    widget->setProperty(kSnapshotProperty, on);
    notifyTree(widget);
}

QEvent::Type themeChangedEvent()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool isEnvironmentEvent(const QEvent* event)
{
    const auto type = event->type();
    return type == themeChangedEvent() || type == QEvent::Polish || type == QEvent::ParentChange;
}

} // namespace qv::ThemeEnvironment
