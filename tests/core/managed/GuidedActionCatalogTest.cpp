/*
 * Checks how a catalogue made from a home folder and a list of standard tool directories turns a
 * rule id into action specs. A spec carries the arguments, the environment and the ordered list of
 * paths its tool may be run from. The Docker specs also draw on the container runtimes, whose
 * socket addresses tell two otherwise equal commands apart. Nothing is executed here, so the paths
 * need not exist.
 */
#include "core/managed/ContainerRuntime.hpp"
#include "core/managed/GuidedActionCatalog.hpp"

#include <QDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

QStringList ids(const QList<GuidedActionSpec>& specs)
{
    QStringList out;
    for (const GuidedActionSpec& s : specs) {
        out << s.id;
    }
    return out;
}

} // namespace

TEST(ContainerRuntimeTest, EnginesInOrderWithSocketsAndDiskImagesUnderHome)
{
    const auto& all = allContainerRuntimes();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(runtimeName(all[0]), "Docker Desktop");
    EXPECT_EQ(runtimeName(all[1]), "OrbStack");

    const QString home = "/home/Ann Lee";
    // The space in the home folder stays as it is, since this address is not percent-encoded. The
    // next check adds a trailing slash to the home folder, which must not end up doubled in the
    // result.
    EXPECT_EQ(runtimeSocketAddress(ContainerRuntime::desktop, home), "unix:///home/Ann Lee/.docker/desktop/docker.sock");
    EXPECT_EQ(runtimeSocketAddress(ContainerRuntime::orb, home + "/"), "unix:///home/Ann Lee/.orbstack/run/docker.sock");
    EXPECT_EQ(runtimeDiskImagePath(ContainerRuntime::desktop, home), "/home/Ann Lee/.docker/desktop/vms/0/data/Docker.raw");
    EXPECT_EQ(runtimeDiskImagePath(ContainerRuntime::orb, home),
              "/home/Ann Lee/Library/Group Containers/HUAQ24HBR6.dev.orbstack/data/data.img.raw");
}

TEST(GuidedActionCatalogTest, RulesMapToTheirActionsExactly)
{
    // Rule ids are compared exactly: "Docker.raw" with a capital finds nothing, and an action id
    // such as "homebrew.cleanup" is not a rule. An unknown rule gives an empty list, not an error.
    const GuidedActionCatalog catalog({"/home/u", GuidedActionCatalog::standardTrustedDirs()});
    const struct {
        QString rule;
        QStringList actions;
    } cases[] = {
        {"homebrew.downloads", {"homebrew.cleanup"}},
        {"python.pipCache", {"python.pipCachePurge"}},
        {"python.uvCache", {"python.uvCachePrune"}},
        {"js.pnpmStore", {"js.pnpmStorePrune"}},
        {"xcode.coreSimulator", {"xcode.simctlDeleteUnavailable"}},
        {"docker.raw", {"docker.builderPrune.desktop", "docker.builderPrune.orbstack"}},
        {"Docker.raw", {}},
        {"", {}},
        {"homebrew.cleanup", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(catalog.actions(c.rule)), c.actions) << c.rule.toStdString();
    }
    // The two Docker prunes are absent because they depend on an engine's socket under the home
    // folder. They are reached through their rule.
    EXPECT_EQ(ids(catalog.allStatic()), (QStringList{"homebrew.cleanup", "python.pipCachePurge", "python.uvCachePrune",
                                                     "js.pnpmStorePrune", "xcode.simctlDeleteUnavailable"}));
}

TEST(GuidedActionCatalogTest, TrustedPathsStandardFirstThenTheToolsOwnPlaces)
{
    const GuidedActionCatalog catalog({"/home/u", GuidedActionCatalog::standardTrustedDirs()});
    EXPECT_EQ(catalog.trustedPaths("brew"),
              (QStringList{"/opt/homebrew/bin/brew", "/usr/local/bin/brew", "/usr/bin/brew", "/bin/brew"}));
    // This tool has a single fixed path and takes no part in the search through the standard
    // directories.
    EXPECT_EQ(catalog.simctlDeleteUnavailable().trustedPaths, QStringList{"/usr/bin/xcrun"});
    const QStringList uv = catalog.uvCachePrune().trustedPaths;
    // Four standard directories come first, so the tool's own places start at index 4. The size is
    // asserted before the list is cut there.
    ASSERT_EQ(uv.size(), 6);
    EXPECT_EQ(uv.mid(4), (QStringList{"/home/u/.local/bin/uv", "/home/u/.cargo/bin/uv"}));
    EXPECT_EQ(catalog.pnpmStorePrune().trustedPaths.mid(4),
              (QStringList{"/home/u/Library/pnpm/pnpm", "/home/u/.local/share/pnpm/pnpm"}));

    // Injected standard directories replace the system ones (fake tools).
    const GuidedActionCatalog fake({"/h", {"/tmp/a", "/tmp/b"}});
    EXPECT_EQ(fake.pipCachePurge().trustedPaths, (QStringList{"/tmp/a/pip3", "/tmp/b/pip3", "/h/.local/bin/pip3"}));
}

TEST(GuidedActionCatalogTest, DockerSpecsPinTheEngineByItsSocket)
{
    const GuidedActionCatalog catalog({"/home/Ann Lee", GuidedActionCatalog::standardTrustedDirs()});
    const QList<GuidedActionSpec> docker = catalog.actions("docker.raw");
    ASSERT_EQ(docker.size(), 2);
    EXPECT_EQ(docker[0].title, "Prune Docker Desktop Build Cache");
    EXPECT_EQ(docker[1].title, "Prune OrbStack Build Cache");
    EXPECT_EQ(docker[1].owner, "OrbStack");
    EXPECT_EQ(docker[0].summary, "Prunes unused BuildKit cache on Docker Desktop using its explicit local Unix socket. "
                                 "Persistent volumes and containers are never touched.");
    // The command line is the same for both engines and does not name the socket. This variable
    // alone decides which engine gets pruned, so losing it would leave the choice to Docker's own
    // default.
    EXPECT_EQ(docker[0].environmentOverrides.value("DOCKER_HOST"),
              "unix:///home/Ann Lee/.docker/desktop/docker.sock");
    EXPECT_EQ(docker[0].commandLine(), "docker builder prune -f");
    // The preview is a different command, one that reports disk usage and removes nothing.
    EXPECT_EQ(docker[0].displayDryRunCommand(), "docker system df");
    // value() gives an empty string past the end of the list, so a shorter list fails the
    // comparison and does not crash the test.
    EXPECT_EQ(docker[0].trustedPaths.value(4), "/Applications/Docker.app/Contents/Resources/bin/docker");
    EXPECT_EQ(docker[0].trustedPaths.value(5), "/home/Ann Lee/.docker/bin/docker");
    EXPECT_EQ(docker[0].timeoutSeconds, 120);
    EXPECT_FALSE(docker[0].isDestructive);
}

TEST(GuidedActionCatalogTest, CommandLinesAndDryRunText)
{
    const GuidedActionCatalog& catalog = GuidedActionCatalog::shared();
    EXPECT_EQ(catalog.homebrewCleanup().commandLine(), "brew cleanup --prune=all");
    EXPECT_EQ(catalog.homebrewCleanup().displayDryRunCommand(), "brew cleanup --prune=all --dry-run");
    EXPECT_EQ(catalog.homebrewCleanup().environmentOverrides.value("HOMEBREW_NO_AUTO_UPDATE"), "1");
    EXPECT_TRUE(catalog.simctlDeleteUnavailable().isDestructive);

    // A copy, so the changes below do not reach the shared catalogue.
    GuidedActionSpec spec = catalog.pipCachePurge();
    spec.dryRunArguments.reset();
    EXPECT_FALSE(spec.displayDryRunCommand().has_value());
    // No arguments at all and an empty list are different things: without a value there is no
    // preview, while an empty list previews by running the bare tool.
    spec.dryRunArguments = QStringList{};
    EXPECT_EQ(spec.displayDryRunCommand(), "pip3");

    // The shared catalogue takes the home folder of this process for actions.
    EXPECT_EQ(catalog.actions("docker.raw").value(0).environmentOverrides.value("DOCKER_HOST"),
              "unix://" + QDir::homePath() + "/.docker/desktop/docker.sock");
}
