#pragma once
// Where the user is in the shown scan: the focus, the selection, the path
// trail, the back and forward histories, the paging of the focused folder,
// the chart and its grouping, depth and name filter, and the remembered
// chart scroll positions. Written by AppState's navigation operations.
//
// GUI thread only. Every setter stores the value and emits its own signal,
// then changed(), for an observer of the whole part.

#include "core/layout/Visualization.hpp"
#include "core/scan/DiskNode.hpp"
#include "core/scan/GroupedTree.hpp"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QString>

#include <optional>

#include <vector>

namespace qv {

class NavigationState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoadingFolder READ isLoadingFolder NOTIFY isLoadingFolderChanged)
    Q_PROPERTY(int folderPage READ folderPage NOTIFY folderPageChanged)
    Q_PROPERTY(bool hasMoreChildren READ hasMoreChildren NOTIFY hasMoreChildrenChanged)
    Q_PROPERTY(qv::Visualization visualization READ visualization NOTIFY visualizationChanged)
    Q_PROPERTY(qv::GroupMode groupMode READ groupMode NOTIFY groupModeChanged)
    Q_PROPERTY(int renderDepth READ renderDepth NOTIFY renderDepthChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY searchQueryChanged)

public:
    explicit NavigationState(QObject* parent = nullptr) : QObject(parent) {}

    DiskNodePtr focus() const { return focus_; }
    void setFocus(DiskNodePtr value);
    DiskNodePtr selection() const { return selection_; }
    void setSelection(DiskNodePtr value);
    const std::vector<DiskNodePtr>& pathTrail() const { return pathTrail_; }
    void setPathTrail(std::vector<DiskNodePtr> value);
    const std::vector<DiskNodePtr>& backHistory() const { return backHistory_; }
    void setBackHistory(std::vector<DiskNodePtr> value);
    const std::vector<DiskNodePtr>& forwardHistory() const { return forwardHistory_; }
    void setForwardHistory(std::vector<DiskNodePtr> value);
    bool isLoadingFolder() const { return isLoadingFolder_; }
    void setIsLoadingFolder(bool value);
    int folderPage() const { return folderPage_; }
    void setFolderPage(int value);
    bool hasMoreChildren() const { return hasMoreChildren_; }
    void setHasMoreChildren(bool value);
    // How many children the next page of the focus holds (at most a page),
    // read with the page before it; none while unknown. Read only while
    // hasMoreChildren.
    std::optional<qint64> nextPageCount() const { return nextPageCount_; }
    void setNextPageCount(std::optional<qint64> value);
    // Folders anywhere below the focus, read with its first page; none while unknown.
    std::optional<qint64> focusFolderCount() const { return focusFolderCount_; }
    void setFocusFolderCount(std::optional<qint64> value);
    const QHash<QString, QPointF>& viewportPositions() const { return viewportPositions_; }
    void setViewportPositions(QHash<QString, QPointF> value);
    Visualization visualization() const { return visualization_; }
    void setVisualization(Visualization value);
    GroupMode groupMode() const { return groupMode_; }
    void setGroupMode(GroupMode value);
    int renderDepth() const { return renderDepth_; }
    void setRenderDepth(int value);
    QString searchQuery() const { return searchQuery_; }
    void setSearchQuery(QString value);
    // The shown folder's grouping is being read (the chart root shows no
    // groups until it arrives).
    bool isGrouping() const { return isGrouping_; }
    void setIsGrouping(bool value);

signals:
    // After every change below.
    void changed();

    void focusChanged();
    void selectionChanged();
    void pathTrailChanged();
    void backHistoryChanged();
    void forwardHistoryChanged();
    void isLoadingFolderChanged();
    void folderPageChanged();
    void hasMoreChildrenChanged();
    void nextPageCountChanged();
    void focusFolderCountChanged();
    void viewportPositionsChanged();
    void visualizationChanged();
    void groupModeChanged();
    void renderDepthChanged();
    void searchQueryChanged();
    void isGroupingChanged();
    // The grouped chart root was replaced (a grouping read arrived).
    void groupedTreeChanged();

private:
    DiskNodePtr focus_;
    DiskNodePtr selection_;
    std::vector<DiskNodePtr> pathTrail_;
    std::vector<DiskNodePtr> backHistory_;
    std::vector<DiskNodePtr> forwardHistory_;
    bool isLoadingFolder_ = false;
    int folderPage_ = 0;
    bool hasMoreChildren_ = false;
    std::optional<qint64> nextPageCount_;
    std::optional<qint64> focusFolderCount_;
    QHash<QString, QPointF> viewportPositions_;
    Visualization visualization_ = Visualization::topSizes;
    GroupMode groupMode_ = GroupMode::byFolder;
    int renderDepth_ = 7;
    QString searchQuery_;
    bool isGrouping_ = false;
};

} // namespace qv
