/*
 * Describes the maintenance commands of outside tools as data: where each tool may be found, the
 * arguments of its dry run and of the real run, extra environment and a time limit. Nothing is run
 * here. The constructor builds the fixed specs once, and actions() selects from them by rule id,
 * adding Docker specs made on demand for each engine. The Flatpak and Snap specs depend on an app
 * name, so callers ask for them directly, and actions() does not return them.
 */
#include "core/managed/GuidedActionCatalog.hpp"

#include <QDir>

namespace qv {

namespace {

// The relative part must start with its own slash, as no separator is added: "/home/me/" and
// "/.local/bin" give "/home/me/.local/bin".
QString joinedHome(const QString& home, const QString& relative)
{
    QString base = home;
    while (base.size() > 1 && base.endsWith('/')) {
        base.chop(1);
    }
    return base + relative;
}

} // namespace

GuidedActionCatalog::Paths GuidedActionCatalog::Paths::system()
{
    // The empty home is a marker that makes home() look up the user's folder.
    return Paths{QString(), standardTrustedDirs()};
}

QStringList GuidedActionCatalog::standardTrustedDirs()
{
    return {QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"),
            QStringLiteral("/bin")};
}

const GuidedActionCatalog& GuidedActionCatalog::shared()
{
    // Built on first use and kept for the life of the process, so the home-based tool paths in the
    // fixed specs stay as they were at that moment.
    static const GuidedActionCatalog catalog;
    return catalog;
}

QString GuidedActionCatalog::home() const
{
    return paths_.home.isEmpty() ? QDir::homePath() : paths_.home;
}

QStringList GuidedActionCatalog::trustedPaths(const QString& tool, const QStringList& extra) const
{
    QStringList out;
    // The standard directories come first and the extras follow in the given order. For "uv" with
    // the extra "/home/me/.cargo/bin", the last entry is "/home/me/.cargo/bin/uv".
    for (const QString& dir : paths_.standardDirs + extra) {
        out << dir + '/' + tool;
    }
    return out;
}

// Fills in the fixed specs. paths_ is set in the initialiser list because home() and
// trustedPaths() already read it in the body.
GuidedActionCatalog::GuidedActionCatalog(Paths paths) : paths_(std::move(paths))
{
    const QString h = home();

    GuidedActionSpec brew;
    brew.id = QStringLiteral("homebrew.cleanup");
    brew.ruleIDs = {QStringLiteral("homebrew.downloads")};
    brew.title = QStringLiteral("Run Homebrew Cleanup");
    brew.owner = QStringLiteral("Homebrew");
    brew.summary =
        QStringLiteral("Removes stale downloaded bottles and old formula versions using Homebrew's own cleanup rules.");
    brew.binaryName = QStringLiteral("brew");
    // Homebrew on Linux lives in the shared linuxbrew prefix or in ~/.linuxbrew.
    brew.trustedPaths = trustedPaths(brew.binaryName, {QStringLiteral("/home/linuxbrew/.linuxbrew/bin"),
                                                       joinedHome(h, QStringLiteral("/.linuxbrew/bin"))});
    // The dry run has to keep the same options as the real run apart from --dry-run; a different
    // prune setting would preview another set of files.
    brew.dryRunArguments = QStringList{QStringLiteral("cleanup"), QStringLiteral("--prune=all"), QStringLiteral("--dry-run")};
    brew.executeArguments = {QStringLiteral("cleanup"), QStringLiteral("--prune=all")};
    // Keeps Homebrew from updating itself as part of the run, which would add network work and use
    // up the time limit.
    brew.environmentOverrides = {{QStringLiteral("HOMEBREW_NO_AUTO_UPDATE"), QStringLiteral("1")}};
    brew.timeoutSeconds = 120;

    GuidedActionSpec pip;
    pip.id = QStringLiteral("python.pipCachePurge");
    pip.ruleIDs = {QStringLiteral("python.pipCache")};
    pip.title = QStringLiteral("Purge pip Cache");
    pip.owner = QStringLiteral("pip");
    pip.summary = QStringLiteral("Clears downloaded wheel and HTTP caches via pip's official command.");
    pip.binaryName = QStringLiteral("pip3");
    // "pip install --user" puts its own pip3 in ~/.local/bin.
    pip.trustedPaths = trustedPaths(pip.binaryName, {joinedHome(h, QStringLiteral("/.local/bin"))});
    // The dry run here is pip's report on its cache, not a list of what the purge would remove.
    pip.dryRunArguments = QStringList{QStringLiteral("cache"), QStringLiteral("info")};
    pip.executeArguments = {QStringLiteral("cache"), QStringLiteral("purge")};
    pip.timeoutSeconds = 60;

    GuidedActionSpec uv;
    uv.id = QStringLiteral("python.uvCachePrune");
    uv.ruleIDs = {QStringLiteral("python.uvCache")};
    uv.title = QStringLiteral("Prune uv Cache");
    uv.owner = QStringLiteral("uv");
    uv.summary = QStringLiteral("Removes unreferenced wheel and source archives using `uv cache prune`.");
    uv.binaryName = QStringLiteral("uv");
    uv.trustedPaths = trustedPaths(uv.binaryName, {joinedHome(h, QStringLiteral("/.local/bin")),
                                                   joinedHome(h, QStringLiteral("/.cargo/bin"))});
    // This only prints the cache folder, so it shows where the prune would act and not what it
    // would delete.
    uv.dryRunArguments = QStringList{QStringLiteral("cache"), QStringLiteral("dir")};
    uv.executeArguments = {QStringLiteral("cache"), QStringLiteral("prune")};
    uv.timeoutSeconds = 90;

    GuidedActionSpec pnpm;
    pnpm.id = QStringLiteral("js.pnpmStorePrune");
    pnpm.ruleIDs = {QStringLiteral("js.pnpmStore")};
    pnpm.title = QStringLiteral("Prune pnpm Store");
    pnpm.owner = QStringLiteral("pnpm");
    pnpm.summary = QStringLiteral(
        "Removes unreferenced packages from the pnpm content-addressable store without breaking active projects.");
    pnpm.binaryName = QStringLiteral("pnpm");
    // pnpm's own installer puts it in ~/.local/share/pnpm on Linux.
    pnpm.trustedPaths = trustedPaths(pnpm.binaryName, {joinedHome(h, QStringLiteral("/Library/pnpm")),
                                                       joinedHome(h, QStringLiteral("/.local/share/pnpm"))});
    // As with uv, the dry run names the place only: it prints the path of the store.
    pnpm.dryRunArguments = QStringList{QStringLiteral("store"), QStringLiteral("path")};
    pnpm.executeArguments = {QStringLiteral("store"), QStringLiteral("prune")};
    pnpm.timeoutSeconds = 120;

    GuidedActionSpec simctl;
    simctl.id = QStringLiteral("xcode.simctlDeleteUnavailable");
    simctl.ruleIDs = {QStringLiteral("xcode.coreSimulator")};
    simctl.title = QStringLiteral("Remove Unavailable Simulators");
    simctl.owner = QStringLiteral("Xcode");
    simctl.summary = QStringLiteral("Deletes simulator devices that are no longer supported by installed Xcode runtimes.");
    simctl.binaryName = QStringLiteral("xcrun");
    // Only the system's own xcrun, never one from another directory.
    simctl.trustedPaths = {QStringLiteral("/usr/bin/xcrun")};
    // Lists the devices marked unavailable, the same group that the delete command below
    // addresses.
    simctl.dryRunArguments =
        QStringList{QStringLiteral("simctl"), QStringLiteral("list"), QStringLiteral("devices"), QStringLiteral("unavailable")};
    simctl.executeArguments = {QStringLiteral("simctl"), QStringLiteral("delete"), QStringLiteral("unavailable")};
    simctl.timeoutSeconds = 90;
    simctl.isDestructive = true;

    // The specs are copied here, so later changes to the local variables would be lost. This order
    // is also the order in which actions() returns matches.
    statics_ = {brew, pip, uv, pnpm, simctl};
}

// Makes the build-cache spec for one engine. The runtime key in the id keeps the two engines'
// specs apart, for example "docker.builderPrune.orbstack". The home folder passed in sets both the
// socket address and the extra client path.
GuidedActionSpec GuidedActionCatalog::dockerBuilderPrune(ContainerRuntime runtime, const QString& home) const
{
    const QString name = runtimeName(runtime);
    GuidedActionSpec spec;
    spec.id = QStringLiteral("docker.builderPrune.") + runtimeKey(runtime);
    spec.ruleIDs = {QStringLiteral("docker.raw")};
    spec.title = QStringLiteral("Prune ") + name + QStringLiteral(" Build Cache");
    spec.owner = name;
    spec.summary = QStringLiteral("Prunes unused BuildKit cache on ") + name +
                   QStringLiteral(" using its explicit local Unix socket. Persistent volumes and containers are never touched.");
    spec.binaryName = QStringLiteral("docker");
    // Docker Desktop for Linux can install its client in ~/.docker/bin.
    spec.trustedPaths = trustedPaths(spec.binaryName, {QStringLiteral("/Applications/Docker.app/Contents/Resources/bin"),
                                                       joinedHome(home, QStringLiteral("/.docker/bin"))});
    // Shows the engine's whole disk-usage table, in which the build cache is one row among others.
    spec.dryRunArguments = QStringList{QStringLiteral("system"), QStringLiteral("df")};
    // The -f option skips the confirmation question, which would otherwise wait for an answer.
    spec.executeArguments = {QStringLiteral("builder"), QStringLiteral("prune"), QStringLiteral("-f")};
    // This setting alone ties the command to its engine. Both specs use the same binary and
    // arguments, so without it they would both act on whichever engine the client picks by
    // default.
    spec.environmentOverrides = {{QStringLiteral("DOCKER_HOST"), runtimeSocketAddress(runtime, home)}};
    spec.timeoutSeconds = 120;
    return spec;
}

// Builds the spec for one app in one installation. No rule ids are set, as the spec belongs to an
// app and not to a storage rule.
GuidedActionSpec GuidedActionCatalog::flatpakUninstall(const QString& appID, bool perUser) const
{
    // The same switch goes into the dry run and the real run, so that both address the same
    // installation when an app exists in the user's and the system's.
    const QString installation = perUser ? QStringLiteral("--user") : QStringLiteral("--system");
    GuidedActionSpec spec;
    spec.id = QStringLiteral("flatpak.uninstall.") + appID;
    spec.title = QStringLiteral("Uninstall via Flatpak (`") + appID + QStringLiteral("`)");
    spec.owner = QStringLiteral("Flatpak");
    spec.summary = QStringLiteral("Uninstalls the Flatpak app `") + appID +
                   (perUser ? QStringLiteral("` from your own installation") : QStringLiteral("` from the system installation")) +
                   QStringLiteral(" and deletes its data in ~/.var/app, using Flatpak's own uninstall command.");
    spec.binaryName = QStringLiteral("flatpak");
    spec.trustedPaths = trustedPaths(spec.binaryName);
    spec.dryRunArguments = QStringList{QStringLiteral("info"), installation, appID};
    // The --delete-data option removes the app's data along with the app, as the summary tells the
    // user; --assumeyes answers the questions that would otherwise hold up the run.
    spec.executeArguments = {QStringLiteral("uninstall"), QStringLiteral("--delete-data"), installation,
                             QStringLiteral("--assumeyes"), appID};
    spec.timeoutSeconds = 300;
    spec.isDestructive = true;
    return spec;
}

GuidedActionSpec GuidedActionCatalog::snapRemove(const QString& name) const
{
    GuidedActionSpec spec;
    spec.id = QStringLiteral("snap.remove.") + name;
    spec.title = QStringLiteral("Remove via Snap (`") + name + QStringLiteral("`)");
    spec.owner = QStringLiteral("Snap");
    spec.summary = QStringLiteral("Removes the snap `") + name +
                   QStringLiteral("` with snapd's own remove command; snapd keeps a snapshot of its data for a while.");
    spec.binaryName = QStringLiteral("snap");
    spec.trustedPaths = trustedPaths(spec.binaryName);
    // Lists just this snap, which confirms that it is installed before the removal.
    spec.dryRunArguments = QStringList{QStringLiteral("list"), name};
    spec.executeArguments = {QStringLiteral("remove"), name};
    spec.timeoutSeconds = 300;
    spec.isDestructive = true;
    return spec;
}

// Returns the fixed specs whose rule ids contain this exact id, and an empty list for an unknown
// rule. One rule may match several specs.
QList<GuidedActionSpec> GuidedActionCatalog::actions(const QString& ruleID) const
{
    QList<GuidedActionSpec> out;
    for (const GuidedActionSpec& spec : statics_) {
        if (spec.ruleIDs.contains(ruleID, Qt::CaseSensitive)) {
            out << spec;
        }
    }
    // No fixed spec carries this rule id, so the result is one spec per engine, Docker Desktop
    // first, whether or not that engine is present. The home folder is looked up again on each
    // call.
    if (ruleID == QLatin1String("docker.raw")) {
        const QString h = home();
        for (ContainerRuntime runtime : allContainerRuntimes()) {
            out << dockerBuilderPrune(runtime, h);
        }
    }
    return out;
}

} // namespace qv
