#pragma once
// A home scanned in the main window at the smallest size (1024 x 640, of
// which a window manager's title bar leaves 620), Explore shown with the
// inspector open: for the tests of what the Explore screen fits there.
//
//   qvtest::SmallWindow w(qvtest::makeHome(720));
//   w.open(home + "/Bilder/Urlaub");

#include "core/scan/LoadedSubtree.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/TopSizesView.hpp"
#include "ui/charts/VisualizationStage.hpp"
#include "ui/explore/ExploreTab.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include "support/ModelTestAccess.hpp"
#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <unistd.h>

namespace qvtest {

using namespace qv;

inline QRect inWindow(const QWidget* w, const QWidget* window) { return {w->mapTo(window, QPoint()), w->size()}; }

// A home with a Trash in use, a project with its dependencies (a review
// opportunity of its own) and `pictures` photos in one folder.
inline QString makeHome(int pictures)
{
    const QString home = QDir(QDir::homePath()).canonicalPath();
    EXPECT_TRUE(qvtest::writeFile(home + "/.local/share/Trash/files/alt.jpg", QByteArray(20'000, 'o')));
    EXPECT_TRUE(qvtest::writeFile(home + "/.local/share/Trash/info/alt.jpg.trashinfo",
                                  "[Trash Info]\nPath=" + QFile::encodeName(home) +
                                      "/Bilder/alt.jpg\nDeletionDate=2026-01-01T10:00:00\n"));
    EXPECT_TRUE(qvtest::writeFile(home + "/Projekte/web/package.json", "{}"));
    EXPECT_TRUE(qvtest::writeFile(home + "/Projekte/web/node_modules/react/index.js", QByteArray(300'000, 'r')));
    EXPECT_TRUE(qvtest::writeFile(home + "/Dokumente/Steuer 2025.pdf", QByteArray(90'000, 'p')));
    EXPECT_TRUE(qvtest::writeFile(home + "/Musik/lied.flac", QByteArray(200'000, 'm')));
    // Links are left unmeasured, so the coverage line shows as on a real home.
    EXPECT_EQ(::symlink("Dokumente", QFile::encodeName(home + "/Schreibtisch").constData()), 0);
    for (int i = 1; i <= pictures; ++i) {
        EXPECT_TRUE(qvtest::writeFile(home + QStringLiteral("/Bilder/Urlaub/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0')),
                                      QByteArray(4096 + (i * 7919) % 40'000, 'x')));
    }
    return home;
}

// Names of 240 characters in the home: a folder so named (`folder`), holding
// a folder and a file so named and a big file untouched for two years, which
// the Age Map lists. `names` holds the folder's name, then the three others.
struct LongNames {
    QString folder;
    QStringList names;
};

inline LongNames addLongNames(const QString& home)
{
    LongNames made;
    made.names = {QString(240, QLatin1Char('d')), QString(240, QLatin1Char('n')),
                  QString(236, QLatin1Char('f')) + ".txt", QString(236, QLatin1Char('u')) + ".mkv"};
    made.folder = home + "/" + made.names[0];
    EXPECT_TRUE(qvtest::writeFile(made.folder + "/" + made.names[1] + "/inner.bin", QByteArray(900'000, 'n')));
    EXPECT_TRUE(qvtest::writeFile(made.folder + "/" + made.names[2], QByteArray(60'000, 'f')));
    EXPECT_TRUE(qvtest::writeFile(made.folder + "/" + made.names[3], QByteArray(9 << 20, 'u')));
    QFile old(made.folder + "/" + made.names[3]);
    EXPECT_TRUE(old.open(QIODevice::ReadWrite) &&
                old.setFileTime(QDateTime::currentDateTimeUtc().addYears(-2), QFileDevice::FileModificationTime));
    return made;
}

// The main window at 1024 x 640 as a window manager leaves it (620 high),
// Ranked Items with the inspector open, after a scan of the home.
struct SmallWindow {
    AppState model;
    QuitGuard guard;
    std::unique_ptr<MainWindow> window;
    std::optional<QPalette> appPalette;

    explicit SmallWindow(const QString& home, AppServices services = {}) : model(std::move(services))
    {
        model.services().volumeProvider = [] { return std::vector<VolumeInfo>{}; };
        model.services().fullDiskAccessProbe = [] { return true; };
        window = std::make_unique<MainWindow>(model, guard);
        window->setMinimumSize(1024, 620);
        window->resize(1024, 620);
        window->show();
        model.startScan(home, {.exactFolder = false, .acceptStorageWarning = true});
        EXPECT_TRUE(qvtest::waitUntil([&] { return model.session().scan() && !model.session().isScanning(); }, 60000));
        EXPECT_TRUE(qvtest::waitUntil([&] { return !model.analyses().isDiscoveringOpportunities(); }, 30000));
        model.setTab(AppTab::scan);
        qvtest::writable(model).navigation().setVisualization(Visualization::topSizes);
        qvtest::writable(model).shell().setInspectorVisible(true);
        settle();
    }

    ~SmallWindow()
    {
        window.reset();
        if (appPalette) {
            QApplication::setPalette(*appPalette);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
        }
    }

    void open(const QString& path)
    {
        const DiskNodePtr node = LoadedSubtree::find(model.session().scan()->root, path);
        ASSERT_TRUE(node) << path.toStdString();
        model.navigate(node, true);
        ASSERT_TRUE(qvtest::waitUntil([&] {
            QApplication::processEvents();
            return model.navigation().focus() && model.navigation().focus()->path == path &&
                   !model.navigation().isLoadingFolder();
        }));
        settle();
    }

    // The theme as the application applies a chosen one; the application's
    // palette comes back when the window goes.
    void applyTheme(const Theme& theme)
    {
        if (!appPalette) {
            appPalette = QApplication::palette();
        }
        QApplication::setPalette(theme.palette());
        window->setPalette(theme.palette());
        ThemeEnvironment::setTheme(window.get(), theme);
        window->root()->setSceneTheme(theme);
        settle();
    }

    ExploreTab* explore() const { return window->findChild<ExploreTab*>(); }

    QScrollArea* page() const
    {
        for (QWidget* w = explore()->stage()->parentWidget(); w; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                return area;
            }
        }
        return nullptr;
    }

    // The names of the ranked rows wholly in the first view, in drawn order.
    QStringList wholeRows() const
    {
        auto* ranked = qobject_cast<TopSizesView*>(explore()->stage()->chart());
        if (!ranked) {
            return {};
        }
        const QRect visible = inWindow(page()->viewport(), window.get()) & window->rect();
        QStringList names;
        for (int i = 0; i < int(ranked->items().size()); ++i) {
            const QRect row(ranked->rows()->mapTo(window.get(), ranked->rowRect(i).topLeft()), ranked->rowRect(i).size());
            if (visible.contains(row)) {
                names << ranked->items()[size_t(i)]->name;
            }
        }
        return names;
    }
};


} // namespace qvtest
