// Every text a screen draws reads at 4.5:1 or better (WCAG contrast) against
// what it lies on, in Paper and in Slate: the tertiary texts (paths, dates,
// captions, section headings), the secondary ones and the accent-coloured
// ones, on the window's paper, on cards and on a selected row. Measured on
// the screens of a scanned home in the smallest window, from the pen of each
// drawn text and the pixels around it.

#include "core/scan/LoadedSubtree.hpp"
#include "core/search/SpotlightSearch.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/VisualizationStage.hpp"
#include "ui/comparison/SavedComparisonsTab.hpp"
#include "ui/developer/DeveloperStorageView.hpp"
#include "ui/explore/ExploreTab.hpp"
#include "ui/search/SearchTab.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/theme/LabelInk.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include "ui/explore/ScannedHomeWindow.hpp"

#include "support/DrawnText.hpp"
#include "support/LinkedHome.hpp"
#include "support/ModelTestAccess.hpp"
#include "support/TestSupport.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qv;

namespace {

// A home with a Trash in use, a Rust project with its build folder, a web
// project with its dependencies, documents untouched for two years and a
// recent one.
QString contrastHome()
{
    const QString home = QDir(QDir::homePath()).canonicalPath();
    EXPECT_TRUE(qvtest::writeFile(home + "/.local/share/Trash/files/alt.txt", QByteArray(8000, 't')));
    EXPECT_TRUE(qvtest::writeFile(home + "/.local/share/Trash/info/alt.txt.trashinfo",
                                  "[Trash Info]\nPath=" + QFile::encodeName(home) +
                                      "/alt.txt\nDeletionDate=2026-01-01T10:00:00\n"));
    EXPECT_TRUE(qvtest::writeFile(home + "/Projects/rusty/Cargo.toml", "[package]\nname = \"rusty\"\n"));
    EXPECT_TRUE(qvtest::writeFile(home + "/Projects/rusty/target/debug/rusty", QByteArray(400'000, 'r')));
    EXPECT_TRUE(qvtest::writeFile(home + "/Projects/web/package.json", "{}"));
    EXPECT_TRUE(qvtest::writeFile(home + "/Projects/web/node_modules/react/index.js", QByteArray(300'000, 'n')));
    const QDateTime longAgo = QDateTime::currentDateTimeUtc().addYears(-2);
    for (const char* name : {"Documents/report-2023.pdf", "Documents/scans/report-2022.tiff"}) {
        const QString path = home + "/" + name;
        EXPECT_TRUE(qvtest::writeFile(path, QByteArray(9'000'000, 'd')));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }
    EXPECT_TRUE(qvtest::writeFile(home + "/Documents/report-2026.pdf", QByteArray(120'000, 'p')));
    return home;
}

// A drawn text and the least contrast it has against what lies around it.
struct Read {
    QString text;
    QString ink;
    QString surface;
    qreal contrast = 21;
};

// Each text the screen draws with the least contrast it has; the labels of
// disabled controls, which need not stand out, are left out.
std::vector<Read> readTexts(QWidget* screen)
{
    const QImage image = screen->grab().toImage();
    std::vector<QRect> inactive;
    for (QAbstractButton* button : screen->findChildren<QAbstractButton*>()) {
        if (!button->isEnabled() && button->isVisibleTo(screen)) {
            inactive.emplace_back(button->mapTo(screen, QPoint()), button->size());
        }
    }
    std::vector<Read> reads;
    for (const qvtest::DrawnRun& run : qvtest::drawnText(screen).runs) {
        const bool disabled = std::any_of(inactive.begin(), inactive.end(),
                                          [&](const QRect& r) { return r.contains(run.at.toPoint()); });
        if (run.text.trimmed().isEmpty() || disabled) {
            continue;
        }
        Read read{run.text, run.ink.name(QColor::HexArgb), QString(), 21};
        for (const QColor& surface : qvtest::surfacesUnder(run, image)) {
            const qreal contrast = LabelInk::contrast(LabelInk::over(run.ink, surface), surface);
            if (contrast < read.contrast) {
                read.contrast = contrast;
                read.surface = surface.name();
            }
        }
        reads.push_back(read);
    }
    return reads;
}

} // namespace

TEST(TextContrast, EveryTextOnTheScreensReadsOnWhatItLiesOnInBothThemes)
{
    const QString home = contrastHome();
    qvtest::SmallWindow w(home, qvtest::indexSearchServices());
    ASSERT_TRUE(w.model.session().scan());
    const auto node = [&](const QString& path) {
        return LoadedSubtree::find(w.model.session().scan()->root, home + "/" + path);
    };

    struct Case {
        const char* screen;
        // Shows the screen in the window; the part of the window to read.
        std::function<QWidget*()> show;
        // Texts that must be among those read (a path, a caption, a heading
        // of each kind the screen draws).
        QStringList among;
    };
    const Case cases[] = {
        {"Explore with the inspector",
         [&]() -> QWidget* {
             w.model.setTab(AppTab::scan);
             qvtest::writable(w.model).navigation().setVisualization(Visualization::topSizes);
             w.model.navigate(w.model.session().scan()->root, true);
             w.settle();
             w.model.select(node("Documents/report-2026.pdf"));
             w.model.showInspector();
             w.settle();
             return w.explore();
         },
         {home + "/Documents/", "Rebuildable cache"}},
        {"Age Map",
         [&]() -> QWidget* {
             w.model.setTab(AppTab::scan);
             qvtest::writable(w.model).navigation().setVisualization(Visualization::ageMap);
             w.settle();
             return w.explore()->stage();
         },
         {"HOW OLD ARE THESE BYTES?", "Busiest month", "over a year old", "years ago"}},
        {"Search with a selected result",
         [&]() -> QWidget* {
             w.model.setTab(AppTab::search);
             w.model.search().setText(QStringLiteral("report"));
             w.model.search().runNow();
             EXPECT_TRUE(qvtest::waitUntil(
                 [&] { return w.model.search().state() == SpotlightSearch::State::finished; }));
             w.settle();
             w.window->findChild<SearchTab*>()->selectPath(home + "/Documents/report-2026.pdf");
             w.settle();
             return w.window->findChild<SearchTab*>();
         },
         {"Modified", "report-2022.tiff", home + "/Documents"}},
        {"Developer Storage",
         [&]() -> QWidget* {
             w.model.setTab(AppTab::developer);
             w.settle();
             auto* view = w.window->findChild<DeveloperStorageView*>();
             view->select("rust.targetDir|" + home + "/Projects/rusty/target");
             w.settle();
             return view;
         },
         {"Rebuildable cache"}},
    };

    for (const Theme* theme : {&Themes::paper(), &Themes::slate()}) {
        w.applyTheme(*theme);
        for (const Case& c : cases) {
            SCOPED_TRACE(theme->name.toStdString() + ", " + c.screen);
            QWidget* screen = c.show();
            ASSERT_NE(screen, nullptr);
            w.settle();
            const std::vector<Read> reads = readTexts(screen);
            // A path wrapped anywhere reads as its lines, one after another.
            QString drawn;
            for (const Read& r : reads) {
                drawn += r.text;
            }
            for (const QString& wanted : c.among) {
                EXPECT_TRUE(drawn.contains(wanted)) << "not drawn: " << wanted.toStdString();
            }
            for (const Read& r : reads) {
                EXPECT_GE(r.contrast, LabelInk::kReadable)
                    << r.text.left(60).toStdString() << ": " << r.ink.toStdString() << " on " << r.surface.toStdString();
            }
        }
    }
}
