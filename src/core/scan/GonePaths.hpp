#pragma once
// Paths that have left the disk since the shown scan measured it (moved to
// the Trash by a cleanup run), and the one way a measured tree or list drops
// them: a gone folder takes everything below it along, and every folder
// above a gone item loses its sizes and file count.
//
//   GonePaths gone;
//   gone.add("/home/u/project/node_modules");
//   DiskNodePtr shown = gone.prune(scan.root);       // a new spine, the rest shared
//   rows = gone.filter(std::move(rows));              // index rows of one folder
//
// A plain value: copy it into work on another thread.

#include "core/scan/DiskNode.hpp"

#include <QSet>
#include <QString>

#include <vector>

namespace qv {

class GonePaths {
public:
    void add(const QString& path);
    bool empty() const { return paths_.isEmpty(); }
    // True when path is a gone path or lies below one (paths compare with case).
    bool covers(const QString& path) const;
    // True when a gone path lies strictly below path.
    bool holdsBelow(const QString& path) const;

    // The tree without what is gone. A node with nothing gone below it is
    // returned as it is; a folder that lost something is a new node with the
    // same id and fields, the kept children and smaller sizes. The root
    // itself is never dropped: a gone root comes back empty and measured 0.
    DiskNodePtr prune(const DiskNodePtr& root) const;
    // The nodes that are not gone, each pruned.
    std::vector<DiskNodePtr> filter(std::vector<DiskNodePtr> nodes) const;

private:
    QSet<QString> paths_;
};

} // namespace qv
