#pragma once
// What has changed on disk since the shown scan measured it (items a cleanup
// run moved to the Trash), and the one way a measured tree or list follows.
//
// An item whose Trash lies outside the scanned tree is gone: it leaves every
// tree and list, a gone folder takes everything below it along, and every
// folder above it loses its sizes and file count. An item whose Trash lies
// inside the scanned tree moved: it leaves its old place and lies at its new
// one in the Trash's "files" folder, beside the entries the move made there
// (the Trash's record of it, a Trash folder made for it), which appear. The
// folders above both places change with them, so each reads what a fresh
// scan reads.
//
// Each gone path keeps what the scan measured of it, so a folder read back
// from the index (a row without its contents) or one whose gone item sat in
// a roll-up loses those bytes and files too. The index still holds a moved
// item at its old place: what lies inside it is read there (origin) and
// placed where it is now (rowsOf, filesBelow, whereNow).
//
//   GonePaths gone;
//   gone.add("/home/u/project/node_modules", measured);            // left the tree
//   gone.move("/home/u/big.iso", trashFiles + "/big.iso", measured, shape);
//   gone.appear(trashInfoNode);                                    // the record of it
//   DiskNodePtr shown = gone.prune(scan.root);       // a new spine, the rest shared
//   rows = gone.rowsOf(folder, read(gone.origin(folder)), true); // index rows of one folder
//
// A plain value: copy it into work on another thread.

#include "core/scan/DiskNode.hpp"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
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

    // The item at path left the scanned tree. A path below one already gone
    // changes nothing; one above gone paths takes their place (its sizes
    // hold theirs).
    void add(const QString& path, const Sizes& measured);
    void add(const QString& path) { add(path, Sizes()); }
    // The item at path moved to `to`, inside the scanned tree. measured: as
    // for add; shape: the item as the shown trees hold it now, at its old
    // place (its loaded levels, or a bare row sized as it is now). What had
    // left from inside it before stays gone from its new place.
    void move(const QString& path, const QString& to, const Sizes& measured, const DiskNodePtr& shape);
    // An entry that a move made inside the scanned tree, as read from disk:
    // a file, or a folder without its contents (the entries that appear
    // below it are its contents).
    void appear(const DiskNodePtr& entry);

    bool empty() const { return paths_.isEmpty() && arrivals_.isEmpty(); }
    // True when path is a gone path or lies below one (paths compare with
    // case). A moved item is gone from its old place only.
    bool covers(const QString& path) const;
    // True when something left or arrived strictly below path.
    bool holdsBelow(const QString& path) const;
    // Strictly below path: what arrived less what left (each figure may be
    // negative).
    Sizes change(const QString& path) const;
    // Where the index holds what lies at path now: the old place for a path
    // at or inside a moved item, else path itself.
    QString origin(const QString& path) const;
    // How many more (or fewer) children folder has now than the index holds
    // at origin(folder).
    qint64 childrenChange(const QString& folder) const;
    // Where the item the scan measured at path lies now: path itself, its
    // place after a move, or nothing when it left the tree.
    std::optional<QString> whereNow(const QString& path) const;
    // The entries that appeared (not the moved items, which the index holds
    // at their old places), without contents and sized as they are now.
    std::vector<DiskNodePtr> appeared() const;

    // The tree as it is now. A node with nothing changed below it is
    // returned as it is; a folder that changed is a new node with the same
    // id and fields, the kept children, what arrived in it (where it holds
    // its contents) and new sizes (a roll-up child gives up what was gone
    // inside it and takes what arrived in the folders it stands for), its
    // children largest first. The root itself is never dropped: a gone root
    // comes back empty and measured 0.
    DiskNodePtr prune(const DiskNodePtr& root) const;
    // The nodes that are not gone, each pruned.
    std::vector<DiskNodePtr> filter(std::vector<DiskNodePtr> nodes) const;
    // The children of folder as it holds them now, from the index's rows
    // read at origin(folder): placed in folder, what left dropped, the rest
    // pruned, and (withArrivals) what arrived directly in folder added,
    // largest first and equal sizes by name, as the index orders them.
    std::vector<DiskNodePtr> rowsOf(const QString& folder, std::vector<DiskNodePtr> rowsAtOrigin,
                                    bool withArrivals) const;
    // Every file and package below folder as it lies now, from a reader of
    // the index's files below a path (called for origin(folder) and for the
    // old places of items that moved into folder from elsewhere).
    using FilesReader =
        std::function<void(const QString& path, const std::function<void(const DiskNodePtr&)>& visit)>;
    void filesBelow(const QString& folder, const FilesReader& read,
                    const std::function<void(const DiskNodePtr&)>& visit) const;
    // The entry at path as it is now, from a reader of one index entry by
    // path (null when neither has it).
    DiskNodePtr entry(const QString& path, const std::function<DiskNodePtr(const QString&)>& read) const;

private:
    struct Arrival {
        QString from; // the old place of a moved item; empty for an entry that appeared
        Sizes sizes;  // as measured (a moved item: what the scan measured of it)
        DiskNodePtr shape;
    };
    // The arrived entry at path: bare, or with what the trees know of its contents.
    DiskNodePtr arrived(const QString& path, const Arrival& arrival, bool withContents) const;
    // The gone path that covers path, or empty.
    QString coveringPath(const QString& path) const;

    QHash<QString, Sizes> paths_;
    QHash<QString, QString> landed_;   // gone path → where it lies now, inside the tree
    QHash<QString, Arrival> arrivals_; // by where it lies now
};

} // namespace qv
