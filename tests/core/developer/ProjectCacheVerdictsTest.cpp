// The verdicts the Developer Storage rows show: only project caches are
// examined, each once, and the open finding's fresher answer replaces one.

#include "core/cleanup/ProjectCacheCheck.hpp"
#include "core/developer/ProjectCacheVerdicts.hpp"

#include "support/TestSupport.hpp"

#include <QDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Sets the few fields the verdicts depend on: the rule, the path and whether the tool must do its
// own cleanup.
DeveloperFinding finding(const QString& path, bool toolManaged = false)
{
    DeveloperFinding f;
    f.win.ruleID = "node.nodeModules";
    f.win.requiresToolManagedCleanup = toolManaged;
    f.item.path = path;
    f.item.name = path.section('/', -1);
    return f;
}

} // namespace

TEST(ProjectCacheVerdicts, OnlyProjectCachesAreJudgedAndAFresherAnswerWins)
{
    // The canonical form is used so that the checkout paths compared below match even when the
    // home folder is reached through a symbolic link.
    const QString home = QDir(QDir::homePath()).canonicalPath();
    for (const char* project : {"Projects/webapp", "Projects/site"}) {
        // The .git folder is what makes these two projects checkouts. The demo folder under
        // Downloads gets none, so its node_modules belongs to no checkout.
        ASSERT_TRUE(QDir().mkpath(home + "/" + project + "/.git"));
        ASSERT_TRUE(QDir().mkpath(home + "/" + project + "/node_modules"));
    }
    ASSERT_TRUE(QDir().mkpath(home + "/Downloads/demo/node_modules"));
    const DeveloperFinding webapp = finding(home + "/Projects/webapp/node_modules");
    const DeveloperFinding site = finding(home + "/Projects/site/node_modules");
    const DeveloperFinding loose = finding(home + "/Downloads/demo/node_modules");
    // Same folder as the site finding, so the tool-managed flag alone makes checkoutOf() return
    // nothing for it.
    const DeveloperFinding managed = finding(home + "/Projects/site/node_modules", true);

    ProjectCacheVerdicts verdicts;
    QStringList examined;
    // Replaces the real examination, so no git runs. It notes each path it is asked about, refuses
    // webapp by throwing and accepts site by returning an item, which covers both outcomes.
    verdicts.examine = [&examined](const ProjectCheckout::Location& cache, const QString& root,
                                   const ProjectRepositories::Examination&, std::stop_token) -> CleanupItem {
        examined << cache.path;
        if (root.endsWith("webapp")) {
            throw ProjectCacheCheck(ProjectCacheCheck::kNotIgnored);
        }
        return CleanupItem::make(cache.path, "node_modules", cache.allocated, CleanupItem::Kind::quickWin, "", root);
    };
    QStringList changed;
    QObject::connect(&verdicts, &ProjectCacheVerdicts::changed, [&changed](const QString& id) { changed << id; });

    EXPECT_FALSE(ProjectCacheVerdicts::checkoutOf(managed)) << "never staged, never examined";
    EXPECT_FALSE(ProjectCacheVerdicts::checkoutOf(loose));
    EXPECT_EQ(ProjectCacheVerdicts::checkoutOf(webapp), home + "/Projects/webapp");
    verdicts.judge({webapp, loose, site});
    verdicts.judge({webapp, site}); // already asked: not again
    // Answers can arrive after judge() has returned, so the checks below have to wait until both
    // findings are judged.
    ASSERT_TRUE(qvtest::waitUntil([&] { return verdicts.isJudged(webapp.id()) && verdicts.isJudged(site.id()); }));
    EXPECT_EQ(verdicts.refusal(webapp.id()), QString(ProjectCacheCheck::kNotIgnored));
    // An accepted cache has no refusal, and neither has one that was not judged, so isJudged() is
    // needed to tell the two apart.
    EXPECT_EQ(verdicts.refusal(site.id()), std::nullopt);
    EXPECT_FALSE(verdicts.isJudged(loose.id()));
    // The paths appear once each and in the order asked, although judge() was called twice.
    EXPECT_EQ(examined, QStringList({webapp.item.path, site.item.path}));
    EXPECT_EQ(changed, QStringList({webapp.id(), site.id()}));

    // Recording no refusal overwrites the stored one, so webapp turns from refused to accepted
    // without another examination.
    verdicts.record(webapp.id(), std::nullopt);
    EXPECT_EQ(verdicts.refusal(webapp.id()), std::nullopt);
    verdicts.judge({webapp});
    // Clearing drops examined and recorded answers alike, so both findings count as unjudged
    // again.
    verdicts.clear();
    EXPECT_FALSE(verdicts.isJudged(webapp.id()));
    EXPECT_FALSE(verdicts.isJudged(site.id()));
}
