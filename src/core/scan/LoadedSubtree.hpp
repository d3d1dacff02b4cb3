#pragma once
// The contents below a shown folder, loaded as deep as a chart draws them.
//
// A folder opened from an indexed scan is shown as a new node (a "loaded
// copy") whose children are the index's page. The charts draw several levels
// below it, so each child that is a folder needs its own contents too: from
// the in-memory scan tree where that tree holds them, otherwise read from the
// index. `complete` builds that copy.
//
// The scan tree is never changed: what is taken from it is copied (same id,
// path and sizes; fresh nodes), so the tree's own parent links stay as they
// are. Every node of the result below the copy hangs below its parent in the
// result; the copy itself hangs below the folder's parent.
//
// Bounded by `SubtreeDetail`: how many levels, how many children per folder,
// the smallest folder worth opening and a total of nodes. The largest folders
// are opened first, so a cut leaves only the small ones closed. Where a
// folder shows fewer children than it has, one synthetic roll-up named from
// their count and "more items" ("310 more items", as every chart names a
// roll-up) holds the rest of its bytes and files, so every level adds up.
// Children are in the order charts draw (LargerFirst).
//
// Pure apart from the reader it is given; any thread. The tree passed in is
// only read.
//
//   SubtreeDetail detail{4, 120, 4000, 4000};
//   DiskNodePtr shown = LoadedSubtree::complete(folder, pageRows, detail, scanRoot, indexReader, token);

#include "core/scan/DiskNode.hpp"

#include <QString>

#include <functional>
#include <stop_token>
#include <type_traits>
#include <vector>

namespace qv {

struct SubtreeDetail {
    // Levels of contents below the folder: 1 is its children only.
    int levels = 1;
    // Children taken per folder below the first level.
    int perFolder = 0;
    // Folders smaller than the shown folder's size / minShare stay closed,
    // and children that small are left to the roll-up (0: no bound).
    int minShare = 0;
    // Nodes added below the first level, at most.
    int budget = 0;

    bool operator==(const SubtreeDetail&) const = default;
};

namespace LoadedSubtree {

// What the scan index tells of a folder's children. May throw; the
// completion then stops reading where it is.
struct ChildrenReader {
    // The folder's largest children, largest first: at most `limit`, none
    // smaller than `minBytes`.
    using Rows = std::function<std::vector<DiskNodePtr>(const QString& folderPath, int limit, qint64 minBytes)>;
    // How many children the folder has in all (may be empty: the count is
    // then taken from what the scan tree or the rows hold).
    using Count = std::function<qint64(const QString& folderPath)>;

    ChildrenReader() = default;
    ChildrenReader(Rows rows, Count count = {}) : rows(std::move(rows)), count(std::move(count)) {}
    template <typename F, typename = std::enable_if_t<std::is_invocable_r_v<std::vector<DiskNodePtr>, F&,
                                                                             const QString&, int, qint64>>>
    ChildrenReader(F read) : rows(std::move(read))
    {
    }

    explicit operator bool() const { return bool(rows); }
    std::vector<DiskNodePtr> operator()(const QString& folderPath, int limit, qint64 minBytes) const
    {
        return rows(folderPath, limit, minBytes);
    }

    Rows rows;
    Count count;
};

// The node at `path` in the tree below `root` (root included), or null.
DiskNodePtr find(const DiskNodePtr& root, const QString& path);

// Whether a folder's contents are loaded: it has a child that is not a
// roll-up, or nothing to hold. Files and packages hold theirs.
bool holdsContents(const DiskNode& node);

// A fresh node with node's fields (same id) and the given children, which
// it adopts; unlinked.
DiskNodePtr withChildren(const DiskNode& node, std::vector<DiskNodePtr> children);

// Whether node's loaded children hold every child of at least minBytes: it
// holds its contents and no roll-up among them is that large.
bool covers(const DiskNode& node, qint64 minBytes);

// A copy of `folder` (same id, hung below folder's parent) whose children
// are `children`, each loaded down to `detail.levels` below `folder`. A
// folder's contents come from `tree` (the in-memory scan tree; may be null)
// where its node there covers what the detail shows, else through `read`
// (may be empty: nothing more is read), else from what the tree holds. The
// children's own contents are never used, so the result depends on the
// folder, the detail, the tree and the index alone. Stops adding when
// `stop` is requested.
DiskNodePtr complete(const DiskNodePtr& folder, std::vector<DiskNodePtr> children, const SubtreeDetail& detail,
                     const DiskNodePtr& tree, const ChildrenReader& read, const std::stop_token& stop = {});

// What of folder's bytes, logical bytes and files its shown children leave
// over (each may come out negative when the children were measured later).
struct Remainder {
    qint64 logical = 0;
    qint64 allocated = 0;
    qint64 files = 0;
};
Remainder remainder(const DiskNode& folder, const std::vector<DiskNodePtr>& shown);

// Visits every item loaded below a shown folder, in pre-order (each item,
// then what it holds, in child order), until visit returns false. The shown
// copy and `held`, the scan tree's node of the same folder (may be null or
// the copy itself), each hold part of what lies below: every folder's
// children are taken from whichever of its two nodes holds more of its
// bytes outside roll-ups (the scan tree's on a tie), and each child folder
// is followed into both again.
void visitLoaded(const DiskNode& shown, const DiskNode* held,
                 const std::function<bool(const DiskNodePtr& item)>& visit);

// Counts the loaded levels below node: 0 without children.
int loadedDepth(const DiskNode& node);

} // namespace LoadedSubtree

} // namespace qv
