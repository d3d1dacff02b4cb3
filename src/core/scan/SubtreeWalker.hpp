#pragma once
// Measures one folder and everything below it while a scan runs.
//
// The scan driver lists the root itself and hands each subfolder of the root
// to walk() at depth 1. A walk lists its folder (openat + getdents64 + statx
// relative to the folder's descriptor, never following links), measures its
// files and packages, walks its subfolders one after another or, near the top
// of the tree and while the scan's limiter has a free slot, in parallel, and
// returns the folder's node (children bounded) with a log of what it skipped.
// Every file, package and folder measured is written to the index as soon as
// its node exists; a folder's row follows the rows of everything below it.
//
// Failures: CancellationError, ScanError::memoryLimit, the index's stored
// failure, or a child walk's failure, unchanged.

#include "core/scan/DirectoryReader.hpp"
#include "core/scan/NodeBuilders.hpp"
#include "core/scan/WalkContext.hpp"

#include <functional>
#include <stop_token>
#include <string>

namespace qv {

// A folder to walk: its path and name, the raw bytes the file system knows
// it by, where to open it from, and the attributes read by the lister.
struct FolderRef {
    std::string path;
    std::string rawPath;
    std::string name;
    std::string rawName;
    EntryAttributes values;
    FolderLocation where;
};

namespace SubtreeWalker {

// Folders at any depth open relative to an open folder above them. Down to
// kHeldDescriptorDepth each folder keeps its descriptor while its subfolders
// are walked; below that, folders open from the deepest held one, name by
// name, so a walk holds a bounded number of descriptors however deep the
// tree goes.
inline constexpr int kHeldDescriptorDepth = 24;

// sink: where this walk's rows go (a sequential parent shares its own).
WalkOutcome walk(const FolderRef& folder, int depth, const WalkContext& context, const std::stop_token& stop,
                 IndexSink& sink);

// Runs work(i, stop) for i in [0, count) with at most max(1, width) in
// flight and hands each outcome to merge() on the calling thread, in
// completion order. On the first failure the others are stopped and awaited,
// then that failure is rethrown.
void runWalkGroup(size_t count, int width, const std::stop_token& stop,
                  const std::function<WalkOutcome(size_t, const std::stop_token&)>& work,
                  const std::function<void(WalkOutcome&&)>& merge);

// Lists one open folder in chunks, classifying each entry. Calls
// onEntry(kind, childPath, childRawPath, name, rawName, values) for each
// entry the classification keeps or skips; returns nothing but fills
// unreadable with the paths that could not be read. Stops early, without
// failing, when cancelled or when the context says stop.
using EntryHandler = std::function<void(WalkContext::Kind kind, const std::string& path, const std::string& rawPath,
                                        std::string_view name, std::string_view rawName,
                                        const EntryAttributes& values)>;
void listFolder(int fd, const std::string& path, const std::string& rawPath, const WalkContext& context,
                const std::stop_token& stop, std::vector<std::string>& unreadable, const EntryHandler& onEntry);

} // namespace SubtreeWalker

} // namespace qv
