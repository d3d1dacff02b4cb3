// Ranked Items in the smallest window, on a scanned home: whole rows in the
// first view with the opportunities strip above them, with or without the
// Review Queue bar below, at the home and in a 720-picture folder; and the
// paging button of a large folder in the layout, naming the next page's
// true size.

#include "ui/charts/ExploreFixture.hpp"
#include "ui/explore/ScannedHomeWindow.hpp"

#include "support/DrawnText.hpp"
#include "support/ModelTestAccess.hpp"
#include "support/FixtureTools.hpp"

#include "core/cleanup/CleanupQueue.hpp"
#include "core/scan/FolderPage.hpp"
#include "core/scan/LoadedSubtree.hpp"
#include "ui/charts/TopSizesView.hpp"
#include "ui/charts/VisualizationStage.hpp"
#include "ui/cleanup/CleanupBar.hpp"
#include "ui/explore/ExploreHeader.hpp"
#include "ui/explore/ExploreTab.hpp"
#include "ui/explore/ReviewOpportunitiesStrip.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollArea>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <unistd.h>

using namespace qv;

using qvtest::inWindow;
using qvtest::makeHome;
using qvtest::SmallWindow;

TEST(ExploreRoom, TheSmallestWindowShowsThreeWholeRankedRowsWithTheStripAndTheQueueBar)
{
    const QString home = makeHome(720);
    SmallWindow w(home);
    ExploreTab* explore = w.explore();
    ASSERT_TRUE(explore);
    auto* bar = w.window->findChild<CleanupBar*>();
    ASSERT_TRUE(bar);

    const struct {
        const char* name;
        QString folder;
        bool staged;
    } cases[] = {
        {"home, nothing staged", home, false},
        {"home, one item staged", home, true},
        {"720 pictures, one item staged", home + "/Bilder/Urlaub", true},
        {"720 pictures, nothing staged", home + "/Bilder/Urlaub", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.staged && w.model.cleanup().items().empty()) {
            ASSERT_TRUE(w.model.cleanup().stage(CleanupItem::make(home + "/Musik/lied.flac", "lied.flac", 200'000,
                                                                  CleanupItem::Kind::file, "Reviewed in Explore")))
                << w.model.cleanup().lastError().value_or("").toStdString();
        } else if (!c.staged) {
            w.model.cleanup().clear();
        }
        w.open(c.folder);
        ASSERT_EQ(w.window->size(), QSize(1024, 620));
        ASSERT_TRUE(explore->inspectorShown());
        EXPECT_GE(explore->strip()->cardCount(), 1) << "the strip shows its cards";
        EXPECT_EQ(bar->isVisibleTo(w.window.get()), c.staged);
        const QStringList whole = w.wholeRows();
        EXPECT_GE(whole.size(), 3) << whole.join(", ").toStdString();
        for (const QString& name : whole) {
            EXPECT_NE(name, FolderPage::placeholderName()) << "real items only";
        }
        if (c.folder.endsWith("Urlaub") && !whole.isEmpty()) {
            EXPECT_TRUE(whole.first().startsWith("IMG_")) << whole.first().toStdString();
        }
        // The strip's cards stay whole above the rows.
        const QRect strip = inWindow(explore->strip(), w.window.get());
        const QRect shown = inWindow(w.page()->viewport(), w.window.get());
        EXPECT_TRUE(shown.contains(strip)) << "strip " << strip.top() << ".." << strip.bottom() << " in "
                                           << shown.top() << ".." << shown.bottom();
        if (c.staged) {
            EXPECT_LE(shown.bottom(), inWindow(bar, w.window.get()).top()) << "the bar shortens the page";
        }
    }
}

// The entry that stands for the pictures not read yet is a caption: in the
// smallest window its whole text shows, on as many lines as it needs, inside
// its row and clear of its size, and the row takes clicks over all its height.
TEST(ExploreRoom, TheEntryForItemsNotReadYetShowsItsWholeCaption)
{
    const QString home = makeHome(720);
    SmallWindow w(home);
    w.open(home + "/Bilder/Urlaub");
    auto* ranked = qobject_cast<TopSizesView*>(w.explore()->stage()->chart());
    ASSERT_TRUE(ranked);
    ASSERT_EQ(ranked->items().size(), 501u);
    const int last = 500;
    ASSERT_TRUE(FolderPage::isPlaceholder(*ranked->items()[last]));

    const QRect row = ranked->rowRect(last);
    const QRect size = ranked->sizeRect(last);
    qvtest::DrawnText caption;
    for (const qvtest::DrawnRun& run : qvtest::drawnText(ranked->rows()).inside(QRectF(row)).runs) {
        // Not the size nor the rank; a text drawn on the bar and past its end
        // arrives once for each part.
        const bool again = std::any_of(caption.runs.begin(), caption.runs.end(), [&](const qvtest::DrawnRun& r) {
            return r.text == run.text && r.at == run.at;
        });
        if (run.at.x() >= size.left() || run.text == QString::number(last + 1) || again) {
            continue;
        }
        caption.runs.push_back(run);
        const QFontMetricsF metrics(run.font);
        EXPECT_LE(run.at.x() + run.width, size.left()) << run.text.toStdString();
        EXPECT_GE(run.at.y() - metrics.ascent(), row.top() - 0.5) << run.text.toStdString();
        EXPECT_LE(run.at.y() + metrics.descent(), row.bottom() + 1.5) << run.text.toStdString();
    }
    EXPECT_EQ(caption.lines().join(' '), FolderPage::placeholderName());
    EXPECT_LE(row.right(), ranked->rows()->width() - 1);
    EXPECT_EQ(ranked->rows()->height(), row.bottom() + 1) << "the list ends with the row";
    EXPECT_EQ(ranked->rowRect(last - 1).height(), ranked->rowRect(0).height()) << "real items keep one line";
}

// A folder of 1,150 pictures: the paging button sits in the screen's own
// row under the header, clear of the header, the strip and the stage, and
// names how many items the next page holds.
TEST(ExploreRoom, ThePagingButtonLiesInTheLayoutAndNamesTheNextPage)
{
    const QString home = makeHome(1150);
    SmallWindow w(home);
    ExploreTab* explore = w.explore();
    ASSERT_TRUE(explore);
    w.open(home + "/Bilder/Urlaub");
    QPushButton* paging = explore->pagingButton();

    const auto checkPlace = [&] {
        ASSERT_TRUE(paging->isVisibleTo(w.window.get()));
        const QRect button = inWindow(paging, w.window.get());
        EXPECT_TRUE(w.window->rect().contains(button));
        EXPECT_FALSE(button.intersects(inWindow(explore->header(), w.window.get()))) << "clear of the header";
        EXPECT_FALSE(button.intersects(inWindow(w.page(), w.window.get()))) << "clear of the strip and the stage";
        EXPECT_EQ(paging->parentWidget()->childAt(paging->geometry().center()), paging) << "nothing drawn over it";
    };
    const auto loadNext = [&](int page) {
        paging->click();
        ASSERT_TRUE(qvtest::waitUntil([&] {
            QApplication::processEvents();
            return !w.model.navigation().isLoadingFolder() && w.model.navigation().folderPage() == page;
        }));
        w.settle();
    };

    checkPlace();
    EXPECT_EQ(paging->text(), "Load 500 more items");
    loadNext(1);
    checkPlace();
    EXPECT_EQ(paging->text(), "Load 150 more items");
    loadNext(2);
    EXPECT_FALSE(paging->isVisibleTo(w.window.get())) << "every picture is shown";
    auto* ranked = qobject_cast<TopSizesView*>(explore->stage()->chart());
    ASSERT_TRUE(ranked);
    EXPECT_EQ(ranked->items().size(), 1150u);
}

// For tests/screenshots-three-sizes.sh 'ExploreRoomShots.*': the whole window
// maximised on the (virtual) screen, in Paper and Slate, with one item
// staged: Ranked Items at the home and in its largest folder, on its first
// page and, when it has more, its next. The home is made here (with a
// 720-picture and a 1,150-picture folder), or QV_SCREENSHOT_HOME names one
// to scan as it is, with QV_SCREENSHOT_OPEN more folders to open (':' apart).
TEST(ExploreRoomShots, DISABLED_RankedItemsWithAnItemStaged)
{
    QString home = qEnvironmentVariable("QV_SCREENSHOT_HOME");
    if (!home.isEmpty()) {
        // Its own user's home: the cleanup policy keeps to it.
        qputenv("HOME", QFile::encodeName(home));
    } else {
        home = makeHome(720);
        for (int i = 1; i <= 1150; ++i) {
            ASSERT_TRUE(qvtest::writeFile(
                home + QStringLiteral("/Bilder/Export/DSC_%1.jpg").arg(i, 5, 10, QLatin1Char('0')),
                QByteArray(2048 + (i * 104729) % 30'000, 'e')));
        }
    }
    SmallWindow w(home);
    w.window->setMinimumSize(0, 0);
    w.window->showMaximized();
    // The first file the cleanup policy lets go, staged as from Explore.
    DiskNodePtr largest;
    for (const DiskNodePtr& child : w.model.session().scan()->root->children) {
        if (child->isDirectory && !child->isSynthetic && (!largest || child->allocatedSize > largest->allocatedSize)) {
            largest = child;
        }
    }
    ASSERT_TRUE(largest);
    LoadedSubtree::visitLoaded(*w.model.session().scan()->root, nullptr, [&](const DiskNodePtr& node) {
        return node->isDirectory || node->isSynthetic || node->allocatedSize <= 0 ||
               !w.model.cleanup().stage(CleanupItem::make(node->path, node->name, node->allocatedSize,
                                                          CleanupItem::Kind::file, "Reviewed in Explore"));
    });
    ASSERT_EQ(w.model.cleanup().items().size(), 1u);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QString size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
    for (const char* theme : {"paper", "slate"}) {
        w.applyTheme(Themes::forID(QString::fromLatin1(theme)));
        const auto shoot = [&](const QString& name) {
            QTest::qWait(400);
            w.settle();
            const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            const QString path =
                qvtest::screenshotPath(QStringLiteral("ranked-%1-%2-%3.png").arg(name, QLatin1String(theme), size));
            ASSERT_TRUE(image.save(path)) << path.toStdString();
            std::printf("%s: %lld whole rows: %s; paging: %s\n", qPrintable(path), qlonglong(w.wholeRows().size()),
                        qPrintable(w.wholeRows().join(", ")),
                        w.explore()->pagingButton()->isVisible() ? qPrintable(w.explore()->pagingButton()->text()) : "none");
        };
        w.open(home);
        shoot("home");
        const QStringList folders = qEnvironmentVariable("QV_SCREENSHOT_HOME").isEmpty()
                                        ? QStringList{home + "/Bilder/Urlaub", home + "/Bilder/Export"}
                                        : QStringList{largest->path} +
                                              qEnvironmentVariable("QV_SCREENSHOT_OPEN").split(':', Qt::SkipEmptyParts);
        for (const QString& folder : folders) {
            w.open(folder);
            const QString name = folder.section('/', -1);
            shoot(name);
            if (auto* ranked = qobject_cast<TopSizesView*>(w.explore()->stage()->chart());
                ranked && !ranked->items().empty() && FolderPage::isPlaceholder(*ranked->items().back())) {
                // The entry for the items not read yet, at the end of the list.
                const QRect last = ranked->rowRect(int(ranked->items().size()) - 1);
                const QPoint at = ranked->rows()->mapTo(w.page()->widget(), last.center());
                w.page()->ensureVisible(at.x(), at.y(), 0, last.height());
                shoot(name + "-end");
            }
            if (w.explore()->pagingButton()->isVisible()) {
                w.explore()->pagingButton()->click();
                ASSERT_TRUE(qvtest::waitUntil([&] {
                    QApplication::processEvents();
                    return !w.model.navigation().isLoadingFolder() && w.model.navigation().folderPage() == 1;
                }));
                shoot(name + "-page2");
            }
        }
    }
}
