// Duplicates with a kept, a staged and a protected copy beside a repository's
// work files, and the refusal of a pack file from Explore (the inspector's
// reason and the alert), at 1024×640, 1280×800 and 1440×900 in the theme
// QV_SCREENSHOT_THEME names; saved into QV_SCREENSHOT_DIR for a person to
// look at (disabled in the normal run):
//
//   QV_SHOTS='RepositoryShots.*' QV_SCREENSHOT_THEME=slate tests/screenshots-linux.sh /tmp/repo

#include "core/cleanup/RepositoryStores.hpp"
#include "core/cleanup/CleanupQueue.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/evidence/InspectorPanel.hpp"
#include "ui/explore/ExploreTab.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuorvaneApp.hpp"

#include "support/FixtureTools.hpp"
#include "support/ModelTestAccess.hpp"
#include "support/NodeSteps.hpp"
#include "support/RepositoryHome.hpp"
#include "support/ScreenGrab.hpp"
#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::waitUntil;

TEST(RepositoryShots, DISABLED_DuplicateStatesAndTheRepositoryRefusal)
{
    // QV_REPOSITORY_HOME: a home made elsewhere (realistic-home), scanned as
    // it is; QV_REPOSITORY_PACK: the pack file below the home to refuse
    // (one in a bare clone: Archiv/kestrel.git/objects/pack/pack-kestrel.pack).
    QString home = qEnvironmentVariable("QV_REPOSITORY_HOME");
    QString pack = qEnvironmentVariable("QV_REPOSITORY_PACK", "Projects/webapp/.git/objects/pack/pack-0001.pack");
    if (home.isEmpty()) {
        home = QDir::homePath();
        pack = qEnvironmentVariable("QV_REPOSITORY_PACK", "Projekte/webapp/.git/objects/pack/pack-0001.pack");
        ASSERT_TRUE(qvtest::makeRepositoryHome(home));
        const QByteArray key(300'000, 'k');
        for (const char* copy : {".ssh/schluessel.bak", "Dokumente/Sicherung/schluessel.bak", "Downloads/schluessel.bak"}) {
            ASSERT_TRUE(qvtest::writeFile(home + "/" + copy, key));
        }
    } else {
        qputenv("HOME", QFile::encodeName(home));
    }
    // The repository whose store holds the pack: a project, or a bare clone.
    const std::optional<Repository> repository = RepositoryStores().holding(home + "/" + pack);
    ASSERT_TRUE(repository) << pack.toStdString();
    const QString project = repository->folder.mid(home.size() + 1);
    const QString refusal = qvtest::repositoryRefusal(home, project, repository->bare);
    const QString theme = qEnvironmentVariable("QV_SCREENSHOT_THEME", "paper");

    QuorvaneApp app;
    app.start();
    MainWindow* window = app.mainWindow();
    ASSERT_NE(window, nullptr);
    AppState& state = app.state();
    state.setThemeID(theme);
    state.startScan(home, {.exactFolder = false, .acceptStorageWarning = true});
    ASSERT_TRUE(waitUntil([&] { return state.session().scan().has_value() && !state.session().isScanning(); }, 120000));
    state.findDuplicates();
    ASSERT_TRUE(waitUntil([&] { return !state.analyses().isFindingDuplicates(); }, 60000));
    ASSERT_FALSE(state.analyses().duplicates().empty());
    // The last copy of the first group that may go is staged.
    const DuplicateGroup first = state.analyses().duplicates().front();
    const QString keeper = state.duplicateKeeper(first);
    QString extra;
    for (qsizetype i = 0; i < first.files.size(); ++i) {
        extra = first.roleOf(i, keeper, {}) == DuplicateGroup::Role::extra ? first.files[i] : extra;
    }
    ASSERT_FALSE(extra.isEmpty());
    std::optional<int> staged;
    state.stageDuplicate(first, extra, [&](int n) { staged = n; });
    ASSERT_TRUE(waitUntil([&] { return staged.has_value(); }));
    ASSERT_EQ(staged, 1) << state.cleanup().lastError().value_or("").toStdString();

    const QList<QSize> sizes{{1024, 640}, {1280, 800}, {1440, 900}};
    for (const QSize size : sizes) {
        const QString tag = QStringLiteral("-%1x%2-%3").arg(size.width()).arg(size.height()).arg(theme);
        window->resize(size);
        state.setTab(AppTab::duplicates);
        qvtest::shootScreen(*window, "duplicates-states" + tag);

        state.setTab(AppTab::scan);
        qvtest::writable(state).shell().setInspectorVisible(true);
        const DiskNodePtr packNode = qvtest::openDown(state, pack);
        ASSERT_TRUE(packNode);
        state.select(packNode);
        // The inspector's verdict is read off the GUI thread.
        EXPECT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            auto* inspector = window->findChild<InspectorPanel*>();
            return inspector && inspector->shownTexts().contains(refusal);
        }));
        qvtest::shootScreen(*window, "repository-inspector" + tag);
        auto* explore = window->findChild<ExploreTab*>();
        ASSERT_NE(explore, nullptr);
        explore->actions().stage(packNode);
        qvtest::shootScreen(*window, "repository-refusal" + tag);
        state.cleanup().dismissError();
        qvtest::settleEvents();
    }
}
