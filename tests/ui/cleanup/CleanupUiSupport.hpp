/*
 * Lets widget tests drive a real cleanup queue and read a widget tree as a person would see it.
 * Fixture builds the queue over a temporary folder, then the model over that queue and a session,
 * and its helpers write a file, stage it or show a scan. The queue calls back into the fixture for
 * volume readings and at the first move, so the fixture has to outlive every run. The free
 * functions work on any widget and hold no state.
 */
#pragma once
// A real Review Queue over a fixture folder in the test's home, moving to
// the freedesktop Trash under the test's XDG_DATA_HOME; volume readings are
// faked (one volume, 5 MB more free after each run) so the measured change
// is known.

#include "core/cleanup/CleanupQueue.hpp"
#include "core/state/CleanupModel.hpp"
#include "core/state/ScanSession.hpp"
#include "ui/theme/Labels.hpp"
#include "support/TestSupport.hpp"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace cleanupui {

// QFileInfo::exists() follows links and is false for a link whose target is gone, so isSymLink()
// is asked too: a dangling link still counts as present.
inline bool exists(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

inline QString trashFiles()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + "/.local/share");
    return data + "/Trash/files";
}

// Every label text under a widget that is shown, and the whole text of each
// shown path or wrapping message.
inline QStringList shownTexts(const QWidget* root)
{
    QStringList texts;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // isVisibleTo() asks whether the widget would show if root did, so a root that was never
        // shown can be read too.
        if (!widget->isVisibleTo(const_cast<QWidget*>(root))) {
            continue;
        }
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
        } else if (auto* path = qobject_cast<qv::PathText*>(widget)) {
            text = path->path();
        } else if (auto* wrapped = qobject_cast<qv::WrapAnywhereText*>(widget)) {
            text = wrapped->text();
        }
        if (!text.isEmpty()) {
            texts << text;
        }
    }
    return texts;
}

inline bool anyContains(const QStringList& texts, const QString& part)
{
    for (const QString& t : texts) {
        if (t.contains(part)) {
            return true;
        }
    }
    return false;
}

inline QPushButton* buttonNamed(const QWidget* root, const QString& text)
{
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
        if (b->text() == text && b->isVisibleTo(const_cast<QWidget*>(root))) {
            return b;
        }
    }
    return nullptr;
}

inline void settle()
{
    // One round can post events that only a later round delivers, such as a layout after a show.
    // This doesn't wait for other threads; use waitUntil for those.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// Member order matters: journal is computed from work, and queue and model come last so that they
// are destroyed before what they use.
struct Fixture {
    QTemporaryDir work{QDir::homePath() + "/review-XXXXXX"};
    QString journal = work.path() + "/data/CleanupHistory";
    std::atomic<int> samplerCalls{0};
    // When set, the first move waits after its pending receipt until released.
    std::atomic<bool> holdFirstMove{false};
    // The held move releases this once it has stopped, so a test that acquires it knows the run is
    // halfway.
    QSemaphore entered;
    QSemaphore release;
    // The scan facts the cleanup model reads; tests set them here.
    qv::ScanSession session;
    std::unique_ptr<qv::CleanupQueue> queue;
    std::unique_ptr<qv::CleanupModel> model;

    static constexpr qint64 kBaselineFree = 40'000'000'000;
    static constexpr qint64 kFreed = 5'000'000;

    Fixture()
    {
        qv::CleanupQueue::Dependencies d;
        d.capacitySampler = [this](const QStringList&) {
            // The old count decides: call 0 reads 40,000,000,000 free, call 1 reads
            // 40,005,000,000, call 2 is back at the baseline. The known gain of 5,000,000
            // therefore relies on two readings for each run, one before and one after.
            const int call = samplerCalls++;
            const qint64 free = kBaselineFree + (call % 2 == 1 ? kFreed : 0);
            qv::VolumeSample s{QStringLiteral("UUID-HOME"), QStringLiteral("Home"), QStringLiteral("/"),
                               500'000'000'000, free, free, QDateTime::currentDateTimeUtc()};
            return std::vector<qv::VolumeSample>{s};
        };
        // Every path gets the same id as the sample above, so all staged items lie on the sampled
        // volume.
        d.volumeUUIDs = [](const QStringList& paths) {
            QMap<QString, QString> ids;
            for (const QString& p : paths) {
                ids.insert(p, QStringLiteral("UUID-HOME"));
            }
            return ids;
        };
        d.executor.afterPendingReceipt = [this](const qv::CleanupItem&) {
            // exchange() reads and clears the flag in one step, so one move waits and later ones
            // pass. Signalling entered comes first; the other way round the test would never learn
            // that the move is waiting.
            if (holdFirstMove.exchange(false)) {
                entered.release();
                release.acquire();
            }
        };
        queue = std::make_unique<qv::CleanupQueue>(journal, d);
        model = std::make_unique<qv::CleanupModel>(*queue, session);
    }

    ~Fixture()
    {
        // A move still held would keep the queue running, so permits are given before the wait.
        // The queue is null when a test has already reset it. The model goes first because it
        // refers to the queue.
        release.release(10);
        if (queue) {
            qvtest::waitUntil([this] { return !queue->isRunning(); });
        }
        model.reset();
        queue.reset();
    }

    // A shown scan of root, as the session holds it.
    void showScan(const QString& root)
    {
        qv::ScanResult result;
        result.id = QUuid::createUuid();
        result.root = qv::DiskNode::create({.id = QUuid::createUuid(), .path = root, .name = root.section('/', -1),
                                            .isDirectory = true});
        session.setScan(result);
    }

    QString file(const QString& relative, const QByteArray& bytes = "data")
    {
        const QString p = work.path() + "/" + relative;
        EXPECT_TRUE(qvtest::writeFile(p, bytes));
        return p;
    }

    // The size is the caller's figure, not read from disk. EXPECT is used because ASSERT can't
    // stand in a function that returns a value, so the item comes back even when staging failed.
    qv::CleanupItem stage(const QString& path, qint64 size)
    {
        qv::CleanupItem item = qv::CleanupItem::make(path, QFileInfo(path).fileName(), size,
                                                     qv::CleanupItem::Kind::file, QStringLiteral("Staged in a test"));
        EXPECT_TRUE(queue->stage(item)) << queue->lastError().value_or(QString()).toStdString();
        return item;
    }
};

} // namespace cleanupui
