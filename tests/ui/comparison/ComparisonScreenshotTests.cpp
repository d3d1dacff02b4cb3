// Screenshots of the Saved Comparisons screen with a real comparison, the
// home growth card, the Monitor screen and the guardian panel, drawn under a
// virtual X server at two window sizes. Disabled in the ordinary run (they
// scan a fixture tree and sample this machine); tests/screenshots-comparison.sh
// runs them.

#include "core/comparison/HomeGrowth.hpp"
#include "core/comparison/SavedComparisons.hpp"
#include "core/comparison/SnapshotStore.hpp"
#include "core/monitor/GuardianModel.hpp"
#include "core/state/AppState.hpp"
#include "ui/comparison/HomeGrowthCard.hpp"
#include "ui/comparison/SavedComparisonsTab.hpp"
#include "ui/monitor/GuardianView.hpp"
#include "ui/shell/GuardianWindow.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

// Drives one real main window through a scan, a saved point, a changed tree and a second scan, and
// saves what each screen then shows as PNG files. The stages build on each other: the comparison
// and the growth card need both the saved point and the later scan, so their order matters.
// Background work is awaited by condition, and a short fixed settling time afterwards lets the
// widgets catch up before a grab. Images go to the folder named in the environment, or else into
// the sandbox, and the folder is created on demand.
QString shot(const QString& name)
{
    QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        dir = sandboxRoot() + "/screenshots";
    }
    QDir().mkpath(dir);
    return dir + "/" + name;
}

// Five rounds of events with 20 ms between them, about 100 ms in all, so that queued layouts and
// short timers get their turn. It waits for no particular result; callers await that first.
void settleComparison()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

// Writes one file per size, such as monitor-1440x900.png. A failed assertion returns from this
// helper only, so the calling test is marked failed but carries on.
void grabBoth(QWidget& window, const QString& name)
{
    for (const QSize size : {QSize(1440, 900), QSize(1024, 640)}) {
        window.resize(size);
        settleComparison();
        const QImage image = window.grab().toImage();
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.save(shot(QString("%1-%2x%3.png").arg(name).arg(size.width()).arg(size.height()))));
    }
}

// Matches the exact text and skips buttons that are hidden or sit on a hidden page. Gives null
// when there is none, so callers assert before clicking.
QPushButton* buttonTitled(QWidget& root, const QString& title)
{
    for (QPushButton* b : root.findChildren<QPushButton*>()) {
        if (b->text() == title && b->isVisible()) {
            return b;
        }
    }
    return nullptr;
}

void write(const QString& path, int bytes) { ASSERT_TRUE(writeFile(path, QByteArray(bytes, 'x'))); }

} // namespace

TEST(ComparisonScreenshot, DISABLED_SavedComparisonsHomeCardMonitorAndGuardian)
{
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath() + "/projects";
    write(root + "/app/src/main.cpp", 120'000);
    write(root + "/app/build/cache.bin", 2'000'000);
    write(root + "/docs/manual.pdf", 900'000);
    write(root + "/old-release/pkg.tar", 3'000'000);
    write(root + "/notes/today.txt", 4'000);

    AppState model;
    QuitGuard guard;
    // Declared after the model and the guard it is given, so it is destroyed before them.
    MainWindow window(model, guard);
    ThemeEnvironment::setTheme(&window, Themes::paper());
    window.root()->setSceneTheme(Themes::paper());
    window.setPalette(Themes::paper().palette());
    window.show();

    const auto scan = [&] {
        // Remembers the id of the scan shown now, or nothing before the first one.
        const std::optional<QUuid> before = model.session().scan() ? std::optional<QUuid>(model.session().scan()->id) : std::nullopt;
        model.startScan(root);
        // The finished scan must carry a new id. Without that check, the previous result would
        // satisfy the wait before the new scan had begun.
        ASSERT_TRUE(waitUntil([&] { return model.session().scan() && model.session().scan()->id != before && !model.session().isScanning(); }, 60000));
    };
    scan();
    ASSERT_TRUE(model.captureSnapshot());
    ASSERT_TRUE(waitUntil([&] { return !model.snapshots().isSaving(); }));
    ASSERT_FALSE(model.snapshots().snapshots().empty()) << model.snapshots().lastError().value_or("").toStdString();

    // A while later: the build cache grew, a release went, a video arrived.
    QThread::sleep(1);
    // The changes add 19.5 million bytes and take away 3.9 million, a net growth of about 15.6
    // million.
    write(root + "/app/build/cache2.bin", 6'000'000);
    write(root + "/app/build/objects/a.o", 1'500'000);
    ASSERT_TRUE(QDir(root + "/old-release").removeRecursively());
    write(root + "/videos/talk.mp4", 12'000'000);
    QFile::remove(root + "/docs/manual.pdf");
    scan();

    model.setTab(AppTab::snapshots);
    settleComparison();
    auto* tab = window.findChild<SavedComparisonsTab*>();
    ASSERT_TRUE(tab);
    // The button's state is only read once the tab has finished preparing the current scan.
    ASSERT_TRUE(waitUntil([&] { return !tab->model().preparingCurrent(); }));
    settleComparison();
    QPushButton* compare = buttonTitled(window, "Compare with current scan");
    ASSERT_TRUE(compare);
    ASSERT_TRUE(compare->isEnabled()) << "same folder, same volume";
    compare->click();
    ASSERT_TRUE(waitUntil([&] { return tab->model().comparison().has_value(); }));
    settleComparison();
    grabBoth(window, "saved-comparisons");

    model.setTab(AppTab::home);
    HomeGrowth& growth = HomeGrowthCard::growthOf(model);
    ASSERT_TRUE(waitUntil([&] { return growth.volumeChecked(); }));
    settleComparison();
    QPushButton* show = buttonTitled(window, "Show What Grew");
    ASSERT_TRUE(show);
    show->click();
    ASSERT_TRUE(waitUntil([&] { return growth.report().has_value() && !growth.isComparing(); }));
    settleComparison();
    for (const QSize size : {QSize(1440, 900), QSize(1024, 640)}) {
        window.resize(size);
        settleComparison();
        // Scrolled so the card is in view.
        auto* card = window.findChild<HomeGrowthCard*>();
        ASSERT_TRUE(card);
        // Climbs from the card to the nearest enclosing scroll area and stops there, keeping 20
        // pixels clear above and below the card. This is repeated for each size because resizing
        // moves the card.
        for (QWidget* up = card->parentWidget(); up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                area->ensureWidgetVisible(card, 0, 20);
                break;
            }
        }
        settleComparison();
        ASSERT_TRUE(window.grab().toImage().save(
            shot(QString("home-growth-%1x%2.png").arg(size.width()).arg(size.height()))));
    }

    model.setTab(AppTab::monitor);
    // Counts only samples that arrive from here on; the grab waits for two of them.
    int samples = 0;
    QObject::connect(&model.monitor(), &SystemMonitor::sampleChanged, [&] { ++samples; });
    ASSERT_TRUE(waitUntil([&] { return samples >= 2; }, 8000));
    settleComparison();
    grabBoth(window, "monitor");

    GuardianWindow panel;
    // The panel is a window of its own, outside the main window's widget tree, so it is given the
    // theme separately.
    ThemeEnvironment::setTheme(&panel, Themes::paper());
    GuardianModel guardian;
    panel.setContent(new GuardianView(guardian, &model.cleanup(), [] {}));
    panel.toggleAt(QPoint(700, 40));
    ASSERT_TRUE(waitUntil([&] { return !guardian.isRefreshing(); }));
    settleComparison();
    const QImage image = panel.grab().toImage();
    ASSERT_TRUE(image.save(shot("guardian.png")));
}
