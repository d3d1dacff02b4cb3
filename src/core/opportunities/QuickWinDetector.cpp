/*
 * Decides which scanned entries to offer for cleanup, from a table of rules tied to known places
 * in a home folder, to manifest or marker files, and from a separate pass over large media. A scan
 * tree is walked here to collect candidates, while for an index the names and a callback are
 * handed to its reader; both end in the same detector. That detector drops what lies in a Trash,
 * filters by name, matches the rules, merges nested matches and sorts by size. Further steps pick
 * non-overlapping opportunities for review and find the database behind a finding.
 */
#include "core/opportunities/QuickWinDetector.hpp"
#include "core/platform/TrashLocations.hpp"

#include "core/foundation/RuntimePaths.hpp"
#include "core/foundation/UserDefaults.hpp"
#include "core/platform/HomeLocations.hpp"
#include "core/platform/XdgUserDirs.hpp"
#include "core/scan/FileCategory.hpp"

#include <QDir>

#include <algorithm>
#include <functional>

namespace qv {

// The extended rules are on unless they were switched off: a missing value, or one of another
// type, counts as true.
bool DeveloperInventoryFlags::extendedRulesEnabled()
{
    RuntimePaths::preferenceMigration();
    const QVariant stored = UserDefaults().value("developerInventory.extendedRules.v1");
    if (stored.typeId() == QMetaType::Bool) {
        return stored.toBool();
    }
    // The settings file keeps a Boolean as the text "true" or "false".
    if (stored.typeId() == QMetaType::QString) {
        // Only the exact lower-case text switches the rules off; "False" or "0" falls through to
        // true.
        if (stored.toString() == QLatin1String("false")) {
            return false;
        }
    }
    return true;
}

namespace QuickWinDetector {

namespace {

// One row of the rule table. The rows are filled by position and many neighbouring fields have the
// same type, so two swapped texts or Booleans would still compile.
struct Spec {
    QString id;
    QString title;
    QString detail;
    QString icon;
    QString owner;
    DeveloperCategory category;
    QString evidence;
    QString rebuildCost;
    // Outweighs consequence: opportunity() reports toolManaged whenever this is set, whatever the
    // row says there.
    bool requiresToolManagedCleanup;
    CleanupConsequence consequence;
    // Such a rule takes part only while the extended rules are on.
    bool extended;
    // Gets the node and its path relative to a home folder. That path is none outside a home and
    // also for folders named node_modules or target, so a matcher must test it before use.
    std::function<bool(const DiskNode&, const std::optional<QString>&)> match;
};

// A home-relative place matches in each of its forms (the macOS folder and
// the tool's Linux folder).
auto anyDirectory(const QStringList& relatives)
{
    // The forms are worked out once, when the rule is built, and the closure keeps them. The path
    // must be equal to one of them: what lies deeper inside such a folder does not match by
    // itself.
    return [paths = HomeLocations::forms(relatives)](const DiskNode& node, const std::optional<QString>& home) {
        return home && node.isDirectory && paths.contains(*home);
    };
}

auto anyFile(const QStringList& relatives)
{
    // The counterpart for single files; a folder that happens to bear the file's name is refused.
    return [paths = HomeLocations::forms(relatives)](const DiskNode& node, const std::optional<QString>& home) {
        return home && !node.isDirectory && paths.contains(*home);
    };
}

auto directory(const QString& relative) { return anyDirectory({relative}); }

// The current user's download folder is the one user-dirs.dirs names (a
// localized "Descargas", or a folder elsewhere); another user's home keeps
// the default name, as their settings are not ours to read.
auto downloadFolder(const QString& downloads)
{
    // Cleaned, so that adding one slash gives a usable prefix for the test below.
    const QString ownHome = QDir::cleanPath(QDir::homePath());
    return [downloads, ownHome](const DiskNode& node, const std::optional<QString>& home) {
        if (!node.isDirectory) {
            return false;
        }
        // Compared by full path, so a download folder outside the home matches as well.
        if (!downloads.isEmpty() && node.path == downloads) {
            return true;
        }
        // With the own home /home/u and downloads at /home/u/Descargas, that folder matches,
        // /home/u/Downloads does not, and /home/v/Downloads does. If no download folder is known,
        // nothing in the own home matches this rule.
        const bool ownHomeItem = ownHome != QLatin1String("/") && node.path.startsWith(ownHome + '/');
        return !ownHomeItem && home == QLatin1String("Downloads");
    };
}

// "/p/node_modules" gives "/p", the form in which the tree walk stores a manifest's folder. The
// rules compare these strings exactly.
QString parentPath(const QString& path) { return path.section('/', 0, -2); }

std::vector<Spec> specs(const QSet<QString>& manifestParents, const QSet<QString>& cargoManifestParents,
                        const QSet<QString>& venvRoots, const QString& downloads)
{
    using C = DeveloperCategory;
    using K = CleanupConsequence;
    // The table is built anew for each detector run because some matchers carry that run's
    // manifest folders, environment roots or download folder. Its order matters a little:
    // opportunities of equal size stay in it. A new rule also needs the last part of its path in
    // candidateNames(), and for a file in candidateFileNames() too, or its matcher is never asked.
    std::vector<Spec> rules;
    // Marked as unique data, which reviewRank puts behind caches and tool-managed data however
    // large the folder is.
    rules.push_back({"personal.downloads", "Downloads", "Personal downloads — review before removing",
                     "arrow.down.circle", "You", C::personal, "The Downloads folder directly inside a user home.",
                     "May contain irreplaceable personal files. Keep or back up anything you need.", false,
                     K::uniqueArtifact, false, downloadFolder(downloads)});
    rules.push_back({"xcode.derivedData", "Xcode DerivedData", "Build cache — close Xcode and review",
                     "wrench.and.screwdriver", "Xcode", C::xcode,
                     "Xcode's standard Library/Developer/Xcode/DerivedData location.",
                     "The next build and indexing can take longer. Check for any files you stored here yourself.",
                     false, K::rebuildableCache, false, directory("Library/Developer/Xcode/DerivedData")});
    // The tool-managed flag is set, so the opportunity carries toolManaged and the cache
    // consequence in this row does not show.
    rules.push_back({"xcode.coreSimulator", "iOS Simulators", "Use Xcode to manage runtimes and devices", "iphone",
                     "Xcode", C::xcode,
                     "The standard Library/Developer/CoreSimulator location contains device state and runtime "
                     "support.",
                     "Removing devices loses their installed apps and local test data; runtimes may need large "
                     "downloads.",
                     true, K::rebuildableCache, false, directory("Library/Developer/CoreSimulator")});
    rules.push_back({"gradle.caches", "Gradle cache", "Dependency cache — review with builds stopped", "hammer",
                     "Gradle", C::packageCaches,
                     "The user-level .gradle/caches location; project files and Gradle credentials are excluded.",
                     "Later builds may need network downloads and recompilation. Offline builds can fail.", false,
                     K::rebuildableCache, false, directory(".gradle/caches")});
    // Unlike the other package caches around it, this one counts as unique data, since artifacts
    // installed locally may exist nowhere else.
    rules.push_back({"maven.repository", "Maven repository", "Local dependencies — check unpublished artifacts",
                     "shippingbox", "Maven", C::packageCaches,
                     "The user-level .m2/repository location, excluding Maven settings and credentials.",
                     "May include locally installed artifacts unavailable online. Back those up; other dependencies "
                     "need downloading again.",
                     false, K::uniqueArtifact, false, directory(".m2/repository")});
    rules.push_back({"npm.cacache", "npm cache", "Downloaded package cache — review first", "shippingbox",
                     "Node.js package tools", C::packageCaches,
                     "The user-level .npm/_cacache content cache, excluding npm configuration.",
                     "Future installs need network downloads; offline installs may no longer work.", false,
                     K::rebuildableCache, false, directory(".npm/_cacache")});
    rules.push_back({"npm.npx", "npx cache", "Cached command packages — review first", "terminal",
                     "Node.js package tools", C::packageCaches, "The user-level .npm/_npx command package cache.",
                     "Running these commands again can require downloads. Stop running npx commands first.", false,
                     K::rebuildableCache, false, directory(".npm/_npx")});
    rules.push_back({"cocoapods.cache", "CocoaPods cache", "Downloaded pods — review with builds stopped",
                     "shippingbox", "CocoaPods", C::packageCaches,
                     "The standard Library/Caches/CocoaPods location; project Pods folders are excluded.",
                     "Future pod installs may need network downloads. Previously available versions may no longer "
                     "be hosted.",
                     false, K::rebuildableCache, false, directory("Library/Caches/CocoaPods")});
    rules.push_back({"xcode.archives", "Xcode Archives", "Release archives — preserve debugging symbols", "archivebox",
                     "Xcode", C::xcode, "Xcode's standard Library/Developer/Xcode/Archives location.",
                     "Archives and dSYMs may be needed to distribute or debug old releases and may not be "
                     "reproducible.",
                     false, K::uniqueArtifact, false, directory("Library/Developer/Xcode/Archives")});
    rules.push_back({"ollama.models", "Ollama models", "Review installed models with Ollama", "externaldrive",
                     "Ollama", C::aiModels, "The standard .ollama/models model store.",
                     "Models can require large downloads; custom models may not be recoverable. Use Ollama's model "
                     "removal tools.",
                     true, K::rebuildableCache, false, directory(".ollama/models")});
    // The one rule outside the extended set that matches a file, so it depends on "Docker.raw"
    // being listed in candidateFileNames().
    rules.push_back({"docker.raw", "Docker disk image", "Manage data in Docker Desktop", "externaldrive",
                     "Docker Desktop", C::containers, "Docker Desktop's standard Linux VM disk image location.",
                     "This image can contain databases, volumes and containers. Use Docker's storage tools; deleting "
                     "it can destroy application data.",
                     true, K::rebuildableCache, false,
                     anyFile({"Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw"})});
    // Works anywhere on the disk, not just in a home folder, because the proof is the manifest
    // next to the folder and not the place.
    rules.push_back({"node.nodeModules", "node_modules", "Manifest-backed dependencies — verify reproducibility",
                     "shippingbox", "Node.js package tools", C::dependencies,
                     "A node_modules directory beside a scanned package.json file.",
                     "Reinstallation needs the manifest, usually a lockfile and network access. Local edits and "
                     "unavailable packages may be lost.",
                     false, K::uniqueArtifact, false,
                     [manifestParents](const DiskNode& node, const std::optional<QString>&) {
                         // /p/node_modules matches if /p/package.json was scanned. A node_modules
                         // folder nested in another one can match too when it has a manifest
                         // beside it; topmost() then folds it into the outer one.
                         return node.isDirectory && node.name == QLatin1String("node_modules") &&
                                manifestParents.contains(parentPath(node.path));
                     }});
    // From this row to the end of the table the rules are extended ones.
    rules.push_back({"huggingface.hubCache", "Hugging Face cache",
                     "Downloaded Hub models and datasets — manage with hf cache", "brain", "Hugging Face CLI",
                     C::aiModels,
                     "The default Hugging Face Hub cache at .cache/huggingface/hub. Revisions share blobs through "
                     "symlinks, which Quorvane does not follow, so each blob is measured once.",
                     "Models and datasets may need large downloads; gated, private or removed repositories may be "
                     "unavailable. Use `hf cache ls` and `hf cache rm` so shared blobs stay consistent.",
                     true, K::rebuildableCache, true, directory(".cache/huggingface/hub")});
    // Both places belong to one rule, so if both exist they become two items of a single
    // opportunity and their sizes are added.
    rules.push_back({"lmstudio.models", "LM Studio models", "Downloaded model weights — manage in LM Studio", "brain",
                     "LM Studio", C::aiModels,
                     "LM Studio's documented models directory (.lmstudio/models) or the older .cache/lm-studio/models "
                     "location. Ownership of individual files is not verified.",
                     "Weights can require large downloads; imported or converted models may not be recoverable. Use "
                     "LM Studio's My Models view to remove models.",
                     true, K::rebuildableCache, true, anyDirectory({".lmstudio/models", ".cache/lm-studio/models"})});
    // The place is written in its macOS form; HomeLocations::forms supplies the other forms that
    // the matcher accepts.
    rules.push_back({"homebrew.downloads", "Homebrew download cache",
                     "Downloaded bottles and sources — prefer brew cleanup", "mug", "Homebrew", C::packageCaches,
                     "Homebrew's documented download cache (brew --cache), usually .cache/Homebrew. "
                     "Installed packages in the Cellar are not part of this rule.",
                     "Reinstalling or upgrading may need downloads. Installed packages are unaffected; `brew cleanup` "
                     "manages this cache with Homebrew's own rules.",
                     false, K::rebuildableCache, true, directory("Library/Caches/Homebrew")});
    rules.push_back({"python.pipCache", "pip cache", "Downloaded wheels and HTTP cache — prefer pip cache purge",
                     "shippingbox", "pip", C::python,
                     "pip's documented Linux cache at .cache/pip. Environments and configuration are not part of "
                     "this rule.",
                     "Future installs need network downloads; offline installs may fail. `pip cache purge` clears the "
                     "same cache.",
                     false, K::rebuildableCache, true, directory("Library/Caches/pip")});
    rules.push_back({"python.venv", "Python virtual environments",
                     "Environments identified by pyvenv.cfg — verify before removing",
                     "chevron.left.forwardslash.chevron.right", "Python venv", C::python,
                     "A directory containing a scanned pyvenv.cfg file, the marker the venv module writes. Folder "
                     "names alone are not used.",
                     "Recreating needs the original interpreter, dependency list and network access. Requirements or "
                     "lockfiles do not prove the result is identical; local edits inside the environment are lost.",
                     false, K::uniqueArtifact, true,
                     [venvRoots](const DiskNode& node, const std::optional<QString>& home) {
                         // Needs a home path, so an environment under /opt is not offered, and
                         // neither is one inside a home's Library folder. The folder's own name
                         // plays no part, except that one called node_modules or target arrives
                         // without a home path and is refused.
                         return home && node.isDirectory && venvRoots.contains(node.path) &&
                                !home->startsWith(QLatin1String("Library/"));
                     }});
    rules.push_back({"python.condaEnvs", "Conda environments", "Manage with conda env remove",
                     "chevron.left.forwardslash.chevron.right", "Conda", C::python,
                     "The envs folder of a standard Conda, Miniforge or Mamba installation in your home folder.",
                     "Environments are not interchangeable caches and may contain packages that cannot be resolved "
                     "again. Use `conda env remove --name …`.",
                     true, K::rebuildableCache, true,
                     anyDirectory({"miniconda3/envs", "anaconda3/envs", "miniforge3/envs", "mambaforge/envs",
                                   ".conda/envs"})});
    // The last part of the path differs in case between the platforms, and names are compared with
    // case. That is why candidateNames() lists both "sdk" and "Sdk".
    rules.push_back({"android.sdk", "Android SDK", "SDK packages and system images — manage in Android Studio", "cpu",
                     "Android Studio", C::android,
                     "Android Studio's default Linux SDK location, Android/Sdk. Packages are installed by the SDK "
                     "Manager.",
                     "Builds and emulators fail until removed packages are reinstalled, which can need large "
                     "downloads. Use the SDK Manager.",
                     true, K::rebuildableCache, true, directory("Library/Android/sdk")});
    rules.push_back({"android.avd", "Android virtual devices",
                     "Emulator definitions and user data — manage in Device Manager", "iphone.gen2", "Android Studio",
                     C::android,
                     "The default AVD data directory, .android/avd. Each device's userdata-qemu.img holds its "
                     "installed apps and data.",
                     "Removing device files loses emulator apps, settings and snapshots. Use Android Studio's Device "
                     "Manager to wipe or delete devices.",
                     true, K::rebuildableCache, true, directory(".android/avd")});
    // inspectableDatabase() recognizes this rule by its identifier, so the two strings have to
    // change together.
    rules.push_back({"ai.cursorStateDB", "Cursor state database",
                     "Chat history & agent checkpoints — inspect or safely vacuum", "sparkles.rectangle.stack",
                     "Cursor", C::aiAgents,
                     "Cursor's global SQLite state database at "
                     ".config/Cursor/User/globalStorage/state.vscdb.",
                     "Deleting this file erases Cursor chat history, agent checkpoints and workspace memory. Use "
                     "Quorvane's Safe SQLite Vacuum while Cursor is closed to reclaim freelist bloat without losing "
                     "history.",
                     true, K::toolManaged, true,
                     anyFile({"Library/Application Support/Cursor/User/globalStorage/state.vscdb"})});
    rules.push_back({"ai.cursorCaches", "Cursor & VS Code caches", "Chromium & V8 code caches — close editor and review",
                     "sparkles", "Cursor / VS Code", C::aiAgents,
                     "Disposable Chromium and V8 caches under .config/Cursor or .config/Code (Cache_Data, Code "
                     "Cache, CachedData).",
                     "Editors regenerate these caches on next launch. Close Cursor or VS Code before staging.", false,
                     K::rebuildableCache, true,
                     anyDirectory({"Library/Application Support/Cursor/Cache_Data",
                                   "Library/Application Support/Cursor/Code Cache",
                                   "Library/Application Support/Cursor/CachedData",
                                   "Library/Application Support/Code/Cache_Data",
                                   "Library/Application Support/Code/Code Cache",
                                   "Library/Application Support/Code/CachedData"})});
    // Three subfolders are named instead of the whole .claude folder, so whatever else lies in it
    // stays out of the size and the paths.
    rules.push_back({"ai.claudeCode", "Claude Code transcripts & caches",
                     "Session transcripts and file history — credentials excluded", "terminal.fill", "Claude Code",
                     C::aiAgents,
                     "Claude Code session history and debug caches under .claude/projects, .claude/file-history and "
                     ".claude/debug. Settings and credentials (.claude.json) are excluded.",
                     "Removing old transcripts deletes past Claude Code conversation logs and file-history snapshots; "
                     "active settings and authentication remain intact.",
                     false, K::uniqueArtifact, true,
                     anyDirectory({".claude/projects", ".claude/file-history", ".claude/debug"})});
    // The whole .codex/log folder belongs here, including a codex-tui.log inside it, which a later
    // rule also matches by itself.
    rules.push_back({"ai.codex", "Codex CLI sessions & logs", "Agent session logs under .codex — config excluded",
                     "terminal.fill", "Codex CLI", C::aiAgents,
                     "Codex CLI session logs under .codex/sessions and .codex/log. Authentication and configuration "
                     "are excluded.",
                     "Past agent session transcripts and debug logs are removed; configuration is unaffected.", false,
                     K::uniqueArtifact, true, anyDirectory({".codex/sessions", ".codex/log"})});
    // A database and its -wal file are separate items, since neither path lies inside the other.
    // inspectableDatabase() relies on this identifier and on the file names.
    rules.push_back({"ai.codexSQLiteLogs", "Codex SQLite log database & WAL",
                     "SQLite log DB & WAL sidecar — quit Codex and safely compact", "cylinder.split.1x2", "Codex CLI",
                     C::aiAgents,
                     "Codex local SQLite log databases (.codex/logs_1.sqlite, .codex/logs_2.sqlite and their -wal "
                     "write-ahead logs), which can grow into tens of GB under heavy agent loops.",
                     "Removing a live -wal file separately corrupts the SQLite database. Quit Codex first, then use "
                     "Quorvane's Safe SQLite Vacuum or Codex's own log rotation.",
                     true, K::toolManaged, true,
                     anyFile({".codex/logs_1.sqlite", ".codex/logs_2.sqlite", ".codex/logs_1.sqlite-wal",
                              ".codex/logs_2.sqlite-wal"})});
    // The second place lies inside .codex/log, so its bytes can count both here and under
    // "ai.codex". Nested matches are merged within one rule only; reviewOpportunities() is what
    // keeps such a pair from being shown together.
    rules.push_back({"ai.codexTUILog", "Codex TUI log", "Plaintext terminal retry log — quit Codex before removing",
                     "doc.text", "Codex CLI", C::aiAgents,
                     "Codex terminal UI log file (.codex/codex-tui.log or .codex/log/codex-tui.log), which can grow "
                     "rapidly during retry loops.",
                     "Removing past TUI debug output does not affect Codex configuration or credentials. Stop running "
                     "Codex sessions first.",
                     false, K::rebuildableCache, true, anyFile({".codex/codex-tui.log", ".codex/log/codex-tui.log"})});
    rules.push_back({"ai.gemini", "Gemini & Antigravity artifacts", "Agent artifacts and temp data under .gemini",
                     "sparkles", "Gemini / Antigravity", C::aiAgents,
                     "Agent conversation artifacts and temporary files under .gemini/antigravity/brain and "
                     ".gemini/tmp.",
                     "Saved conversation artifacts, screenshots and scratch files are removed. Keep any reports you "
                     "still need.",
                     false, K::uniqueArtifact, true, anyDirectory({".gemini/antigravity/brain", ".gemini/tmp"})});
    rules.push_back({"rust.cargoRegistry", "Cargo crate cache", "Downloaded Rust crates — rebuildable via cargo",
                     "shippingbox", "Cargo", C::packageCaches,
                     "Cargo's downloaded crate archives and unpacked sources at .cargo/registry/cache and "
                     ".cargo/registry/src. Cargo credentials and config are excluded.",
                     "Future Rust builds re-download crates from crates.io. Offline builds may fail until fetched "
                     "again.",
                     false, K::rebuildableCache, true,
                     anyDirectory({".cargo/registry/cache", ".cargo/registry/src"})});
    // Built like the node_modules rule, with Cargo.toml as the proof, but treated as rebuildable.
    // The name "target" alone would be far too common to go by.
    rules.push_back({"rust.targetDir", "Rust target build folder",
                     "Manifest-backed Cargo build outputs beside Cargo.toml", "hammer", "Cargo", C::dependencies,
                     "A target directory beside a scanned Cargo.toml manifest.",
                     "Rebuilding compiles Rust crates again, which can take several minutes. Check for any custom "
                     "artifacts placed inside target/.",
                     false, K::rebuildableCache, true,
                     [cargoManifestParents](const DiskNode& node, const std::optional<QString>&) {
                         return node.isDirectory && node.name == QLatin1String("target") &&
                                cargoManifestParents.contains(parentPath(node.path));
                     }});
    rules.push_back({"go.modCache", "Go module & build cache", "Downloaded Go modules and build cache", "shippingbox",
                     "Go", C::packageCaches,
                     "Go's default module download cache (go/pkg/mod/cache) and Linux build cache "
                     "(.cache/go-build).",
                     "Future Go builds re-download modules and recompile packages. `go clean -cache -modcache` "
                     "manages the same caches.",
                     false, K::rebuildableCache, true, anyDirectory({"go/pkg/mod/cache", "Library/Caches/go-build"})});
    // Tool-managed because projects may share files with the store through hard links, so its
    // measured size need not be what a removal would free.
    rules.push_back({"js.pnpmStore", "pnpm content-addressable store", "Shared package store — prefer pnpm store prune",
                     "shippingbox", "pnpm", C::packageCaches,
                     "pnpm's default Linux store at .local/share/pnpm/store or .pnpm-store. Projects hard-link or clone "
                     "files from this store.",
                     "Use `pnpm store prune` so unreferenced packages are removed without breaking active projects.",
                     true, K::toolManaged, true, anyDirectory({"Library/pnpm/store", ".pnpm-store"})});
    rules.push_back({"js.bunCache", "Bun package cache", "Downloaded package cache — rebuildable", "shippingbox", "Bun",
                     C::packageCaches, "Bun's default install cache at .bun/install/cache.",
                     "Future `bun install` runs will re-download packages from the registry.", false,
                     K::rebuildableCache, true, directory(".bun/install/cache")});
    rules.push_back({"python.uvCache", "uv package cache",
                     "Downloaded Python wheels & archives — prefer uv cache prune", "shippingbox", "uv", C::python,
                     "uv's default Linux cache at .cache/uv.",
                     "Future `uv` installs will re-download wheels. `uv cache prune` removes unreferenced entries "
                     "safely.",
                     false, K::rebuildableCache, true, directory(".cache/uv")});
    rules.push_back({"browsers.playwright", "Playwright browser binaries", "Downloaded headless browser binaries",
                     "globe", "Playwright", C::packageCaches,
                     "Playwright's default Linux browser cache at .cache/ms-playwright.",
                     "Automated browser tests will need `npx playwright install` to re-download "
                     "Chromium/Firefox/WebKit binaries.",
                     false, K::rebuildableCache, true, directory("Library/Caches/ms-playwright")});
    rules.push_back({"jetbrains.caches", "JetBrains IDE caches", "IDE indices and caches — close JetBrains IDEs first",
                     "wrench.and.screwdriver", "JetBrains", C::packageCaches,
                     "JetBrains cache directory at .cache/JetBrains. Settings and plugins under .config/JetBrains and "
                     ".local/share/JetBrains are excluded.",
                     "JetBrains IDEs will re-index projects on next launch. Close all JetBrains IDEs before removing.",
                     false, K::rebuildableCache, true, directory("Library/Caches/JetBrains")});
    return rules;
}

QuickWinItem itemOf(const DiskNode& node)
{
    // Filled by position: allocated size comes before logical size, and both are plain integers,
    // so swapping them would go unnoticed by the compiler.
    return QuickWinItem{node.path,      node.name,     node.allocatedSize, node.logicalSize, node.allocationIsEstimated,
                        node.fileCount, node.modified};
}

// Expects nodes that do not contain one another, because the allocated sizes are simply added: a
// folder of 10 MiB together with its own 4 MiB subfolder would count as 14.
QuickWin opportunity(const Spec& rule, const std::vector<const DiskNode*>& kept)
{
    QuickWin win;
    // A new identifier on every run. To recognize the same finding in a later run, compare ruleID
    // instead.
    win.id = QUuid::createUuid();
    win.title = rule.title;
    win.detail = rule.detail;
    win.systemImage = rule.icon;
    win.evidence = rule.evidence;
    win.rebuildCost = rule.rebuildCost;
    win.requiresToolManagedCleanup = rule.requiresToolManagedCleanup;
    // The Ollama row, for example, says rebuildableCache but requires its tool, so it leaves here
    // as toolManaged.
    win.consequence = rule.requiresToolManagedCleanup ? CleanupConsequence::toolManaged : rule.consequence;
    win.ruleID = rule.id;
    win.ruleVersion = 1;
    win.owner = rule.owner;
    win.category = rule.category;
    for (const DiskNode* node : kept) {
        win.size += node->allocatedSize;
        win.paths << node->path;
        win.items.push_back(itemOf(*node));
    }
    win.itemCount = qint64(kept.size());
    return win;
}

// The nodes not inside another kept node, by path.
std::vector<const DiskNode*> topmost(std::vector<const DiskNode*> nodes)
{
    // The added slash keeps a folder and its contents side by side. Plain order gives /a, /a-b,
    // /a/c, with a stranger in between, because "-" sorts before "/". With the slash the order is
    // /a-b, /a, /a/c.
    std::stable_sort(nodes.begin(), nodes.end(), [](const DiskNode* a, const DiskNode* b) {
        return a->path + '/' < b->path + '/';
    });
    std::vector<const DiskNode*> kept;
    for (const DiskNode* node : nodes) {
        if (!kept.empty()) {
            // Looking at the last kept node is enough, since everything inside it follows it
            // directly. The slash in the prefix keeps /a-b from passing as part of /a, and the
            // equality test drops a path given twice.
            const QString& last = kept.back()->path;
            if (node->path == last || node->path.startsWith(last + '/')) {
                continue;
            }
        }
        kept.push_back(node);
    }
    return kept;
}

} // namespace

const QSet<QString>& candidateNames()
{
    // Serves twice: as the name filter in detect() and, through indexRules(), as the names an
    // index is searched for. Each fixed place in the table has to end in one of these names, in
    // every form it can take. Environment roots and the download folder are let through without
    // being listed.
    static const QSet<QString> names{
        "Downloads",      "DerivedData",       "CoreSimulator",     "caches",            "repository",
        "_cacache",       "_npx",              "CocoaPods",         "Archives",          "models",
        "Docker.raw",     "node_modules",      "hub",               "Homebrew",          "pip",
        "sdk",            "avd",               "envs",              "state.vscdb",       "Cache_Data",
        "Code Cache",     "CachedData",        "projects",          "file-history",      "debug",
        "sessions",       "log",               "brain",             "tmp",               "logs_1.sqlite",
        "logs_2.sqlite",  "logs_1.sqlite-wal", "logs_2.sqlite-wal", "codex-tui.log",     "cache",
        "src",            "target",            "go-build",          "store",             ".pnpm-store",
        "uv",             "ms-playwright",     "JetBrains",         "Sdk"};
    return names;
}

const QSet<QString>& candidateFileNames()
{
    // The names that count even on a file. Each must be in candidateNames() as well, since
    // detect() asks both lists. Other files can still be found as large media.
    static const QSet<QString> names{"Docker.raw",        "state.vscdb",       "logs_1.sqlite", "logs_2.sqlite",
                                     "logs_1.sqlite-wal", "logs_2.sqlite-wal", "codex-tui.log"};
    return names;
}

// /home/u/.cache/uv becomes ".cache/uv", the form the rules compare with. A home folder itself
// gives none, because there is nothing left after it.
std::optional<QString> homeRelativePath(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const QString home = QDir::cleanPath(QDir::homePath());
    // The current user's home is tried first, so it also works when it does not lie under /home.
    if (home != QLatin1String("/") && clean.startsWith(home + '/')) {
        return clean.mid(home.size() + 1);
    }
    // For other users the path is taken apart: /home/v/x splits into "", "home", "v" and "x", the
    // four parts needed at least. /home/v has three and gives none, and so does everything under
    // /home/Shared.
    const QStringList parts = clean.split('/');
    // "", "home", user, rest…
    if (parts.size() < 4 || !parts[0].isEmpty() || parts[1] != QLatin1String("home") ||
        parts[2] == QLatin1String("Shared") || parts[2].isEmpty()) {
        return std::nullopt;
    }
    return parts.mid(3).join('/');
}

QString downloadFolder()
{
    const QString home = QDir::homePath();
    const QString folder = XdgUserDirs::download(home, RuntimePaths::xdgConfigHome(home));
    // Cleaned because it is compared with node paths for equality, where a trailing slash would
    // spoil the match.
    return folder.isEmpty() ? folder : QDir::cleanPath(folder);
}

// The heart of both routes. It applies every filter itself, so callers may offer too many nodes or
// the same one twice. The sets must describe the same scan as the nodes, since a manifest that is
// missing from them makes its folder fail to match. The result holds copies, with no pointers into
// the nodes.
std::vector<QuickWin> detect(const std::vector<DiskNodePtr>& offered, const QSet<QString>& manifestParents,
                             const QSet<QString>& cargoManifestParents, const QSet<QString>& venvRoots,
                             bool extendedRules, const TrashLocations& trash, const QString& downloads)
{
    // What lies in a Trash is on its way out already: never an opportunity.
    std::vector<DiskNodePtr> candidates;
    candidates.reserve(offered.size());
    for (const DiskNodePtr& candidate : offered) {
        if (!trash.contains(candidate->path)) {
            candidates.push_back(candidate);
        }
    }
    std::vector<Spec> rules;
    // The filter runs before matching, so a rule that is off costs nothing per candidate and
    // leaves no empty place in the lists below.
    for (Spec& rule : specs(manifestParents, cargoManifestParents, venvRoots, downloads)) {
        if (!rule.extended || extendedRules) {
            rules.push_back(std::move(rule));
        }
    }
    // matches[i] belongs to rules[i]. The raw pointers stay valid because candidates holds the
    // shared ones until the function returns.
    std::vector<std::vector<const DiskNode*>> matches(rules.size());
    // A folder can be offered twice, once for its name and once as the parent of a pyvenv.cfg. The
    // second time it is passed over.
    QSet<QString> tested;
    for (const DiskNodePtr& candidate : candidates) {
        const bool venvRoot = candidate->isDirectory && !venvRoots.isEmpty() && venvRoots.contains(candidate->path);
        // Most files stop here. A large video does as well, and is picked up by the media pass
        // further down, which goes through the candidates again.
        if (!candidate->isDirectory && !candidateFileNames().contains(candidate->name)) {
            continue;
        }
        // A cheap name test before any path work. Two kinds of folder get by without a listed
        // name: environment roots, and the download folder, which may have a localized name.
        if (!candidateNames().contains(candidate->name) && !venvRoot && candidate->path != downloads) {
            continue;
        }
        if (tested.contains(candidate->path)) {
            continue;
        }
        tested.insert(candidate->path);
        // The two rules for these names go by the manifest and ignore the home path, so the work
        // of finding it is saved for what can be a great many folders.
        const std::optional<QString> home =
            (candidate->name == QLatin1String("node_modules") || candidate->name == QLatin1String("target"))
                ? std::nullopt
                : homeRelativePath(candidate->path);
        // There is no break after a hit: a node may belong to several rules and is then listed
        // under each.
        for (size_t i = 0; i < rules.size(); ++i) {
            if (rules[i].match(*candidate, home)) {
                matches[i].push_back(candidate.get());
            }
        }
    }

    std::vector<QuickWin> wins;
    for (size_t i = 0; i < rules.size(); ++i) {
        // Done per rule, so an inner folder is dropped only when the same rule also matched the
        // outer one.
        const std::vector<const DiskNode*> kept = topmost(matches[i]);
        qint64 total = 0;
        for (const DiskNode* node : kept) {
            total += node->allocatedSize;
        }
        // A rule without matches, or whose matches occupy nothing on the disk, gives no
        // opportunity. This is also how a caller testing a single node learns that it does not
        // count.
        if (total > 0) {
            wins.push_back(opportunity(rules[i], kept));
        }
    }

    // Media are chosen by size and type instead of place, so this pass needs its own list of seen
    // paths: the other one lacks the files that its name filter turned away.
    QSet<QString> mediaSeen;
    std::vector<const DiskNode*> media;
    for (const DiskNodePtr& candidate : candidates) {
        // A file of exactly the threshold still counts. Allocated size decides, so a sparse file
        // with a huge logical size but few blocks is left out.
        if (candidate->isDirectory || candidate->allocatedSize < kLargeMediaBytes) {
            continue;
        }
        if (mediaSeen.contains(candidate->path)) {
            continue;
        }
        mediaSeen.insert(candidate->path);
        // An application bundle can appear as a non-folder entry, and its size is no sign of
        // media.
        if (candidate->isPackage || FileCategories::pathExtension(candidate->path).toLower() == QLatin1String("app")) {
            continue;
        }
        const QString extension = FileCategories::pathExtension(candidate->path).toLower();
        if (extension.isEmpty()) {
            continue;
        }
        // Only the extension is put to the classifier, behind a neutral name. A file ending in
        // ".MOV" is asked about as "x.mov", so the rest of its name cannot sway the category.
        const FileCategory category = FileCategories::of("x." + extension, false);
        if (category == FileCategory::video || category == FileCategory::audio || category == FileCategory::image) {
            media.push_back(candidate.get());
        }
    }
    if (!media.empty()) {
        // Items come largest first here, whereas the table's rules list theirs by path. No merging
        // is needed, as files cannot contain one another.
        std::stable_sort(media.begin(), media.end(),
                         [](const DiskNode* a, const DiskNode* b) { return a->allocatedSize > b->allocatedSize; });
        // Built outside the table and without a matcher, since its items are already chosen.
        // Calling match on it would throw.
        const Spec large{"media.large", "Large media", "Large media files — review personal content", "film", "You",
                         DeveloperCategory::media, "Scanned media files with at least 250 MiB allocated per file.",
                         "Personal media may be irreplaceable. Verify a backup before removing anything.", false,
                         CleanupConsequence::uniqueArtifact, false, nullptr};
        wins.push_back(opportunity(large, media));
    }
    // Stable, so equal sizes stay in table order, with large media last among them.
    std::stable_sort(wins.begin(), wins.end(), [](const QuickWin& a, const QuickWin& b) { return a.size > b.size; });
    return wins;
}

// The route for a scan tree in memory. One walk collects candidates and manifest folders together,
// and matching waits until it is over: package.json may be visited after the node_modules folder
// beside it.
std::vector<QuickWin> detect(const DiskNode& root, bool extendedRules)
{
    const TrashLocations trash = TrashLocations::current();
    const QString downloads = downloadFolder();
    std::vector<DiskNodePtr> candidates;
    QSet<QString> manifestParents;
    QSet<QString> cargoManifestParents;
    QSet<QString> venvRoots;
    // Pre-order over shared pointers: the candidates outlive the walk.
    std::vector<DiskNodePtr> stack;
    // Pushed in reverse, so that the first child is on top and is visited first. The explicit
    // stack also keeps a very deep folder tree from using up the call stack.
    for (auto child = root.children.rbegin(); child != root.children.rend(); ++child) {
        stack.push_back(*child);
    }
    const auto visit = [&](const DiskNodePtr& node) {
        if (!node->isDirectory) {
            if (node->name == QLatin1String("package.json")) {
                manifestParents.insert(parentPath(node->path));
            } else if (node->name == QLatin1String("Cargo.toml")) {
                cargoManifestParents.insert(parentPath(node->path));
            } else if (node->name == QLatin1String("pyvenv.cfg")) {
                // The marker stands for its folder, so the folder becomes the candidate. The root
                // can be such a folder too, as long as it is a real one and not synthetic.
                const DiskNodePtr parent = node->parent();
                if (parent && parent->isDirectory && !parent->isSynthetic) {
                    venvRoots.insert(parent->path);
                    candidates.push_back(parent);
                }
            }
        }
        // A wide net that matches what detect() can accept: listed names, the download folder, and
        // files large enough for the media pass. Being collected here does not mean being offered.
        if (candidateNames().contains(node->name) || node->path == downloads ||
            (!node->isDirectory && node->allocatedSize >= kLargeMediaBytes)) {
            candidates.push_back(node);
        }
    };
    // Nodes are always owned by a shared pointer, so the root can be kept too.
    visit(std::const_pointer_cast<DiskNode>(root.shared_from_this()));
    while (!stack.empty()) {
        DiskNodePtr node = stack.back();
        stack.pop_back();
        // Nothing inside a Trash is offered: its whole subtree is passed by.
        if (node->isDirectory && trash.contains(node->path)) {
            continue;
        }
        visit(node);
        // Children of a folder in a Trash never get this far, so a manifest in there does not
        // vouch for anything either.
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
            stack.push_back(*child);
        }
    }
    return detect(candidates, manifestParents, cargoManifestParents, venvRoots, extendedRules, trash, downloads);
}

// Leads from a title to a rule identifier. It covers the rules outside the extended set and large
// media; a lookup for an extended rule's title finds nothing, and the caller has to allow for
// that.
const QHash<QString, QString>& legacyRuleIDs()
{
    static const QHash<QString, QString> table{
        {"Downloads", "personal.downloads"},       {"Xcode DerivedData", "xcode.derivedData"},
        {"iOS Simulators", "xcode.coreSimulator"}, {"Gradle cache", "gradle.caches"},
        {"Maven repository", "maven.repository"},  {"npm cache", "npm.cacache"},
        {"npx cache", "npm.npx"},                  {"CocoaPods cache", "cocoapods.cache"},
        {"Xcode Archives", "xcode.archives"},      {"Ollama models", "ollama.models"},
        {"Docker disk image", "docker.raw"},       {"node_modules", "node.nodeModules"},
        {"Large media", "media.large"},
    };
    return table;
}

namespace {

// Lower ranks are reviewed first: what can be rebuilt, then what its own tool should remove, then
// what may be irreplaceable.
int reviewRank(CleanupConsequence consequence)
{
    switch (consequence) {
    case CleanupConsequence::rebuildableCache:
        return 0;
    case CleanupConsequence::toolManaged:
        return 1;
    case CleanupConsequence::uniqueArtifact:
        return 2;
    }
    // Reached only for a value that is none of the enumerators, which is then ranked with the most
    // delicate data.
    return 2;
}

// True for equal paths or when one contains the other. /a/b overlaps /a/b/c but not /a/bc, thanks
// to the slash. Both paths must be cleaned beforehand, as a trailing slash would give a double one
// in the prefix.
bool overlaps(const QString& a, const QString& b)
{
    return a == b || a.startsWith(b + QLatin1Char('/')) || b.startsWith(a + QLatin1Char('/'));
}

} // namespace

// Picks greedily: opportunities are taken in review order, and a later one that touches the paths
// of an earlier one is left out whole. The input stays as it is, and a limit of zero or less gives
// an empty list.
std::vector<QuickWin> reviewOpportunities(const std::vector<QuickWin>& opportunities, int limit)
{
    std::vector<QuickWin> result;
    if (limit <= 0) {
        return result;
    }
    // Sorting pointers avoids moving whole opportunities about; only the chosen ones are copied.
    std::vector<const QuickWin*> order;
    order.reserve(opportunities.size());
    for (const QuickWin& win : opportunities) {
        order.push_back(&win);
    }
    // Rank comes before size, so a 1 GiB cache precedes 50 GiB of unique data. Size, largest
    // first, decides within a rank, and the title settles ties so that the order does not depend
    // on the input.
    std::stable_sort(order.begin(), order.end(), [](const QuickWin* a, const QuickWin* b) {
        const int ra = reviewRank(a->consequence);
        const int rb = reviewRank(b->consequence);
        if (ra != rb) {
            return ra < rb;
        }
        if (a->size != b->size) {
            return a->size > b->size;
        }
        return a->title < b->title; // code-unit order, not the locale's
    });
    QStringList taken;
    for (const QuickWin* win : order) {
        if (win->size <= 0 || win->paths.isEmpty()) {
            continue;
        }
        // Counted before the clash test, so an opportunity dropped for overlap does not use up a
        // place.
        if (int(result.size()) >= limit) {
            break;
        }
        QStringList paths;
        for (const QString& path : win->paths) {
            paths << QDir::cleanPath(path);
        }
        // One shared path is enough. If codex-tui.log inside .codex/log was taken first as a
        // cache, the Codex sessions entry, which ranks later and includes that folder, is dropped
        // along with its sessions.
        const bool clash = std::any_of(paths.begin(), paths.end(), [&](const QString& path) {
            return std::any_of(taken.begin(), taken.end(), [&](const QString& other) { return overlaps(path, other); });
        });
        if (clash) {
            continue;
        }
        // The copy keeps its paths as they were; the cleaned ones serve only for later
        // comparisons.
        result.push_back(*win);
        taken << paths;
    }
    return result;
}

// Names the SQLite database to look into for a finding, or none when the rule has no database to
// inspect.
std::optional<QString> inspectableDatabase(const QString& ruleID, const QString& itemPath)
{
    if (ruleID == QLatin1String("ai.cursorStateDB")) {
        return itemPath; // the rule matches that one file only
    }
    if (ruleID != QLatin1String("ai.codexSQLiteLogs")) {
        return std::nullopt;
    }
    const QString name = itemPath.section('/', -1);
    // The name must be exactly one of the two databases or its log; any other file name under this
    // rule leads to none.
    for (const char* database : {"logs_1.sqlite", "logs_2.sqlite"}) {
        if (name == QLatin1String(database)) {
            return itemPath;
        }
        // The log's finding leads to its database: compaction checkpoints the log first.
        if (name == QLatin1String(database) + QLatin1String("-wal")) {
            // Cuts off the four characters of "-wal", so .codex/logs_1.sqlite-wal leads to
            // .codex/logs_1.sqlite.
            return itemPath.chopped(4);
        }
    }
    return std::nullopt;
}

// Packs this rule set for the index reader, which knows nothing of the rules themselves. Build it
// anew for each search if the download folder may have changed, since the folder is looked up
// once, here.
OpportunityReaders::QuickWinRules indexRules()
{
    OpportunityReaders::QuickWinRules rules;
    const QString downloads = downloadFolder();
    rules.candidateNames = QStringList(candidateNames().begin(), candidateNames().end());
    // The index is searched by name: a localized download folder's own name joins the list.
    const QString downloadsName = downloads.section('/', -1);
    // For /home/u/Descargas this adds "Descargas". Without it the query would return no row for
    // that folder, and the download rule could not match.
    if (!downloadsName.isEmpty() && !candidateNames().contains(downloadsName)) {
        rules.candidateNames << downloadsName;
    }
    rules.candidateFileNames = QStringList(candidateFileNames().begin(), candidateFileNames().end());
    // The closure holds its own copy of the folder, so the trial runs and the final run of one
    // search judge by the same path that supplied the name above.
    rules.detect = [downloads](const std::vector<DiskNodePtr>& candidates, const QSet<QString>& manifestParents,
                               const QSet<QString>& cargoManifestParents, const QSet<QString>& venvRoots,
                               bool extendedRules, const TrashLocations& trash) {
        return detect(candidates, manifestParents, cargoManifestParents, venvRoots, extendedRules, trash, downloads);
    };
    return rules;
}

} // namespace QuickWinDetector

} // namespace qv
