/*
 * Checks the Settings window: theme choice, page colour, card layout, what the cards show and do,
 * and the sheets opened from it. Some tests start the whole application, others put a SettingsView
 * on a fixture model so that the clipboard, the file chooser or the storage measurement can be
 * replaced. Buttons and labels are found by their wording, so a changed text fails here too. The
 * theme is stored in user defaults that outlast a test, so the tests that change it put it back.
 */
#include <QImage>
#include "ui/theme/Theme.hpp"
#include "core/diagnostics/SettingsState.hpp"
#include "core/foundation/UserDefaults.hpp"
#include "core/state/AppUpdateController.hpp"
#include "support/TestSupport.hpp"
#include "support/ModelTestAccess.hpp"
#include "ui/settings/SettingsView.hpp"
#include "ui/settings/SupportReportSheet.hpp"
#include "ui/history/ScanHistoryView.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "ui/shell/SettingsWindow.hpp"
#include "ui/shell/ShellFixture.hpp"
#include "ui/theme/QVCard.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <future>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Compares the whole visible text or the accessible name, which also finds buttons without a text.
// Hidden buttons count, the first match wins, and nullptr means there is none.
QAbstractButton* buttonNamed(QWidget* root, const QString& text)
{
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (b->text() == text || b->accessibleName() == text) {
            return b;
        }
    }
    return nullptr;
}

// isVisibleTo() asks whether the label would show if root did, so this also works while the window
// is hidden. The label's whole text must match.
bool showsText(QWidget* root, const QString& text)
{
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root) && label->text() == text) {
            return true;
        }
    }
    return false;
}

// An unset or empty QV_SCREENSHOT_DIR falls back to a folder in the test sandbox. The folder is
// created on demand; mkpath() also succeeds when it exists.
QString settingsShotPath(const QString& name)
{
    QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        dir = qvtest::sandboxRoot() + "/screenshots";
    }
    QDir().mkpath(dir);
    return dir + "/" + name;
}

} // namespace

TEST(SettingsWindowTest, ThemeChoiceIsAppliedAndRememberedAcrossARestart)
{
    UserDefaults defaults;
    // A theme left by an earlier run would break the check that Paper is the one chosen at the
    // start.
    defaults.remove("themeID");
    defaults.sync();
    {
        // The inner block destroys this application before the second one starts, so the second
        // can know the slate theme only from what was stored.
        QuorvaneApp app;
        app.start();
        auto* view = app.settingsWindow()->findChild<SettingsView*>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(app.settingsWindow()->size(), QSize(560, 600));
        QAbstractButton* slate = buttonNamed(view, "Slate theme");
        ASSERT_NE(slate, nullptr);
        EXPECT_TRUE(buttonNamed(view, "Paper theme")->isChecked());
        QTest::mouseClick(slate, Qt::LeftButton);
        EXPECT_EQ(app.state().shell().themeID(), "slate");
        EXPECT_TRUE(slate->isChecked());
        EXPECT_FALSE(buttonNamed(view, "Paper theme")->isChecked());
        EXPECT_EQ(ThemeEnvironment::theme(view).id, "slate");
    }
    QuorvaneApp again;
    again.start();
    EXPECT_EQ(again.state().shell().themeID(), "slate");
    auto* view = again.settingsWindow()->findChild<SettingsView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(ThemeEnvironment::theme(view).id, "slate");
    EXPECT_TRUE(buttonNamed(view, "Slate theme")->isChecked());
    defaults.remove("themeID");
    defaults.sync();
}

// In every theme the page behind the title is the theme's own paper, so the
// title (the theme's ink) stays readable on a dark theme too.
TEST(SettingsWindowTest, ThePageBehindTheTitleIsTheThemesPaper)
{
    QuorvaneApp app;
    app.start();
    SettingsWindow* window = app.settingsWindow();
    for (const char* id : {"paper", "ocean"}) {
        qvtest::writable(app.state()).shell().setThemeID(id);
        // Lets updates queued by the theme change run before the window is grabbed.
        QApplication::processEvents();
        const QImage page = window->grab().toImage();
        // Left of the title, inside the margin: only the page is painted there.
        EXPECT_EQ(page.pixelColor(6, 30).rgb(), Themes::forID(id).paper.rgb()) << id;
    }
    qvtest::writable(app.state()).shell().setThemeID("paper");
}

// The column keeps its 20-point padding on the right too: no card runs under
// the scroll bar (the CLI card's three buttons were wider together than it).
TEST(SettingsWindowTest, EveryCardEndsTwentyPointsLeftOfTheScrollBar)
{
    QuorvaneApp app;
    app.start();
    app.openSettings();
    SettingsWindow* window = app.settingsWindow();
    // Positions are final only once the window is really on screen and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* area = window->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(area->verticalScrollBar()->isVisible());
    const int scrollBar = area->verticalScrollBar()->mapTo(window, QPoint(0, 0)).x();
    // Only direct children count, so a card nested in another card would not be measured against
    // the column's edges.
    const QList<QVCard*> cards = area->widget()->findChildren<QVCard*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(cards.size(), 5);
    for (QVCard* card : cards) {
        const QRect shown(card->mapTo(window, QPoint(0, 0)), card->size());
        EXPECT_EQ(shown.left(), 20);
        // QRect::right() is the last pixel inside, hence the + 1. With the scroll bar at 548, a
        // card from 20 that is 508 wide has right() 527, and 548 - 528 leaves 20.
        EXPECT_EQ(scrollBar - (shown.right() + 1), 20) << "card ending at " << shown.right() << ", scroll bar at "
                                                        << scrollBar;
    }
    EXPECT_EQ(area->widget()->width(), area->viewport()->width()) << "the column is as wide as what shows of it";
    window->close();
}

TEST(SettingsWindowTest, CardsShowStorageCliAndTheSupportReport)
{
    qvtest::ShellModel model;
    AppUpdateController updates;
    SettingsWindow window;
    auto* view = new SettingsView(*model.state, updates);
    QString clipboard;
    // Catches the copied text in a string, so the desktop's clipboard stays untouched. Each copy
    // replaces the one before.
    view->writeClipboard = [&clipboard](const QString& text) { clipboard = text; };
    window.setContent(view);
    window.present();
    ASSERT_TRUE(qvtest::waitUntil([&] { return view->settings().storageHealth().has_value(); }));
    // Having a value is not the end of the refresh, so the button is checked only after the flag
    // has dropped as well.
    ASSERT_TRUE(qvtest::waitUntil([&] { return !view->settings().refreshingStorageHealth(); }));
    EXPECT_TRUE(buttonNamed(view, "Refresh storage usage")->isEnabled());

    // The built tool sits beside the test executable, as it does beside the app.
    const QString link = QDir::homePath() + "/.local/bin/quorvane";
    // A link left from an earlier run would make the button offer a reinstall. Removing a symlink
    // leaves its target alone.
    QFile::remove(link);
    ASSERT_NE(buttonNamed(view, "Install CLI to ~/.local/bin"), nullptr);
    QTest::mouseClick(buttonNamed(view, "Install CLI to ~/.local/bin"), Qt::LeftButton);
    EXPECT_TRUE(view->settings().cliInstalled());
    EXPECT_TRUE(showsText(view, "Installed at " + link + ". Ensure ~/.local/bin is in your PATH."));
    EXPECT_NE(buttonNamed(view, "Reinstall CLI Symlink"), nullptr);
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), QCoreApplication::applicationDirPath() + "/quorvane");
    QTest::mouseClick(buttonNamed(view, "Copy Claude Code Cmd"), Qt::LeftButton);
    QTest::mouseClick(buttonNamed(view, "Copy MCP JSON"), Qt::LeftButton);
    EXPECT_TRUE(showsText(view, "Copied MCP server JSON config to clipboard."));
    EXPECT_TRUE(clipboard.contains("\"command\": \"" + link + "\""));

    QTest::mouseClick(buttonNamed(view, "Preview support report…"), Qt::LeftButton);
    auto* sheet = qobject_cast<SupportReportSheet*>(view->supportReportSheet());
    ASSERT_NE(sheet, nullptr);
    const QJsonObject report = QJsonDocument::fromJson(sheet->previewText().toUtf8()).object();
    // Fixes the number of top-level fields, so one added to or dropped from the report is noticed
    // here.
    EXPECT_EQ(report.size(), 8);
    EXPECT_FALSE(report["scanPresent"].toBool());
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(report["macOS"].toString()).hasMatch())
        << report["macOS"].toString().toStdString();
    // Compares the first two numbers with a closing dot: "6.8.0" becomes "6.8.", which a kernel
    // 6.80 would not match.
    EXPECT_TRUE(QSysInfo::kernelVersion().startsWith(report["macOS"].toString().section('.', 0, 1) + '.'))
        << "the running kernel's numbers, not its whole release " << QSysInfo::kernelVersion().toStdString();
    const QString saved = qvtest::sandboxRoot() + "/Quorvane-support.json";
    sheet->choosePath = [&saved] { return std::optional<QString>(saved); };
    sheet->save();
    EXPECT_EQ(sheet->feedback(), "Report saved. You can attach it when contacting support.");
    // An empty path stands for a cancelled file dialog. Nothing is saved, and the message of the
    // earlier save stays.
    sheet->choosePath = [] { return std::optional<QString>(); };
    sheet->save();
    EXPECT_EQ(sheet->feedback(), "Report saved. You can attach it when contacting support.");
    EXPECT_EQ(QFile(saved).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    sheet->grab().save(settingsShotPath("settings-support-report.png"));
    sheet->close();

    // One picture per card, scrolled into view.
    auto* scroll = view->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const QStringList names = {"appearance", "updates", "privacy", "scan-storage", "cli-agents"};
    const QList<QWidget*> cards = scroll->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    int shot = 0;
    for (QWidget* card : cards) {
        // The names follow the order of the cards in the column, so other widgets are skipped
        // without using up a name.
        if (!card->inherits("qv::QVCard") || shot >= names.size()) {
            continue;
        }
        scroll->ensureWidgetVisible(card, 0, 20);
        QApplication::processEvents();
        EXPECT_TRUE(window.grab().save(settingsShotPath("settings-" + names[shot] + ".png")));
        ++shot;
    }
    EXPECT_EQ(shot, 5);
}

TEST(SettingsWindowTest, ManageSavedScansOpensTheSavedScanManager)
{
    QuorvaneApp app;
    app.start();
    // isVisible() below needs the window itself to be shown.
    app.settingsWindow()->show();
    auto* view = app.settingsWindow()->findChild<SettingsView*>();
    ASSERT_NE(view, nullptr);
    QAbstractButton* manage = buttonNamed(view, "Manage saved scans…");
    ASSERT_NE(manage, nullptr);
    EXPECT_TRUE(manage->isVisible());
    // The click must return with the sheet still open; a sheet that ran its own event loop would
    // hold the test here.
    QTest::mouseClick(manage, Qt::LeftButton);
    auto* sheet = app.settingsWindow()->findChild<ScanHistoryView*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    sheet->reject();
}

// The storage measurement runs on the pool and may start after the view that
// asked for it is gone (closing Settings while the pool is busy): it must not
// reach back into the view. The pool is held to one busy thread so the
// measurement is still queued when the view goes.
TEST(SettingsWindowTest, StorageMeasurementOutlivesTheView)
{
    qvtest::ShellModel model;
    std::atomic<int> measured{0};
    // Counts its calls in an atomic because it runs on a pool thread while the test owns the
    // counter.
    model.state->services().storageHealthLoader = [&measured] {
        ++measured;
        return ScanIndex::StorageHealth{0, 1, std::nullopt, 0};
    };
    AppUpdateController updates;
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    std::promise<void> release;
    // A shared_future can be copied into the task, which a plain future cannot.
    std::shared_future<void> released = release.get_future().share();
    pool->start([released] { released.wait(); });
    {
        SettingsWindow window;
        auto* view = new SettingsView(*model.state, updates);
        window.setContent(view);
        window.present();
        // An EXPECT on purpose: returning early from here would leave the process-wide pool at one
        // thread for the tests that follow.
        EXPECT_TRUE(view->settings().refreshingStorageHealth());
    }
    // The window and its view are gone by now. The release has to come before waitForDone(), which
    // would otherwise wait forever for the blocked task.
    release.set_value();
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
    // The queued measurement still ran, exactly once, after its view was destroyed.
    EXPECT_EQ(measured.load(), 1);
}
