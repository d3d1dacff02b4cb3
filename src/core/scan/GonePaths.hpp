#pragma once
// Paths that have left the disk since the shown scan measured it (moved to
// the Trash by a cleanup run), and the one way a measured tree or list drops
// them: a gone folder takes everything below it along, and every folder
// above a gone item loses its sizes and file count.
//
// Each gone path keeps what the scan measured of it, so a folder read back
// from the index (a row without its contents) or one whose gone item sat in
// a roll-up loses those bytes and files too.
//
//   GonePaths gone;
//   gone.add("/home/u/project/node_modules", measuredNode->sizes());
//   DiskNodePtr shown = gone.prune(scan.root);       // a new spine, the rest shared
//   rows = gone.filter(std::move(rows));              // index rows of one folder
//
// A plain value: copy it into work on another thread.

#include "core/scan/DiskNode.hpp"

#include <QHash>
#include <QString>

#include <vector>

namespace qv {

class GonePaths {
public:
    // What the scan measured of an item.
    struct Sizes {
        qint64 logical = 0;
        qint64 allocated = 0;
        qint64 files = 0;
        qint64 folders = 0; // the item itself when a folder, and every folder below it
        Sizes& operator+=(const Sizes& other);
        Sizes& operator-=(const Sizes& other);
        bool operator==(const Sizes&) const = default;
    };
    // Bytes and files of node; no folders.
    static Sizes sizesOf(const DiskNode& node);

    // A path below one already gone changes nothing; one above gone paths
    // takes their place (its sizes hold theirs).
    void add(const QString& path, const Sizes& measured);
    void add(const QString& path) { add(path, Sizes()); }
    bool empty() const { return paths_.isEmpty(); }
    // True when path is a gone path or lies below one (paths compare with case).
    bool covers(const QString& path) const;
    // True when a gone path lies strictly below path.
    bool holdsBelow(const QString& path) const;
    // The measured sizes of the gone paths strictly below path.
    Sizes below(const QString& path) const;
    // How many of folder's own children are gone.
    qint64 childrenOf(const QString& folder) const;

    // The tree without what is gone. A node with nothing gone below it is
    // returned as it is; a folder that lost something is a new node with the
    // same id and fields, the kept children and smaller sizes (a roll-up
    // child gives up what was gone inside it). The root itself is never
    // dropped: a gone root comes back empty and measured 0.
    DiskNodePtr prune(const DiskNodePtr& root) const;
    // The nodes that are not gone, each pruned.
    std::vector<DiskNodePtr> filter(std::vector<DiskNodePtr> nodes) const;

private:
    QHash<QString, Sizes> paths_;
};

} // namespace qv
