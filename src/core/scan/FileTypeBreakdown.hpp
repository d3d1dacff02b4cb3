#pragma once
// Allocated bytes per file category over an in-memory scan tree. Pure
// computation: no file-system access, no state, no failure; any thread.

#include "core/scan/DiskNode.hpp"
#include "core/scan/FileCategory.hpp"

#include <functional>
#include <vector>

namespace qv {

// The total of one category; identity (for lists) is the category's raw value.
struct FileTypeSlice {
    FileCategory category = FileCategory::other;
    qint64 bytes = 0;
    qint64 count = 0;
    bool operator==(const FileTypeSlice&) const = default;
};

struct FileTypeBreakdown {
    // Always eight, one per category in case order, empty ones included.
    std::vector<FileTypeSlice> slices;
    // Sum of the slices' bytes.
    qint64 total = 0;

    // Slices with bytes > 0, largest first; equal sizes keep case order.
    std::vector<FileTypeSlice> visible() const;
};

namespace FileTypeAnalyzer {
// Counts every node at or below root that is not a folder (files, packages,
// roll-up nodes) once, with its allocated size, under its category.
FileTypeBreakdown analyze(const DiskNode& root);
// The same over the items members visits (a scan index's files and
// packages below a folder: no roll-up, so nothing counts as Other for
// having been summed up).
using Members = std::function<void(const std::function<void(const DiskNodePtr&)>& visit)>;
FileTypeBreakdown analyze(const Members& members);
} // namespace FileTypeAnalyzer

} // namespace qv
