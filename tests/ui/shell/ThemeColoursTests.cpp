// Colours from the window's theme, as painted, in Slate and after a switch to
// Paper while shown: confirmations and alerts, Settings' scroll bar and
// index-storage bar, Developer Storage's rule, the error texts of the guided
// sheet and of Saved Comparisons, and the Monitor's chosen segment. The
// application palette is left at the desktop's own meanwhile, so nothing
// passes by borrowing it.

#include "ShellFixture.hpp"

#include "core/comparison/SnapshotStore.hpp"
#include "core/managed/GuidedActionCatalog.hpp"
#include "ui/managed/GuidedActionSheet.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/settings/SettingsView.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/shell/SettingsWindow.hpp"
#include "ui/theme/Divider.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include "support/FixtureTools.hpp"
#include "support/ModelTestAccess.hpp"
#include "support/SavedPoints.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace qv;
using qvtest::waitUntil;

namespace {

// The desktop's palette stays the application's for the test.
struct DesktopPalette {
    QPalette saved = QApplication::palette();
    DesktopPalette() { QApplication::setPalette(QApplication::style()->standardPalette()); }
    ~DesktopPalette() { QApplication::setPalette(saved); }
};

// What the application does when the chosen theme changes, for a window.
void applyTheme(MainWindow& window, const Theme& theme)
{
    window.setPalette(theme.palette());
    ThemeEnvironment::setTheme(&window, theme);
    window.root()->setSceneTheme(theme);
    qvtest::settleEvents();
}

QImage painted(QWidget* widget)
{
    qvtest::settleEvents();
    return widget->grab().toImage();
}

bool nearColour(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether any pixel of the image is exactly that colour (a text's glyph
// stems are drawn in it at full cover).
bool paints(const QImage& image, const QColor& color)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).rgb() == color.rgb()) {
                return true;
            }
        }
    }
    return false;
}

// A translucent role over an opaque one, as painted.
QColor over(const QColor& top, const QColor& under)
{
    const qreal a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a), top.greenF() * a + under.greenF() * (1 - a),
                            top.blueF() * a + under.blueF() * (1 - a));
}

std::string describe(const QColor& color) { return color.name().toStdString(); }

// The main window over a model of its own, shown, with the desktop's palette
// left as the application's.
struct ThemedWindow {
    DesktopPalette desktop;
    qvtest::ShellModel model;
    QuitGuard guard;
    MainWindow window{*model.state, guard};
    ThemedWindow()
    {
        window.resize(1280, 800);
        window.show();
    }
};

} // namespace

// A confirmation over the window takes the window's theme: its page, its
// message and its buttons, and takes the new theme when the user switches
// while it is shown. The one a person meets on Saved Comparisons, opened by
// its Delete button.
TEST(ThemeColours, ConfirmationsTakeTheWindowsThemeAndFollowASwitch)
{
    ThemedWindow w;
    MainWindow& window = w.window;
    AppState& state = *w.model.state;
    applyTheme(window, Themes::slate());
    state.snapshots().capture(qvtest::folderScanOf(QDir::homePath()));
    ASSERT_TRUE(waitUntil([&] { return state.snapshots().snapshots().size() == 1; }));
    state.setTab(AppTab::snapshots);
    QPushButton* remove = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QPushButton* b : window.findChildren<QPushButton*>()) {
            if (b->text() == "Delete" && b->isVisible()) {
                remove = b;
            }
        }
        return remove != nullptr;
    }));
    bool checked = false;
    std::function<void()> look = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            QTimer::singleShot(10, &window, look);
            return;
        }
        checked = true;
        EXPECT_EQ(box->windowTitle(), "Delete saved comparison point?");
        for (const Theme* theme : {&Themes::slate(), &Themes::paper()}) {
            SCOPED_TRACE(theme->name.toStdString());
            applyTheme(window, *theme);
            const QImage image = painted(box);
            // The page, at the box's bottom left corner.
            EXPECT_EQ(image.pixelColor(2, image.height() - 3).rgb(), theme->paper.rgb())
                << describe(image.pixelColor(2, image.height() - 3));
            for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
                auto* message = box->findChild<QLabel*>(name);
                ASSERT_NE(message, nullptr) << name;
                EXPECT_TRUE(paints(painted(message), theme->ink)) << name << " in " << describe(theme->ink);
            }
            for (QAbstractButton* button : box->buttons()) {
                EXPECT_EQ(button->palette().color(QPalette::ButtonText).rgb(), theme->ink.rgb());
                EXPECT_EQ(button->palette().color(QPalette::Button).rgb(), theme->card.rgb());
            }
        }
        box->reject();
    };
    QTimer::singleShot(0, &window, look);
    remove->click();
    EXPECT_TRUE(checked);
    EXPECT_EQ(state.snapshots().snapshots().size(), 1u);
}

// Settings' scroll bar and the index-storage bar are drawn in the theme's
// dark surfaces in Slate, and light again once Paper is chosen while the
// window is open.
TEST(ThemeColours, SettingsScrollBarAndStorageBarFollowTheTheme)
{
    QuorvaneApp app;
    app.start();
    SettingsWindow* window = app.settingsWindow();
    window->present();
    auto* view = window->findChild<SettingsView*>();
    ASSERT_NE(view, nullptr);
    QScrollBar* bar = view->findChild<QScrollArea*>()->verticalScrollBar();
    QProgressBar* storage = nullptr;
    for (QProgressBar* b : view->findChildren<QProgressBar*>()) {
        if (b->accessibleName() == "Scan index storage used") {
            storage = b;
        }
    }
    ASSERT_TRUE(bar && storage);
    // Nearly empty: the index takes a sliver of its budget.
    ASSERT_TRUE(waitUntil([&] { return storage->maximum() > 0 && storage->value() < storage->maximum() / 2; }));
    for (const char* id : {"slate", "paper", "slate"}) {
        SCOPED_TRACE(id);
        const Theme& theme = Themes::forID(id);
        qvtest::writable(app.state()).shell().setThemeID(id);
        ASSERT_TRUE(bar->isVisible());
        // The groove, below the handle at the top.
        const QImage groove = painted(bar);
        const QColor grooveColour = groove.pixelColor(groove.width() / 2, groove.height() - 24);
        EXPECT_TRUE(nearColour(grooveColour, theme.card, 24))
            << describe(grooveColour) << " against the card " << describe(theme.card);
        // The storage bar's groove, at its empty end.
        const QImage track = painted(storage);
        const QColor trackColour = track.pixelColor(track.width() - 4, track.height() / 2);
        EXPECT_TRUE(nearColour(trackColour, theme.card, 24))
            << describe(trackColour) << " against the card " << describe(theme.card);
    }
    qvtest::writable(app.state()).shell().setThemeID("paper");
}

// The rule under Developer Storage's header is the theme's hairline, and the
// Monitor's chosen ranking is filled with the accent tone its label reads on.
TEST(ThemeColours, DeveloperStorageRuleAndMonitorChoiceFollowTheTheme)
{
    ThemedWindow w;
    MainWindow& window = w.window;
    // Each screen stays shown while the theme changes under it.
    w.model.state->setTab(AppTab::developer);
    qvtest::settleEvents();
    for (const Theme* theme : {&Themes::slate(), &Themes::paper()}) {
        SCOPED_TRACE(theme->name.toStdString());
        applyTheme(window, *theme);
        Divider* rule = nullptr;
        for (Divider* d : window.root()->tabScreen()->findChildren<Divider*>()) {
            if (d->isVisible() && d->width() > d->height()) {
                rule = d;
                break;
            }
        }
        ASSERT_NE(rule, nullptr);
        const QColor drawn = painted(window.root()->tabScreen()).pixelColor(rule->mapTo(window.root()->tabScreen(),
                                                                                         QPoint(rule->width() / 2, 0)));
        EXPECT_TRUE(nearColour(drawn, over(theme->line, theme->paper), 2))
            << describe(drawn) << " against " << describe(over(theme->line, theme->paper));
    }
    w.model.state->setTab(AppTab::monitor);
    qvtest::settleEvents();
    for (const Theme* theme : {&Themes::slate(), &Themes::paper()}) {
        SCOPED_TRACE(theme->name.toStdString());
        applyTheme(window, *theme);
        QWidget* segments = window.root()->tabScreen()->findChild<QWidget*>("rankSegments");
        ASSERT_NE(segments, nullptr);
        QAbstractButton* chosen = nullptr;
        for (auto* button : segments->findChildren<QAbstractButton*>()) {
            if (button->isChecked()) {
                chosen = button;
            }
        }
        ASSERT_NE(chosen, nullptr);
        const QImage image = painted(chosen);
        const QColor fill = image.pixelColor(4, image.height() / 2);
        EXPECT_EQ(fill.rgb(), theme->accentText.rgb()) << describe(fill);
        EXPECT_TRUE(paints(image, theme->onAccent)) << "its label in " << describe(theme->onAccent);
    }
}

// The guided sheet's failure and Saved Comparisons' store error are drawn in
// the theme's error red, and change with the theme while shown.
TEST(ThemeColours, ErrorTextsUseTheThemesRed)
{
    ThemedWindow w;
    MainWindow& window = w.window;
    qvtest::ShellModel& model = w.model;
    applyTheme(window, Themes::slate());

    QTemporaryDir dir;
    GuidedActionSpec spec = GuidedActionCatalog({QString(), {}}).homebrewCleanup();
    spec.trustedPaths = {qvtest::writeScript(dir.filePath("brew"), "echo broke >&2; exit 2")};
    spec.isDestructive = false;
    spec.dryRunArguments.reset();
    auto* sheet = new GuidedActionSheet(*model.state, spec, &window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->show();
    QSignalSpy finished(sheet, &GuidedActionSheet::runFinished);
    QPushButton* run = nullptr;
    for (QPushButton* b : sheet->findChildren<QPushButton*>()) {
        if (b->text() == "Run Guided Action") {
            run = b;
        }
    }
    ASSERT_NE(run, nullptr);
    run->click();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    // Both wrap a long path anywhere, so each is a text view.
    WrapAnywhereText* guidedError = sheet->errorText();
    ASSERT_NE(guidedError, nullptr);
    ASSERT_TRUE(guidedError->isVisible());
    ASSERT_EQ(guidedError->text(), sheet->errorMessage());

    model.state->setTab(AppTab::snapshots);
    model.state->snapshots().setLastError(QStringLiteral("The comparison point could not be saved."));
    qvtest::settleEvents();
    WrapAnywhereText* storeError = nullptr;
    for (WrapAnywhereText* text : window.root()->tabScreen()->findChildren<WrapAnywhereText*>()) {
        if (text->isVisible() && text->text() == "The comparison point could not be saved.") {
            storeError = text;
        }
    }
    ASSERT_NE(storeError, nullptr);

    for (const Theme* theme : {&Themes::slate(), &Themes::paper()}) {
        SCOPED_TRACE(theme->name.toStdString());
        applyTheme(window, *theme);
        const QColor red = errorColor(*theme);
        for (WrapAnywhereText* text : {guidedError, storeError}) {
            EXPECT_TRUE(paints(painted(text), red)) << text->text().toStdString() << " in " << describe(red);
        }
    }
    EXPECT_NE(errorColor(Themes::slate()).rgb(), errorColor(Themes::paper()).rgb());
    sheet->close();
}
