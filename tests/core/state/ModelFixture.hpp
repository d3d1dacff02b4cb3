/*
 * Supplies the model tests with nodes, results, busy models and a scan they control. Trees are put
 * together bottom-up: file() gives leaves, folder() adds up its children, and resultFor() wraps
 * the root as a finished scan that a test can pass to AppState::apply. ScriptedScanner plugs into
 * the model as its scan runner and holds each run until the test releases or cancels it; its
 * counters are shared between the scanning thread and the test under one mutex. ModelTest clears
 * the saved settings before each test body, so they must be reset before the first AppState is
 * constructed.
 */
#pragma once
// Shared pieces of the model tests: in-memory trees, a fresh model whose
// defaults start clean, and a scripted scanner for the races a real scan
// cannot be made to hit on cue.

#include "core/cleanup/CleanupItem.hpp"
#include "core/foundation/Cancellation.hpp"
#include "core/foundation/UserDefaults.hpp"
#include "core/scan/DiskNode.hpp"
#include "core/scan/ScanModels.hpp"
#include "core/state/AppState.hpp"

#include "support/TestSupport.hpp"
#include "support/ModelTestAccess.hpp"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <QThread>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace qvtest {

// Counts as one file and uses the same size for both size fields, so folder() can add it up. The
// name is the part after the last slash: "/data/a" is named "a".
inline qv::DiskNodePtr file(const QString& path, qint64 size)
{
    return qv::DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                                 .logicalSize = size, .allocatedSize = size, .fileCount = 1});
}

// Only direct children are added, because a nested folder already carries its own totals. The
// extras stand for content without nodes: a 10-byte file with extraBytes 5 and extraFiles 2 gives
// 15 bytes and 3 files.
inline qv::DiskNodePtr folder(const QString& path, std::vector<qv::DiskNodePtr> children, qint64 extraBytes = 0,
                              qint64 extraFiles = 0)
{
    qint64 bytes = extraBytes;
    qint64 files = extraFiles;
    for (const auto& child : children) {
        bytes += child->allocatedSize;
        files += child->fileCount;
    }
    return qv::DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                                 .isDirectory = true, .logicalSize = bytes, .allocatedSize = bytes, .fileCount = files,
                                 .children = std::move(children)});
}

inline qv::ScanResult resultFor(const qv::DiskNodePtr& root, std::optional<QString> indexPath = std::nullopt)
{
    qv::ScanResult result;
    result.id = QUuid::createUuid();
    result.root = root;
    result.startedAt = QDateTime::currentDateTimeUtc();
    result.finishedAt = result.startedAt;
    result.indexPath = std::move(indexPath);
    return result;
}

// Every kind of work that must keep the application from quitting or updating,
// each made to start on a fresh model.
struct BusyState {
    const char* name;
    // Must leave the work in progress when it returns, since the caller checks the model straight
    // afterwards.
    std::function<void(qv::AppState&)> begin;
};

inline std::vector<BusyState> busyStates()
{
    using qv::AppState;
    return {
        {"scanning", [](AppState& m) { qvtest::writable(m).session().setIsScanning(true); }},
        {"reopening a saved scan", [](AppState& m) { qvtest::writable(m).session().setIsReopeningScan(true); }},
        {"saving a comparison point", [](AppState& m) { m.snapshots().setSaving(true); }},
        {"copy or export", [](AppState& m) { qvtest::writable(m).session().setActiveFileOperations({QUuid::createUuid()}); }},
        {"item staged",
         [](AppState& m) {
             // The asserts in this lambda leave only the lambda when they fail, not the test that
             // called it.
             const QString staged = QDir::homePath() + "/Downloads/staged.bin";
             ASSERT_TRUE(writeFile(staged, QByteArray(100, 'x')));
             ASSERT_TRUE(m.cleanup().stage(
                 qv::CleanupItem::make(staged, "staged.bin", 4096, qv::CleanupItem::Kind::file, "test")));
         }},
        {"finding duplicates",
         [](AppState& m) {
             // Runs until its token is stopped, so the search cannot finish before the caller has
             // looked at the model.
             m.services().duplicateSearch = [](const qv::ScanResult&, qint64, std::stop_token token) {
                 while (!token.stop_requested()) {
                     QThread::msleep(2);
                 }
                 return std::vector<qv::DuplicateGroup>{};
             };
             m.apply(resultFor(folder("/data/d", {})), false);
             m.findDuplicates();
         }},
        {"checking scan storage",
         [](AppState& m) {
             m.services().storageHealthLoader = [] { return qv::ScanIndex::StorageHealth{0, 1, std::nullopt, 0}; };
             m.startScan(QDir::homePath());
         }},
    };
}

// A scanner stand-in the test releases step by step. A run also ends when it
// is cancelled. Declare it before the model that runs it, so it outlives the
// model's work.
struct ScriptedScanner {
    std::mutex mutex;
    // The _any variant is needed because its wait accepts a stop token, which lets a cancel wake a
    // held run.
    std::condition_variable_any wake;
    int started = 0;
    // A count, not a flag: run n may end once this reaches n. With two runs started and one
    // release, run 1 ends and run 2 keeps waiting.
    int released = 0;
    int finished = 0;
    std::vector<QString> roots;
    std::function<void(const qv::ScanProgress&)> lastSink;

    qv::AppState::ScanRunner runner()
    {
        return [this](const QString& root, bool summaryOnly,
                      const std::function<void(const qv::ScanProgress&)>& onProgress, std::stop_token token) {
            int mine;
            {
                std::unique_lock lock(mutex);
                mine = ++started;
                roots.push_back(root);
                lastSink = onProgress;
            }
            qv::ScanProgress progress;
            // Reported outside the lock, so a sink that asks for startedCount() does not deadlock
            // on the mutex.
            progress.filesWalked = 7;
            progress.currentPath = root;
            onProgress(progress);
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, token, [&] { return released >= mine; });
                // Counted before the cancellation check, so cancelled runs are included.
                ++finished;
            }
            if (token.stop_requested()) {
                throw qv::CancellationError();
            }
            qv::ScanResult result = resultFor(folder(root, {file(root + "/a.bin", 4096)}));
            result.summaryOnly = summaryOnly; // as the real scanner marks it
            return result;
        };
    }
    void release()
    {
        std::lock_guard lock(mutex);
        ++released;
        wake.notify_all();
    }
    int startedCount()
    {
        std::lock_guard lock(mutex);
        return started;
    }
    int finishedCount()
    {
        std::lock_guard lock(mutex);
        return finished;
    }
};

// A derived fixture with its own SetUp must call this one first, as the settings would otherwise
// carry over from earlier tests.
struct ModelTest : ::testing::Test {
    void SetUp() override
    {
        qv::UserDefaults defaults;
        defaults.remove("themeID");
        defaults.remove("recentScans.v1");
        defaults.remove("folderBookmarks.v1");
        defaults.sync();
    }
};

} // namespace qvtest
