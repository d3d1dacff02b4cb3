// For tests/screenshots-three-sizes.sh 'ChartShots.*': the whole window
// maximised on the (virtual) screen with the inspector open, in Paper and
// Slate, over a scanned home: the mind map, the treemap and the bubbles
// (labels on every palette colour), Ranked Items driven from the keyboard,
// a 720-picture folder's first page, the scopes a filter leaves empty, and
// the no-matches message over the Age Map, the mind map and the bubbles,
// and the end of the Age Map with its big and untouched files; and every
// chart showing names of 240 characters.
// QV_SCREENSHOT_HOME names a home to scan as it is instead of the one made
// here.

#include "ui/explore/ScannedHomeWindow.hpp"

#include "support/FixtureTools.hpp"

#include "ui/charts/TopSizesView.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

using namespace qv;

TEST(ChartShots, DISABLED_ChartsBesideTheInspector)
{
    QString home = qEnvironmentVariable("QV_SCREENSHOT_HOME");
    if (!home.isEmpty()) {
        qputenv("HOME", QFile::encodeName(home));
    } else {
        home = qvtest::makeHome(720);
        // Folders of every palette colour.
        for (const char* name : {"Pictures", "Downloads", "Documents", "Library", "Music", "Desktop", "Dev", "Applications"}) {
            ASSERT_TRUE(qvtest::writeFile(home + "/" + name + "/a.dat", QByteArray(180'000, 'a')));
            ASSERT_TRUE(qvtest::writeFile(home + "/" + name + "/b.dat", QByteArray(90'000, 'b')));
        }
        // Big and untouched for years, one with a long name.
        const QDateTime old = QDateTime::currentDateTimeUtc().addYears(-3);
        for (const QString& name : {QStringLiteral("Archiv/debian-11.7.0-amd64-netinst-with-firmware-and-extras.iso"),
                                    QStringLiteral("Archiv/Fotos 2019.zip"), QStringLiteral("Archiv/backup.tar")}) {
            ASSERT_TRUE(qvtest::allocatedFile(home + "/" + name, 9 * 1024 * 1024));
            QFile file(home + "/" + name);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
    }
    qvtest::SmallWindow w(home);
    w.window->setMinimumSize(0, 0);
    w.window->showMaximized();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QString size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
    QString themeID;
    const auto shoot = [&](const QString& name) {
        QTest::qWait(300);
        w.settle();
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QString path = qvtest::screenshotPath(QStringLiteral("charts-%1-%2-%3.png").arg(name, themeID, size));
        ASSERT_TRUE(image.save(path)) << path.toStdString();
    };
    // The page scrolled to the stage, as a person does to see a chart.
    const auto toStage = [&] {
        w.settle();
        w.page()->verticalScrollBar()->setValue(w.explore()->stage()->parentWidget()->y());
    };
    for (const char* theme : {"paper", "slate"}) {
        themeID = QString::fromLatin1(theme);
        w.applyTheme(Themes::forID(themeID));
        w.open(home);
        w.model.filterByName(QString());

        w.model.chooseChart(Visualization::mindMap);
        shoot("mindmap-top");
        toStage();
        shoot("mindmap");
        w.model.chooseChart(Visualization::treemap);
        toStage();
        shoot("treemap");
        w.model.chooseChart(Visualization::bubbles);
        toStage();
        shoot("bubbles");
        w.model.chooseChart(Visualization::ageMap);
        w.settle();
        w.page()->verticalScrollBar()->setValue(w.page()->verticalScrollBar()->maximum());
        shoot("agemap-end");

        // Ranked Items, the keyboard in it.
        w.model.chooseChart(Visualization::topSizes);
        w.settle();
        auto* ranked = qobject_cast<TopSizesView*>(w.explore()->stage()->chart());
        ASSERT_TRUE(ranked);
        ranked->rows()->setFocus();
        QTest::keyClick(ranked->rows(), Qt::Key_Down);
        QTest::keyClick(ranked->rows(), Qt::Key_Down);
        shoot("ranked-keys");
        w.open(home + "/Bilder/Urlaub");
        shoot("ranked-page");
        w.open(home);
        w.model.filterByName(QStringLiteral("lied"));
        ranked->setScope(RankedScope::foldersAnywhere);
        shoot("ranked-no-folders");
        w.model.filterByName(QStringLiteral("Urlaub"));
        ranked->setScope(RankedScope::filesAnywhere);
        shoot("ranked-no-files");
        ranked->setScope(RankedScope::thisFolder);

        // Nothing loaded matches.
        w.model.filterByName(QStringLiteral("zzz"));
        for (Visualization kind : {Visualization::ageMap, Visualization::mindMap, Visualization::bubbles}) {
            w.model.chooseChart(kind);
            shoot("nomatch-" + Visualizations::rawValue(kind) + "-top");
            toStage();
            shoot("nomatch-" + Visualizations::rawValue(kind));
        }
        w.model.filterByName(QString());
    }
}

// Names of 240 characters in every chart, cut in the middle inside the
// column: the home holding the long folder, then the folder itself.
TEST(ChartShots, DISABLED_LongNamesInEveryChart)
{
    const QString home = qvtest::makeHome(12);
    const qvtest::LongNames longNames = qvtest::addLongNames(home);
    qvtest::SmallWindow w(home);
    w.window->setMinimumSize(0, 0);
    w.window->showMaximized();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QString size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
    for (const char* theme : {"paper", "slate"}) {
        w.applyTheme(Themes::forID(QString::fromLatin1(theme)));
        for (const QString& focus : {home, longNames.folder}) {
            w.open(focus);
            for (Visualization kind : Visualizations::all) {
                w.model.chooseChart(kind);
                w.settle();
                w.page()->verticalScrollBar()->setValue(w.explore()->stage()->parentWidget()->y());
                QTest::qWait(300);
                w.settle();
                const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                const QString path = qvtest::screenshotPath(
                    QStringLiteral("longnames-%1-%2-%3-%4.png")
                        .arg(focus == home ? "home" : "folder", Visualizations::rawValue(kind), theme, size));
                ASSERT_TRUE(image.save(path)) << path.toStdString();
            }
        }
    }
}
