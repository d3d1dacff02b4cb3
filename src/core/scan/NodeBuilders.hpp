#pragma once
// Node builders for files and packages, the deep sum that measures a whole
// subtree without building nodes, and the per-walk buffer of index rows.
//
// The builders run on the thread of the walk that lists the folder; they
// touch shared scan state only through objects that lock internally.

#include "core/scan/BoundedChildren.hpp"
#include "core/scan/ScanIndex.hpp"
#include "core/scan/DirectoryReader.hpp"
#include "core/scan/WalkContext.hpp"

#include <QDateTime>
#include <QString>

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace qv {

// Rows of one walk on their way to the index, handed over in batches so the
// walk takes the index's queue lock once per batch. Does nothing without an
// index. Flushes on destruction.
class IndexSink {
public:
    explicit IndexSink(ScanIndex* index) : index_(index) {}
    ~IndexSink() { flush(); }
    IndexSink(const IndexSink&) = delete;
    IndexSink& operator=(const IndexSink&) = delete;

    bool enabled() const { return index_ != nullptr; }
    void add(std::string_view path, std::string_view name, bool directory, bool package, qint64 logical,
             qint64 allocated, qint64 files, std::optional<double> modified, std::optional<double> created,
             bool estimated, bool unreadable = false)
    {
        if (!index_) {
            return;
        }
        batch_.add(path, name, directory, package, logical, allocated, files, modified, created, estimated,
                   unreadable);
        if (batch_.size() >= kFlushRows) {
            flush();
        }
    }
    void add(const DiskNode& node);
    void flush();

private:
    static constexpr size_t kFlushRows = 2048;
    ScanIndex* index_;
    ScanIndex::Batch batch_;
};

// The totals of a subtree measured without nodes.
struct DeepSum {
    qint64 logical = 0;
    qint64 allocated = 0;
    qint64 files = 0;
    std::optional<double> newest; // newest modification date met, from the seed on
    bool estimated = false;
    bool unreadable = false; // the folder itself could not be opened
};

// A child in a file list: a plain file kept as a light record (its node is
// made only if it stays in the tree), or a built node (a package).
struct PendingChild {
    qint64 logical = 0;
    qint64 allocated = 0;
    qint64 files = 1;
    bool estimated = false;
    std::optional<double> modified;
    std::optional<double> created;
    std::string name; // the name's bytes, also beside a built node
    DiskNodePtr node;

    DiskNodePtr materialize(const QString& parentPath) const;
};

struct PendingChildSizes {
    static qint64 allocated(const PendingChild& c) { return c.allocated; }
    static qint64 logical(const PendingChild& c) { return c.logical; }
    static qint64 files(const PendingChild& c) { return c.files; }
    static bool estimated(const PendingChild& c) { return c.estimated; }
    // Siblings: their names' bytes order ties, as the index orders its rows.
    static bool before(const PendingChild& a, const PendingChild& b)
    {
        return a.allocated != b.allocated ? a.allocated > b.allocated : a.name < b.name;
    }
};

using PendingChildList = BoundedList<PendingChild, PendingChildSizes>;

// Materialises the kept children and adds the roll-up node.
std::vector<DiskNodePtr> finishPendingChildren(PendingChildList& list, const QString& parentPath,
                                               RollUpKind rollUp);

namespace NodeBuilders {

using qv::LeafSizes;
using qv::leafSizes;
// The light list record of a plain file.
PendingChild pendingLeaf(const LeafSizes& leaf, const EntryAttributes& values, std::string_view name);
// The list record of a built node (a package or a walked folder).
PendingChild pendingNode(DiskNodePtr node);

// Paths and names are held as the exact bytes on disk until they become
// QStrings here, through the file-name codec.
QString toQString(std::string_view bytes);
void appendDisplayName(std::string& out, std::string_view name);
std::optional<QDateTime> toDate(std::optional<double> referenceSeconds);

// A regular file's node; adds one file and its allocation to the counter.
DiskNodePtr leafNode(std::string_view path, std::string_view name, const EntryAttributes& values,
                     ScanCounter& counter);

// A package measured as one item by a deep sum (which writes its contents
// to the index and adds them to the counter).
DiskNodePtr packageNode(std::string_view path, const FolderLocation& where, std::string_view name,
                        const EntryAttributes& values, const WalkContext& context, IndexSink& sink,
                        const std::stop_token& stop);

// Measures everything below the folder or package at where (its own node
// is the caller's, top its attributes), writing every file and folder met to the index. Never
// fails: problems are counted in the counter. A sum stopped early (memory,
// index failure, cancellation) writes no folder rows and counts nothing.
// Folders open relative to an open folder above them, with at most
// kDeepSumHeldDescriptors held at once, at any depth.
DeepSum deepSum(std::string_view path, const FolderLocation& where, const WalkContext& context,
                const EntryAttributes& top, IndexSink& sink, const std::stop_token& stop);
inline constexpr int kDeepSumHeldDescriptors = 16;

inline constexpr qint64 kDeepSumFileLimit = 3'000'000;

} // namespace NodeBuilders

} // namespace qv
