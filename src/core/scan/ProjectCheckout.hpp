#pragma once
// The Git checkouts a scan found (folders holding ".git": a folder for a
// normal checkout, a file for a linked worktree or a submodule) and, inside
// each, the dependency and build folders a manifest vouches for:
// "node_modules" beside a "package.json" file and ".build" beside a
// "Package.swift" file. Read-only: nothing here deletes or stages anything.

#include "core/scan/ScanModels.hpp"

#include <QHashFunctions>
#include <QString>

#include <stop_token>
#include <vector>

namespace qv {

// Identified by `root`.
struct ProjectCheckout {
    // A manifest-backed cache folder; identified by `path`.
    struct Location {
        QString path;
        qint64 allocated = 0;
        bool operator==(const Location&) const = default;
    };

    // The folder that holds ".git".
    QString root;
    // Allocated bytes of that folder as scanned.
    qint64 allocated = 0;
    // ".git" is a file (a linked worktree or a submodule).
    bool linkedMarker = false;
    // Outermost caches inside this checkout (and in no nested checkout), in
    // path order.
    std::vector<Location> caches;

    bool operator==(const ProjectCheckout&) const = default;

    // The checkouts of a scan, ordered by root path. Reads the scan index when
    // the result has one (throwing its failures: FileError, SQLiteError,
    // "Scan index is incomplete", CancellationError; never a partial answer),
    // else the retained tree (never fails; only retained nodes count).
    static std::vector<ProjectCheckout> inventory(const ScanResult& result, std::stop_token stop = {});
};

size_t qHash(const ProjectCheckout::Location& location, size_t seed = 0);
size_t qHash(const ProjectCheckout& checkout, size_t seed = 0);

} // namespace qv
