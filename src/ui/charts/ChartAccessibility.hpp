#pragma once
// Accessible item lists for charts that paint their items: a widget that
// implements AccessibleItemSource is presented to assistive technology as a
// list of buttons, one per item (at most 200), each pressable (select) and
// carrying the widget's named actions ("Open", "Quick Look", ...).
//
// ChartAccessibility::install() registers the interface factory once per
// process; widgets call it from their constructor. GUI thread only.

#include "core/scan/DiskNode.hpp"

#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

namespace qv {

class AccessibleItemSource {
public:
    virtual ~AccessibleItemSource() = default;
    // False leaves the widget's own accessible children in place.
    virtual bool presentsItems() const { return true; }
    // The items to present, in order; callers cap them at 200.
    virtual std::vector<DiskNodePtr> accessibleItems() = 0;
    virtual QString accessibleItemLabel(const DiskNode& node) const;
    // Named actions offered besides pressing, in order.
    virtual QStringList accessibleItemActions() const { return {}; }
    // Runs a named action, or the press (select) for an empty name.
    virtual void runAccessibleItemAction(const DiskNodePtr& node, const QString& action) = 0;
    // Whether the item is the selection.
    virtual bool isAccessibleItemSelected(const DiskNode&) const { return false; }
    // Where the item is drawn, in the widget's coordinates; empty where the
    // source does not say, and then the item reports the whole widget.
    virtual QRect accessibleItemRect(const DiskNode&) const { return {}; }
};

namespace ChartAccessibility {
void install();
// The labels a source's widget presents now (tests).
QStringList presentedLabels(QObject* widget);
} // namespace ChartAccessibility

} // namespace qv
