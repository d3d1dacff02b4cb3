#pragma once
// What the charts need from outside the model: the preview window, the file
// manager and the Review Queue. The window hands one set to the Explore
// screen; tests pass recording functions.
//
// A missing function means the service is not available: preview and reveal
// then do nothing, and "Add to Cleanup" is disabled rather than offered as
// an action that would silently do nothing.

#include "core/scan/DiskNode.hpp"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace qv {

struct ChartServices {
    // Shows the in-app preview of the given paths.
    std::function<void(const QStringList& paths)> quickLook;
    // Shows the item selected in the file manager. Defaults to
    // DesktopActions::revealInFileManager when left empty by withDefaults().
    std::function<void(const QString& path)> reveal;
    // Stages a node for review with a reason text; refusals are the queue's
    // to report.
    std::function<void(const DiskNodePtr& node, const QString& reason)> stage;
    // Stages several nodes as one request, so the queue reports every
    // refusal at once.
    std::function<void(const std::vector<DiskNodePtr>& nodes, const QString& reason)> stageAll;
    // The cleanup policy's refusal of a node judged by its path alone (no
    // file read), for lists that would otherwise offer what the queue will
    // refuse; empty: nothing is refused in advance.
    std::function<std::optional<QString>(const DiskNodePtr& node)> stagingRefusal;

    // The same set with the platform default filled in where one exists.
    ChartServices withDefaults() const;
};

} // namespace qv
