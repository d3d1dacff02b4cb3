#pragma once
// Simulator runtime disk images: the attached images the disk-image tool
// lists, followed out to the outermost backing file (an image can live inside
// another mounted image), each backing file measured once by its allocation.
// Read-only: nothing is detached, moved or deleted.
//
//   SimulatorStorage::Report r = SimulatorStorage::discover();   // never fails
//
// The tool ("/usr/bin/hdiutil info -plist") does not exist on Linux, so
// discover() gives the unavailable report there; parse() reads the tool's
// XML property list the same way wherever it exists (tests pass fixtures
// through a fake tool at an injected path).
//
// Blocking: call from background work.

#include "core/foundation/CommandRunner.hpp"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>

namespace qv {
namespace SimulatorStorage {

struct Entry {
    QString backingPath;     // standardised outermost backing file
    QStringList mountPaths;  // every mount point that led here, ascending
    std::optional<qint64> allocatedBytes;
    bool operator==(const Entry&) const = default;
};

struct Report {
    QList<Entry> entries; // ascending by backing path
    std::optional<QString> issue;

    qint64 measuredAllocatedBytes() const; // saturates instead of overflowing
    int unreadableImageCount() const;
    bool operator==(const Report&) const = default;
};

struct Allocation {
    QString identity; // "device:inode"
    qint64 allocatedBytes = 0;
};

using AllocationLookup = std::function<std::optional<Allocation>(const QString& path)>;

extern const QString unavailableIssue;
// The tool cannot be started: on this system it does not exist.
extern const QString noToolIssue;
extern const QString incompleteIssue;

// lstat of a regular file: its identity and blocks × 512; nothing otherwise.
std::optional<Allocation> allocation(const QString& path);

// Throws DiscoveryError (invalidOutput, oversized), PropertyListError or
// CancellationError.
Report parse(const QByteArray& output, const AllocationLookup& lookup, std::stop_token stop = {});

// Runs the tool (8 s, 4 MiB) and parses; a tool that cannot be started gives
// the no-tool report, any other failure the unavailable one.
Report discover(const QString& tool = QStringLiteral("/usr/bin/hdiutil"), std::stop_token stop = {});

// Whether a backing path lies within the scan root (standardised, exact).
bool isWithinScan(const QString& path, const QString& root);

} // namespace SimulatorStorage
} // namespace qv
