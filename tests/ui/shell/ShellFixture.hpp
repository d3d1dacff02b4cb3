/*
 * Wires an AppState to services that read the fields of ShellModel, so a test steers the
 * application by changing a field. Each scan takes a number from started and waits until released
 * reaches it or a stop is requested. Fields shared with running services are atomics or are
 * guarded by the mutex.
 */
#pragma once
// A model for the window tests: no real scanning, storage figures the test
// chooses, no volumes, no full read access, and a folder picker answered by
// the test. Scans block until released or cancelled.

#include "core/foundation/Cancellation.hpp"
#include "core/foundation/UserDefaults.hpp"
#include "core/scan/DiskNode.hpp"
#include "core/state/AppState.hpp"

#include "support/TestSupport.hpp"

#include <QApplication>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace qvtest {

// A node counts as a folder only when it has children, so an empty folder cannot be made this way.
inline qv::DiskNodePtr node(const QString& path, qint64 size, std::vector<qv::DiskNodePtr> children = {})
{
    const bool folder = !children.empty();
    return qv::DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                                 .isDirectory = folder, .logicalSize = size, .allocatedSize = size, .fileCount = 1,
                                 .children = std::move(children)});
}

// Sizes add up through the tree: a.bin has 4096 and b has the 4096 of its child c, which gives the
// root 8192.
inline qv::ScanResult resultFor(const QString& root)
{
    qv::ScanResult result;
    result.id = QUuid::createUuid();
    result.root = node(root, 8192, {node(root + "/a.bin", 4096), node(root + "/b", 4096, {node(root + "/b/c", 4096)})});
    result.startedAt = QDateTime::currentDateTimeUtc();
    result.finishedAt = result.startedAt;
    return result;
}

struct ShellModel {
    std::unique_ptr<qv::AppState> state;
    std::mutex mutex;
    std::vector<QString> scannedRoots;
    // Works as a threshold: 1 lets the first scan finish while the second keeps waiting.
    std::atomic<int> released{0};
    std::atomic<int> started{0};
    qv::ScanIndex::StorageHealth health{0, 8'589'934'592LL, 50'000'000'000LL, 268'435'456LL};
    std::atomic<bool> holdCheck{false};
    std::optional<QString> chosenFolder;
    int pickerCalls = 0;
    std::vector<qv::ScanPreview> preview;

    // Clears the stored theme and recent scans before the state is built, so nothing carries over
    // from an earlier test.
    ShellModel()
    {
        qv::UserDefaults defaults;
        defaults.remove("themeID");
        defaults.remove("recentScans.v1");
        defaults.sync();
        qv::AppServices services;
        services.volumeProvider = [] { return std::vector<qv::VolumeInfo>{}; };
        services.fullDiskAccessProbe = [] { return false; };
        services.storageHealthLoader = [this] {
            while (holdCheck) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::lock_guard lock(mutex);
            return health;
        };
        services.chooseFolderPanel = [this] {
            ++pickerCalls;
            return chosenFolder;
        };
        services.scanRunner = [this](const QString& root, bool,
                                     const std::function<void(const qv::ScanProgress&)>& sink, std::stop_token token) {
            const int mine = ++started;
            {
                std::lock_guard lock(mutex);
                scannedRoots.push_back(root);
            }
            qv::ScanProgress progress;
            progress.filesWalked = 1200;
            progress.bytesSeen = 3'000'000;
            progress.startedAt = QDateTime::currentDateTimeUtc();
            {
                std::lock_guard lock(mutex);
                progress.preview = preview;
            }
            for (const auto& entry : progress.preview) {
                // Adds to the base figure: one preview entry of 500 bytes makes 3,000,500.
                progress.bytesSeen += entry.allocated;
            }
            sink(progress);
            while (released < mine) {
                if (token.stop_requested()) {
                    throw qv::CancellationError();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return resultFor(root);
        };
        state = std::make_unique<qv::AppState>(std::move(services));
    }

    // Order matters. Both waiting loops are released first, with 1 << 20 = 1,048,576 lying far
    // above the number of scans a test starts. The state is then reset by hand: it is declared
    // first, so it would otherwise outlive the fields its services reach through this.
    ~ShellModel()
    {
        holdCheck = false;
        state->cancelScan();
        released = 1 << 20;
        state.reset();
    }

    std::vector<QString> roots()
    {
        std::lock_guard lock(mutex);
        return scannedRoots;
    }
};

// The button of that type under root that matches; the last one when several
// do, null when none does.
template <typename Button, typename Matches>
Button* findButton(const QWidget* root, Matches matches)
{
    Button* found = nullptr;
    for (Button* button : root->findChildren<Button*>()) {
        if (matches(*button)) {
            found = button;
        }
    }
    return found;
}

} // namespace qvtest
