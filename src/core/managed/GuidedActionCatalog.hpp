#pragma once
// The built-in catalogue of guided actions, looked up by the identifier of a
// developer-storage rule. It never checks whether a tool or engine is
// installed: it only says which commands may run and from which absolute paths.
//
//   for (const GuidedActionSpec& spec : GuidedActionCatalog::shared().actions(QStringLiteral("docker.raw")))
//       ...                                  // Docker Desktop's build-cache prune, then OrbStack's
//
// Trusted paths: the standard directories ("/opt/homebrew/bin",
// "/usr/local/bin", "/usr/bin", "/bin") joined with the tool name, then the
// tool's own extra directories. On Linux the extras add where each tool is
// usually installed for one user or by its own installer (Linuxbrew's prefix,
// ~/.local/bin, pnpm's ~/.local/share/pnpm, ~/.docker/bin). Tests inject their
// own standard directories and home folder through Paths so fake tool scripts
// are found instead.
//
// Thread-safe: all values are immutable once built; shared() is built on first
// use (the home folder inside the uv and pnpm paths is the one current then).

#include "core/managed/ContainerRuntime.hpp"
#include "core/managed/GuidedActionSpec.hpp"

#include <QList>
#include <QString>
#include <QStringList>

namespace qv {

class GuidedActionCatalog {
public:
    struct Paths {
        QString home;             // empty: the platform's home folder at the moment of use
        QStringList standardDirs; // searched first, in order
        static Paths system();
    };

    explicit GuidedActionCatalog(Paths paths = Paths::system());

    // The catalogue of this process, with the system paths.
    static const GuidedActionCatalog& shared();

    // "/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin".
    static QStringList standardTrustedDirs();

    // The standard directories, then the extra ones, each joined with "/" and
    // the tool name; no normalisation and no existence check.
    QStringList trustedPaths(const QString& tool, const QStringList& extra = {}) const;

    const GuidedActionSpec& homebrewCleanup() const { return statics_[0]; }
    const GuidedActionSpec& pipCachePurge() const { return statics_[1]; }
    const GuidedActionSpec& uvCachePrune() const { return statics_[2]; }
    const GuidedActionSpec& pnpmStorePrune() const { return statics_[3]; }
    const GuidedActionSpec& simctlDeleteUnavailable() const { return statics_[4]; }
    const QList<GuidedActionSpec>& allStatic() const { return statics_; }

    // The build-cache prune pinned to one engine by its socket under home.
    GuidedActionSpec dockerBuilderPrune(ContainerRuntime runtime, const QString& home) const;

    // Removal of an installed Flatpak app together with its sandbox data, from
    // the per-user installation or the system one (pinned, so the other
    // installation's copy of the same id is never the one removed). The run
    // answers Flatpak's own questions with yes: the user confirms in our
    // sheet, and the tool's prompt would only see an empty input and abort.
    GuidedActionSpec flatpakUninstall(const QString& appID, bool perUser) const;
    // Removal of an installed snap; snapd keeps its own snapshot of the data.
    GuidedActionSpec snapRemove(const QString& name) const;

    // The actions offered for one rule (exact, case-sensitive): the static
    // specs listing it, then for "docker.raw" both engines' prunes, built
    // anew with the current home folder.
    QList<GuidedActionSpec> actions(const QString& ruleID) const;

private:
    QString home() const;

    Paths paths_;
    QList<GuidedActionSpec> statics_;
};

} // namespace qv
