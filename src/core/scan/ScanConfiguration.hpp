#pragma once
// The scanner's settings and its own failures.
//
// Callers start from ScanConfiguration::defaults() (computed once per process
// from the physical memory size and the processor count) and change fields.

#include <QString>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace qv {

struct ScanConfiguration {
    bool includeHidden = true;
    // No index file is kept; the result is marked as a summary.
    bool summaryOnly = false;
    // Process footprint above which the scan stops with ScanError::memoryLimit.
    std::uint64_t memoryCeilingBytes = 2'000'000'000;
    // Folders deeper than this are measured by a deep sum and kept as one node.
    int maxDepth = 128;
    // Deepest folder level at which a walk may fan out into parallel walks.
    int parallelDepth = 3;
    // Child walks one fan-out runs at once; also the number of top-level walks.
    int workerWidth = 4;
    // With the processor count, how many fan-outs may be open at once.
    int maxConcurrentFanout = 4;
    // Entries handled per listing chunk (never fewer than 256).
    int enumerationChunk = 8192;
    // Replaces the node budget the scan driver chooses.
    std::optional<int> retainedNodeBudget;
    // When set, free memory is handed back to the system every max(value, 10,000) entries.
    std::optional<int> mallocReliefInterval;
    // Node URLs are rebuilt from their paths.
    bool rebuildCleanNodePaths = false;

    // memoryCeilingBytes = physical memory / 8, at most 2,000,000,000;
    // workerWidth = processor count, between 1 and 4.
    static const ScanConfiguration& defaults();
};

class ScanError : public std::exception {
public:
    // rootMissing: the root (or a folder above it) no longer exists; it was
    // moved, renamed or removed. rootUnreadable: it exists but cannot be
    // read (permissions, most often).
    enum class Kind { rootUnreadable, notADirectory, memoryLimit, rootMissing };

    static ScanError rootUnreadable(const QString& path) { return ScanError(Kind::rootUnreadable, path); }
    static ScanError rootMissing(const QString& path) { return ScanError(Kind::rootMissing, path); }
    static ScanError notADirectory(const QString& path) { return ScanError(Kind::notADirectory, path); }
    static ScanError memoryLimit() { return ScanError(Kind::memoryLimit, {}); }

    Kind kind() const { return kind_; }
    const QString& path() const { return path_; }
    // The user-facing text, shown verbatim; it names the application's own
    // command where one helps ("Scan a Folder…").
    QString errorDescription() const;
    // The same for an AI agent (quorvane mcp), which has no such command.
    QString agentDescription() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    ScanError(Kind kind, QString path);
    // "Quorvane could not read <path>. " and what to do: the application's
    // command, or what an agent can do.
    QString description(bool forAgent) const;
    Kind kind_;
    QString path_;
    std::string what_;
};

} // namespace qv
