/*
 * Stages a file for cleanup and checks, in a real main window, when the cleanup bar appears, what
 * its button opens and how it is laid out and drawn. In each test the file is written under the
 * home folder first and then staged in the model's cleanup queue. The first test follows the bar
 * from hidden to shown and on to the review; the second measures its rectangle and drawn text over
 * a table of sizes and themes. The last one is disabled by its name and saves pictures of the
 * screen for a person to look at.
 */
#include "ShellFixture.hpp"
#include "ui/explore/ScannedHomeWindow.hpp"

#include "support/DrawnText.hpp"

#include "core/cleanup/CleanupQueue.hpp"
#include "ui/cleanup/CleanupBar.hpp"
#include "ui/cleanup/CleanupReview.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/Theme.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::waitUntil;

TEST(CleanupBarPlacementTest, StagingShowsTheTrayAndItsReviewButtonOpensTheReviewSheet)
{
    // The window is built on references to the model and the guard, so both are declared before it
    // and outlive it.
    qvtest::ShellModel model;
    QuitGuard guard;
    auto window = std::make_unique<MainWindow>(*model.state, guard);
    window->show();

    auto* bar = window->findChild<CleanupBar*>();
    ASSERT_NE(bar, nullptr) << "the main window places the Review Queue tray";
    // isVisibleTo asks whether the bar would show along with the window, so the answer does not
    // depend on the window already being on the screen.
    EXPECT_FALSE(bar->isVisibleTo(window.get())) << "nothing staged: no tray";

    // The X's are replaced to give a folder name not yet in use; the folder and the file in it are
    // removed when dir goes out of scope.
    QTemporaryDir dir(QDir::homePath() + "/stage-XXXXXX");
    const QString path = dir.filePath("old.log");
    ASSERT_TRUE(qvtest::writeFile(path, QByteArray(4096, 'x')));
    // The node's sizes repeat the 4096 bytes just written, so what is staged agrees with the file
    // on disk.
    auto node = DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = "old.log", .logicalSize = 4096,
                                  .allocatedSize = 4096, .fileCount = 1});
    model.state->cleanup().stage(*node, "Staged from a test");
    // The count shows whether staging worked; if it did not, the queue's last error becomes the
    // failure text.
    ASSERT_EQ(model.state->cleanup().items().size(), 1u) << model.state->cleanup().lastError().value_or("").toStdString();

    // The wait gives the bar up to five seconds to react to the queue before its button is
    // clicked.
    ASSERT_TRUE(waitUntil([&] { return bar->isVisibleTo(window.get()); }, 5000));
    bar->reviewButton()->click();
    EXPECT_TRUE(waitUntil([&] { return window->findChild<CleanupReview*>() != nullptr; }, 5000))
        << "Review opens the review sheet over the main window";

    // Objects given to deleteLater are deleted here, while the window and model still exist.
    // processEvents alone may leave such deletions pending, so they are sent explicitly.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // dir is declared after the window and would otherwise go first; the reset closes the window
    // while the staged file is still there.
    window.reset();
}

// A scanned home with one file of a 240-character name staged, in the main
// window at each screen size and in both themes: the bar runs along the
// whole bottom edge, every part of it lies inside it and inside the window,
// and it shows its two figure lines and its button whole. It names no item,
// so the long name is nowhere in it.
TEST(CleanupBarPlacementTest, TheBarShowsItsFiguresAndButtonWholeAlongTheWindowAtEverySize)
{
    const QString home = qvtest::makeHome(5);
    // 236 letters and the four of ".log" make 240, which still fits the 255-byte limit on names in
    // the usual Linux file systems.
    const QString longName = QString(236, QLatin1Char('n')) + QStringLiteral(".log");
    ASSERT_TRUE(qvtest::writeFile(home + "/Dokumente/" + longName, QByteArray(8192, 'l')));
    qvtest::SmallWindow w(home);
    // The size given here, 8192 bytes, is the source of the "8 KB" expected in the bar's second
    // line below.
    ASSERT_TRUE(w.model.cleanup().stage(CleanupItem::make(home + "/Dokumente/" + longName, longName, 8192,
                                                          CleanupItem::Kind::file, "Reviewed in Explore")))
        << w.model.cleanup().lastError().value_or("").toStdString();
    auto* bar = w.window->findChild<CleanupBar*>();
    ASSERT_TRUE(bar);
    // A minimum larger than one of the sizes below would hold the window back from it, and the
    // size check in the loop would stop the test.
    w.window->setMinimumSize(0, 0);

    const struct {
        QSize size;
        const char* theme;
    } cases[] = {
        {{1024, 640}, "paper"}, {{1024, 640}, "slate"}, {{1280, 800}, "paper"},
        {{1280, 800}, "slate"}, {{1440, 900}, "paper"}, {{1440, 900}, "slate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " " << c.theme);
        w.applyTheme(Themes::forID(QString::fromLatin1(c.theme)));
        w.window->resize(c.size);
        w.open(home + "/Dokumente");
        // Stops here if the window did not take the size, since the measurements after it would
        // then be of another case.
        ASSERT_EQ(w.window->size(), c.size);
        ASSERT_TRUE(bar->isVisibleTo(w.window.get()));

        const QRect window = w.window->rect();
        const QRect strip = qvtest::inWindow(bar, w.window.get());
        // QRect's right and bottom are the last pixel inside, so for a 1024×640 window these
        // compare with 1023 and 639. Both rectangles are in window coordinates.
        EXPECT_EQ(strip.left(), window.left()) << "from the leading edge";
        EXPECT_EQ(strip.right(), window.right()) << "to the trailing edge";
        EXPECT_EQ(strip.bottom(), window.bottom()) << "along the bottom";
        // findChildren goes down through nested widgets too, so a label inside a container is
        // measured as well.
        for (QWidget* part : bar->findChildren<QWidget*>()) {
            // A hidden part may have a geometry that was never laid out, so it is not measured.
            if (!part->isVisibleTo(bar)) {
                continue;
            }
            const QRect r = qvtest::inWindow(part, w.window.get());
            EXPECT_TRUE(strip.contains(r) && window.contains(r))
                << part->metaObject()->className() << " at " << r.x() << "," << r.y() << " " << r.width() << "x"
                << r.height();
        }

        // What the bar draws: the figures at the leading edge, top to
        // bottom, and the button's own text, each whole.
        QVButton* review = bar->reviewButton();
        const QRect button = review->geometry();
        const qvtest::DrawnText drawn = qvtest::drawnText(bar);
        // The figures are looked for in the area from the bar's left edge to the button's, at full
        // height; a line running in under the button would not match.
        EXPECT_EQ(drawn.inside(QRectF(0, 0, button.left(), bar->height())).lines(),
                  QStringList({"1 item staged", "8 KB measured · review before moving"}));
        EXPECT_EQ(drawn.inside(QRectF(button)).lines(), QStringList{"Review Cleanup…"});
        // Twenty letters are enough to catch the name even if it were drawn shortened, as long as
        // that many of its first letters remained.
        EXPECT_FALSE(drawn.contains(longName.left(20))) << "the bar names no item";
    }
}

// For tests/screenshots-three-sizes.sh 'CleanupBarShots.*': the main window
// maximised on the (virtual) screen with a file of a 240-character name
// staged, the bar along its bottom, in Explore and on Home, in Paper and
// Slate.
TEST(CleanupBarShots, DISABLED_TheBarWithALongNamedFileStaged)
{
    const QString home = qvtest::makeHome(5);
    const QString longName = QString(236, QLatin1Char('n')) + QStringLiteral(".log");
    ASSERT_TRUE(qvtest::writeFile(home + "/Dokumente/" + longName, QByteArray(8192, 'l')));
    qvtest::SmallWindow w(home);
    w.window->setMinimumSize(0, 0);
    w.window->showMaximized();
    ASSERT_TRUE(w.model.cleanup().stage(CleanupItem::make(home + "/Dokumente/" + longName, longName, 8192,
                                                          CleanupItem::Kind::file, "Reviewed in Explore")));
    // The screen size goes into each file name, as in review-queue-bar-explore-paper-1280x800.png,
    // so runs on different screens keep separate images.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QString size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
    for (const char* theme : {"paper", "slate"}) {
        w.applyTheme(Themes::forID(QString::fromLatin1(theme)));
        for (const AppTab tab : {AppTab::scan, AppTab::home}) {
            w.model.setTab(tab);
            // Explore needs a folder opened in it before the picture; Home is taken as it stands.
            if (tab == AppTab::scan) {
                w.open(home + "/Dokumente");
            }
            QTest::qWait(400);
            w.settle();
            const QString path = qvtest::screenshotPath(QStringLiteral("review-queue-bar-%1-%2-%3.png")
                                                            .arg(tab == AppTab::scan ? "explore" : "home",
                                                                 QLatin1String(theme), size));
            // Window 0 is the whole screen, so the image also holds whatever else is on it.
            ASSERT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(path)) << path.toStdString();
        }
    }
}
