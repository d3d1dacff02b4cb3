/*
 * Exposes items that have no widget of their own as child interfaces of the widget that paints
 * them. factory() wraps a widget that is also an AccessibleItemSource in an ItemListAccessible,
 * whose queries call sync() to build one ItemAccessible for each item and register it with Qt.
 * Labels, rectangles, selection and actions are not stored but asked from the source at each call.
 * The list owns the registrations and has to delete them through forget().
 */
#include "ui/charts/ChartAccessibility.hpp"

#include "core/layout/ChartFilter.hpp"
#include "core/layout/ExploreRules.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>

namespace qv {

QString AccessibleItemSource::accessibleItemLabel(const DiskNode& node) const
{
    return ChartText::accessibleLabel(node);
}

namespace {

class ItemListAccessible;

// One item of a list: a button without a widget of its own.
class ItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // source is the same object as owner, seen through its other base class. It is held as a raw
    // pointer, so a method may use it only after checking that owner_ is still set.
    ItemAccessible(QWidget* owner, AccessibleItemSource* source, DiskNodePtr node)
        : owner_(owner), source_(source), node_(std::move(node))
    {
    }

    bool isValid() const override { return !owner_.isNull(); }
    // An item has no QObject, so Qt cannot look it up by object; it is reachable only through the
    // id it was registered under.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return owner_ ? owner_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && owner_ ? source_->accessibleItemLabel(*node_) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!owner_) {
            return {};
        }
        const QRect item = source_->accessibleItemRect(*node_);
        const QRect local = item.isEmpty() ? owner_->rect() : item;
        // Accessibility rectangles are in screen coordinates. An item at (10, 20) in a widget
        // whose corner is at (100, 200) on the screen reports (110, 220) with its size unchanged.
        return {owner_->mapToGlobal(local.topLeft()), local.size()};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        // Asked afresh each time, so a new selection shows without rebuilding the children.
        s.selected = owner_ && source_->isAccessibleItemSelected(*node_);
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast must come before the conversion to void*: the action interface is a second base
        // class and its address differs from that of the object.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + (owner_ ? source_->accessibleItemActions() : QStringList{});
    }
    void doAction(const QString& name) override
    {
        if (!owner_) {
            return;
        }
        // The standard press action becomes the empty name that the source takes as a press; other
        // names pass through unchanged.
        source_->runAccessibleItemAction(node_, name == pressAction() ? QString() : name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    const DiskNodePtr& node() const { return node_; }

private:
    QPointer<QWidget> owner_;
    AccessibleItemSource* source_;
    DiskNodePtr node_;
};

// The widget with its items as children.
class ItemListAccessible : public QAccessibleWidget {
public:
    ItemListAccessible(QWidget* widget, AccessibleItemSource* source)
        : QAccessibleWidget(widget, QAccessible::List), source_(source)
    {
    }
    // The children are registered with Qt and not owned by C++ members, so they would outlive the
    // list if they were not deleted here.
    ~ItemListAccessible() override { forget(); }

    int childCount() const override
    {
        if (!source_->presentsItems()) {
            // The source has stopped presenting items, so children built earlier are dropped
            // before the widget's own are counted.
            forget();
            return QAccessibleWidget::childCount();
        }
        sync();
        return int(ids_.size());
    }
    QAccessibleInterface* child(int index) const override
    {
        if (!source_->presentsItems()) {
            return QAccessibleWidget::child(index);
        }
        sync();
        return index >= 0 && index < int(ids_.size()) ? QAccessible::accessibleInterface(ids_[size_t(index)])
                                                       : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!source_->presentsItems()) {
            return QAccessibleWidget::indexOfChild(child);
        }
        sync();
        for (size_t i = 0; i < ids_.size(); ++i) {
            // Registered interfaces keep their address until forget(), so comparing pointers
            // identifies the child.
            if (QAccessible::accessibleInterface(ids_[i]) == child) {
                return int(i);
            }
        }
        return -1;
    }

private:
    // Deletes the registered children and clears both lists together; a shown_ left behind would
    // make sync() believe the deleted children still exist. It is const, with mutable members,
    // because Qt's queries are const.
    void forget() const
    {
        for (QAccessible::Id id : ids_) {
            QAccessible::deleteAccessibleInterface(id);
        }
        ids_.clear();
        shown_.clear();
    }

    // Brings the children in line with the source's current items. Asking the source may itself
    // trigger work, such as a chart's pending layout.
    void sync() const
    {
        std::vector<DiskNodePtr> items = source_->accessibleItems();
        // Cut before the comparison, so changes past the limit rebuild nothing: with 250 items and
        // a limit of 200, a new item at position 230 goes unnoticed.
        if (items.size() > ExploreRules::kAccessibleItemLimit) {
            items.resize(ExploreRules::kAccessibleItemLimit);
        }
        std::vector<QUuid> ids;
        for (const auto& n : items) {
            ids.push_back(n->id);
        }
        // The same ids in the same order keep the registered children, so interfaces a client
        // already holds stay valid between queries. A changed order counts as a change.
        if (ids == shown_) {
            return;
        }
        forget();
        shown_ = ids;
        for (const auto& n : items) {
            // Registration hands the new object to Qt, which keeps it until forget() deletes it by
            // id.
            ids_.push_back(QAccessible::registerAccessibleInterface(new ItemAccessible(widget(), source_, n)));
        }
    }

    AccessibleItemSource* source_;
    // ids_ and shown_ run in parallel: entry i of each belongs to the same item.
    mutable std::vector<QAccessible::Id> ids_;
    mutable std::vector<QUuid> shown_;
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    // A cross-cast, since the source is not a base of QWidget. A null object or any other widget
    // ends in null, which leaves Qt to use its other factories.
    if (auto* source = dynamic_cast<AccessibleItemSource*>(widget)) {
        return new ItemListAccessible(widget, source);
    }
    return nullptr;
}

} // namespace

namespace ChartAccessibility {

void install()
{
    // The initialiser of a static local runs once, so each widget's constructor can call install()
    // without adding the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

QStringList presentedLabels(QObject* widget)
{
    QStringList labels;
    // Takes the route an assistive client takes, through the factory and sync(), so it reflects
    // what is really presented. A widget without an interface gives an empty list.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(widget);
    if (!list) {
        return labels;
    }
    for (int i = 0; i < list->childCount(); ++i) {
        labels << list->child(i)->text(QAccessible::Name);
    }
    return labels;
}

} // namespace ChartAccessibility

} // namespace qv
