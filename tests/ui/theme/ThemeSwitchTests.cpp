// A theme chosen while a screen is shown redraws that screen at once: its
// title, its body text and every other label take the new theme's colours,
// with no trip to another screen and back.

#include "core/apps/InstalledApp.hpp"
#include "core/apps/OrphanGroup.hpp"
#include "core/foundation/UserDefaults.hpp"
#include "core/opportunities/DuplicateGroup.hpp"
#include "core/state/AppState.hpp"
#include "ui/shell/GuardianWindow.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/shell/SettingsWindow.hpp"
#include "ui/theme/Placeholder.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::waitUntil;

namespace {

// The colour a label's text is drawn in.
QColor drawn(const QLabel* label) { return label->palette().color(label->foregroundRole()); }

// Collects the labels of root that carry text and are not hidden. isVisibleTo(window) asks whether
// a label would show if its window did, so the result does not depend on the window itself being
// on screen, while labels on a hidden page are left out.
QList<QLabel*> shownLabels(const QWidget* root)
{
    QList<QLabel*> shown;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // A label that holds only a pixmap has an empty text(), so symbols drop out here; check()
        // compares those through symbolColour() instead.
        if (label->isVisibleTo(root->window()) && !label->text().isEmpty()) {
            shown.append(label);
        }
    }
    return shown;
}

// The colour a text view's text is drawn in.
QColor drawn(const QTextEdit* view) { return view->palette().color(QPalette::Text); }

// A shown label, or else a shown text view (a path shown whole), whose text
// starts with text; its text and the colour it is drawn in.
struct ShownText {
    // Stays null when nothing matched, which is what the bool conversion below tests. It points
    // into the live screen, so it must not be kept across a theme switch that may rebuild the
    // screen.
    QWidget* widget = nullptr;
    QString text;
    QColor colour;
    explicit operator bool() const { return widget != nullptr; }
};

// Finds the first match by a case-sensitive prefix, trying every label before any text view.
// Callers can therefore give just the stable start of a long text, but the prefix must be distinct
// enough not to hit an earlier label on the same screen.
ShownText labelStartingWith(const QWidget* root, const QString& text)
{
    for (QLabel* label : shownLabels(root)) {
        if (label->text().startsWith(text)) {
            return {label, label->text(), drawn(label)};
        }
    }
    for (QTextEdit* view : root->findChildren<QTextEdit*>()) {
        if (view->isVisibleTo(root->window()) && view->toPlainText().startsWith(text)) {
            return {view, view->toPlainText(), drawn(view)};
        }
    }
    return {};
}

// The colour of the most opaque pixel of the symbol a label shows.
QColor symbolColour(const QLabel* label)
{
    // ARGB32 keeps colour and alpha apart, so a half-transparent edge pixel is not read as a
    // darker colour.
    const QImage image = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The strict comparison keeps the first of several equally opaque pixels. Smoothed
            // edges lose to the solid inside of the symbol, where the tint is exact.
            if (c.alpha() > best.alpha()) {
                best = c;
            }
        }
    }
    // Only the tint matters to the caller. A null or fully transparent pixmap ends up as opaque
    // black, which then fails the comparison unless black is expected.
    best.setAlpha(255);
    return best;
}

// Tells show() where a case lives. Only tab uses ScreenCase::tab; rows for the other two still
// have to fill that field, and its value is ignored.
enum class Surface { tab, settings, guardian };

// One row of a check() table. The title is expected in the theme's ink, so only the body needs a
// role of its own.
struct ScreenCase {
    const char* name;
    Surface surface;
    AppTab tab;
    QString title;
    QString body;
    // A pointer to a member of Theme, not a colour, so one row serves every theme: theme.*bodyRole
    // reads the expected colour from whichever theme is being tried.
    ThemeRole bodyRole;
    bool placeholder = false; // the title and body are a placeholder's
};

// Gives each test a freshly started application. The chosen theme is also a stored preference that
// outlives the application object, so it is cleared before the first test and again after each
// one.
class ThemeSwitch : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UserDefaults defaults;
        defaults.remove("themeID");
        defaults.sync();
    }

    void SetUp() override
    {
        app_ = std::make_unique<QuorvaneApp>();
        app_->start();
        app_->mainWindow()->resize(1280, 800);
    }

    void TearDown() override
    {
        // The order matters: the switch back happens while the application still exists, the event
        // loop then runs whatever rebuilds were queued, and only then is the application
        // destroyed. The key is removed last, so nothing stored during the application's life
        // reaches the next test.
        app_->state().setThemeID(QStringLiteral("paper"));
        QApplication::processEvents();
        app_.reset();
        UserDefaults defaults;
        defaults.remove("themeID");
        defaults.sync();
    }

    AppState& state() { return app_->state(); }

    // A scanned folder with one saved comparison point, two identical files
    // found as duplicates and one installed app, selected.
    void fill()
    {
        // The ASSERT macros return from this function only, not from the test that called it, so a
        // caller has to look at HasFatalFailure() before going on.
        const QString root = QDir::homePath() + "/Projects";
        const QByteArray same(200'000, 'd');
        ASSERT_TRUE(qvtest::writeFile(root + "/copy-a.bin", same));
        ASSERT_TRUE(qvtest::writeFile(root + "/copy-b.bin", same));
        ASSERT_TRUE(qvtest::writeFile(root + "/notes/today.txt", "today"));
        InstalledApp editor;
        editor.id = QUuid::createUuid();
        editor.name = QStringLiteral("Editor");
        editor.path = QDir::homePath() + "/Applications/Editor.AppImage";
        editor.source = InstalledApp::Source::appImage;
        editor.bundleSize = 5'000'000;
        // The replaced services make the inventory independent of what the machine has installed.
        // The lambdas capture by value because they are kept after this function's locals are
        // gone.
        state().services().appInventory = [editor](const QString&) { return std::vector<InstalledApp>{editor}; };
        state().services().orphanSearch = [](const std::vector<InstalledApp>&, const QString&, qint64, int) {
            return std::vector<OrphanGroup>{};
        };
        // Paths and size agree with the two files written above, 200'000 bytes each, so the result
        // fits the folder that is really scanned.
        const DuplicateGroup group{QUuid::createUuid(), QString(64, 'e'), 200'000,
                                   {root + "/copy-a.bin", root + "/copy-b.bin"}};
        state().services().duplicateSearch = [group](const ScanResult&, qint64, std::stop_token) {
            return std::vector<DuplicateGroup>{group};
        };

        state().startScan(root);
        // Waits for both a result and the end of scanning, since the snapshot and the duplicate
        // search below work from the finished scan. The limit is given explicitly because a scan
        // may take longer than the other steps.
        ASSERT_TRUE(waitUntil([&] { return state().session().scan() && !state().session().isScanning(); }, 60000));
        ASSERT_TRUE(state().captureSnapshot());
        ASSERT_TRUE(waitUntil([&] { return !state().snapshots().isSaving() && !state().snapshots().snapshots().empty(); }));
        ASSERT_FALSE(state().snapshots().snapshots().empty());
        state().findDuplicates();
        ASSERT_TRUE(waitUntil([&] { return !state().analyses().isFindingDuplicates() && !state().analyses().duplicates().empty(); }));
        state().loadApps();
        ASSERT_TRUE(waitUntil([&] { return !state().applications().apps().empty(); }));
        // front() needs the wait above to have seen a non-empty list. The selection is what puts
        // the app's details on the applications screen.
        state().selectApp(state().applications().apps().front());
    }

    // Brings the case's surface up and returns the widget to search in. For a tab the state is
    // changed first, because tabScreen() is asked for the screen after the change.
    QWidget* show(const ScreenCase& screen)
    {
        switch (screen.surface) {
        case Surface::settings:
            app_->openSettings();
            return app_->settingsWindow();
        case Surface::guardian:
            app_->guardianWindow()->show();
            return app_->guardianWindow();
        case Surface::tab:
            break;
        }
        state().setTab(screen.tab);
        return app_->mainWindow()->root()->tabScreen();
    }

    // Runs every case against each theme except Paper, always switching from Paper. With five
    // presets that is four switches a case: the four placeholder rows make 16 rounds, the eleven
    // filled rows 44.
    void check(const std::vector<ScreenCase>& screens)
    {
        const Theme& paper = Themes::paper();
        for (const ScreenCase& screen : screens) {
            for (const Theme& theme : Themes::all()) {
                // Going from Paper to Paper changes nothing, and the closing search for leftover
                // Paper colours would then fail on every correct label.
                if (theme.id == paper.id) {
                    continue;
                }
                SCOPED_TRACE(std::string(screen.name) + " → " + theme.id.toStdString());
                // Each round must start from Paper again, as the one before left another theme in
                // force.
                state().setThemeID(paper.id);
                QWidget* shownScreen = show(screen);
                ASSERT_NE(shownScreen, nullptr);
                // Parts added to a shown screen appear queued.
                waitUntil([&] {
                    // The body only has to be present here; its colour is judged after the switch.
                    // The outcome of this wait is not used, since the assertions below report what
                    // is missing.
                    const ShownText t = labelStartingWith(shownScreen, screen.title);
                    return t && t.colour == paper.ink && labelStartingWith(shownScreen, screen.body);
                });
                ShownText title = labelStartingWith(shownScreen, screen.title);
                ASSERT_TRUE(title);
                // Without this starting point, a title that already had the new colour would pass
                // without any redraw.
                ASSERT_EQ(title.colour, paper.ink);

                // As the Settings window does, while the screen stays shown.
                state().setThemeID(theme.id);
                // Screens that build parts with the theme rebuild them queued.
                const bool settled = waitUntil([&] {
                    // Both texts are looked up anew on each poll, because a rebuild may have
                    // replaced the widgets found before.
                    const ShownText t = labelStartingWith(shownScreen, screen.title);
                    const ShownText b = labelStartingWith(shownScreen, screen.body);
                    return t && b && t.colour == theme.ink && b.colour == theme.*screen.bodyRole;
                });
                // Not fatal, so that after a timeout the comparisons below still run and tell
                // which text kept which colour.
                EXPECT_TRUE(settled);
                title = labelStartingWith(shownScreen, screen.title);
                const ShownText body = labelStartingWith(shownScreen, screen.body);
                ASSERT_TRUE(title);
                ASSERT_TRUE(body);
                EXPECT_EQ(title.colour.name().toStdString(), theme.ink.name().toStdString()) << title.text.toStdString();
                EXPECT_EQ(body.colour.name().toStdString(), (theme.*screen.bodyRole).name().toStdString()) << body.text.toStdString();
                if (screen.placeholder) {
                    // Searching from the title's parent ties the symbol to the same placeholder as
                    // the title.
                    auto* symbol = title.widget->parentWidget()->findChild<QLabel*>(QStringLiteral("placeholderSymbol"));
                    ASSERT_NE(symbol, nullptr);
                    EXPECT_EQ(symbolColour(symbol).name().toStdString(), theme.faint.name().toStdString());
                    EXPECT_EQ(symbol->width(), Placeholder::kSymbolSize);
                }
                // No label anywhere on the screen keeps Paper's text colours.
                for (const QLabel* label : shownLabels(shownScreen)) {
                    const QColor colour = drawn(label);
                    // Catches labels the case does not name. The match is on exact RGB, so a theme
                    // that shared one of these three values with Paper would fail here although it
                    // had redrawn.
                    for (const QColor& old : {paper.ink, paper.muted, paper.faint}) {
                        EXPECT_NE(colour.name().toStdString(), old.name().toStdString()) << "still Paper: " << label->text().left(60).toStdString();
                    }
                }
            }
        }
    }

    std::unique_ptr<QuorvaneApp> app_;
};

// Before any scan: the placeholders of the screens that have one.
TEST_F(ThemeSwitch, APlaceholderShownDuringTheSwitchTakesTheNewThemesColours)
{
    check({
        {"saved comparisons", Surface::tab, AppTab::snapshots, "Save your first comparison point",
         "Scan a folder first.", &Theme::muted, true},
        {"duplicates", Surface::tab, AppTab::duplicates, "Scan first", "Duplicates are matched byte-for-byte",
         &Theme::muted, true},
        {"search", Surface::tab, AppTab::search, "Type at least two characters", "Uses the local file-name index",
         &Theme::muted, true},
        {"home", Surface::tab, AppTab::home, "Your Computer, understood.", "Pick up where you left off",
         &Theme::muted},
    });
}

// After a scan, a saved point, a duplicate search and an app inventory: every
// screen with its content, the settings window and the guardian panel.
TEST_F(ThemeSwitch, EveryScreenShownDuringTheSwitchTakesTheNewThemesColours)
{
    fill();
    // A fatal failure in fill() leaves the state half prepared; going on would only add misleading
    // failures for each screen.
    if (HasFatalFailure()) {
        return;
    }
    // Rows may share a screen to look at different texts: "copy-a.bin" finds a file's name in ink,
    // the row with the home folder in front finds a whole path in muted. In the guardian row title
    // and body are the same text, so one label answers for both.
    check({
        {"saved comparisons", Surface::tab, AppTab::snapshots, "Saved Comparisons", QDir::homePath() + "/Projects",
         &Theme::muted},
        {"saved comparison card", Surface::tab, AppTab::snapshots, "Projects", "Save a baseline, scan the same folder",
         &Theme::muted},
        {"duplicates", Surface::tab, AppTab::duplicates, "Duplicates", "copy-a.bin", &Theme::ink},
        {"duplicate paths", Surface::tab, AppTab::duplicates, "Duplicates", QDir::homePath() + "/Projects/copy-b",
         &Theme::muted},
        {"home", Surface::tab, AppTab::home, "Your Computer, understood.", "Pick up where you left off",
         &Theme::muted},
        {"explore", Surface::tab, AppTab::scan, "Projects", "Select an item to inspect its evidence", &Theme::muted},
        {"developer storage", Surface::tab, AppTab::developer, "Developer Storage", "No supported developer storage was found",
         &Theme::muted},
        {"applications", Surface::tab, AppTab::apps, "Editor", "TOTAL FOOTPRINT", &Theme::faintText},
        {"monitor", Surface::tab, AppTab::monitor, "Watch the machine while you clean it", "Rank processes by",
         &Theme::ink},
        {"settings", Surface::settings, AppTab::home, "Settings", "Stored locally in", &Theme::faintText},
        {"guardian", Surface::guardian, AppTab::home, "Quorvane Guardian", "Quorvane Guardian", &Theme::ink},
    });
}

} // namespace
