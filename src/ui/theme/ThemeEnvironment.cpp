/*
 * Keeps the theme and the snapshot flag as dynamic properties on widgets and finds them by walking
 * up the parent chain from the widget that asks, so nothing is copied down the tree. A setter
 * writes the property, then sends the theme event to the widget and its descendants. follow()
 * parks a callback in a Follower, a child object that filters its widget's events and runs the
 * callback with a freshly looked-up theme. onThemeChange() and followPalette() are thin layers
 * over follow().
 */
#include "ui/theme/ThemeEnvironment.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>

namespace qv::ThemeEnvironment {
namespace {
constexpr const char* kThemeProperty = "qv.theme";
constexpr const char* kSnapshotProperty = "qv.snapshotMode";

// Starts at the widget itself, so its own value wins over an ancestor's. An invalid QVariant, also
// the result for a null widget, means that nothing was stored.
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

// Re-applies a widget's theme colours after each environment event.
class Follower : public QObject {
public:
    // Being the widget's child, the follower dies with it, and run() may cast parent() back to
    // QWidget.
    Follower(QWidget* widget, std::function<void(const Theme&)> apply) : QObject(widget), apply_(std::move(apply))
    {
        widget->installEventFilter(this);
    }
    void setApply(std::function<void(const Theme&)> apply) { apply_ = std::move(apply); }
    void run() { apply_(theme(static_cast<QWidget*>(parent()))); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && isEnvironmentOrShowEvent(event)) {
            run();
        }
        return false;
    }

private:
    std::function<void(const Theme&)> apply_;
};

Follower* findFollower(QWidget* widget, const char* key)
{
    const QString name = QString::fromLatin1(key);
    for (QObject* child : widget->children()) {
        // Follower has no Q_OBJECT, so qobject_cast would not do here. The object name carries the
        // key.
        if (auto* follower = dynamic_cast<Follower*>(child); follower && follower->objectName() == name) {
            return follower;
        }
    }
    return nullptr;
}

void notifyTree(QWidget* root)
{
    QEvent event(themeChangedEvent());
    QCoreApplication::sendEvent(root, &event);
    root->update();
    // Handlers may rebuild their subtree, so hold the children weakly.
    QList<QPointer<QWidget>> children;
    // Collected after the root has handled its event, so parts it has just rebuilt are in the list
    // too.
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
    // Compares what the widget effectively read before: storing paper on a widget that already
    // drew as paper keeps the property but sends no event.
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
    // An invalid QVariant removes a dynamic property, so the next lookup goes on to the ancestors.
    widget->setProperty(kThemeProperty, QVariant());
    if (before != theme(widget)) {
        notifyTree(widget);
    }
}

void follow(QWidget* widget, const char* key, std::function<void(const Theme&)> apply)
{
    if (!widget) {
        return;
    }
    if (Follower* existing = findFollower(widget, key)) {
        existing->setApply(std::move(apply));
        existing->run();
        return;
    }
    auto* follower = new Follower(widget, std::move(apply));
    follower->setObjectName(QString::fromLatin1(key));
    follower->run();
}

void onThemeChange(QWidget* widget, const char* key, std::function<void()> changed)
{
    // follow() runs the callback at once, while last is still empty, so that first run just
    // records the theme. The shared pointer lets copies of the std::function share one record.
    auto last = std::make_shared<std::optional<Theme>>();
    follow(widget, key, [last, changed = std::move(changed)](const Theme& now) {
        const bool differs = last->has_value() && **last != now;
        *last = now;
        if (differs) {
            changed();
        }
    });
}

void unfollow(QWidget* widget, const char* key)
{
    if (!widget) {
        return;
    }
    delete findFollower(widget, key);
}

void followPalette(QWidget* widget)
{
    follow(widget, "qv.palette", [widget](const Theme& theme) { widget->setPalette(theme.palette()); });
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
    // The flag travels with the theme event and is announced even when its value did not change.
    notifyTree(widget);
}

QEvent::Type themeChangedEvent()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool isEnvironmentOrShowEvent(const QEvent* event)
{
    return event->type() == QEvent::Show || isEnvironmentEvent(event);
}

bool isEnvironmentEvent(const QEvent* event)
{
    const auto type = event->type();
    return type == themeChangedEvent() || type == QEvent::Polish || type == QEvent::ParentChange;
}

} // namespace qv::ThemeEnvironment
