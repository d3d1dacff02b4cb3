/*
 * Picks the fixed review guide of a cleanup rule and turns it into a recipe. Two tables hold the
 * owner and the checks to make before review, one keyed by rule id and the other by title.
 * forRule() tries the id table first and then the title table, using the title that the detector's
 * legacy map gives for the id, if it has one, in place of the caller's. build() adds the remaining
 * texts, of which only the approach depends on the toolManaged flag. Both tables are filled on
 * first use and only read afterwards.
 */
#include "core/opportunities/DeveloperCleanupRecipe.hpp"

#include "core/opportunities/QuickWinDetector.hpp"

#include <QHash>

namespace qv {

namespace {

// The part of a recipe that differs from rule to rule. The tables fill the two fields by position,
// so their order here must not change.
struct Guide {
    // Besides being shown as the owner, this is placed by build() in the middle of a sentence,
    // directly before "'s own", so it has to read as a name there.
    QString owner;
    // Copied in this order to beforeReview, so a check that must come first, such as quitting an
    // app, belongs first in its row.
    QStringList steps;
};

// Guides of the newer rules, by rule id.
const QHash<QString, Guide>& byRuleID()
{
    // C++ runs this initialisation once, even when several threads arrive together. A misspelt key
    // raises no error: the lookup just misses it and falls through to the title table.
    static const QHash<QString, Guide> table{
        {"huggingface.hubCache",
         {"Hugging Face CLI",
          {"Run `hf cache ls` to see repositories, revisions and sizes.",
           "Keep gated, private or fine-tuned models you cannot download again.",
           "Remove with `hf cache rm` or `hf cache prune` so shared blobs stay consistent."}}},
        {"lmstudio.models",
         {"LM Studio",
          {"Open LM Studio's My Models view and identify models you no longer use.",
           "Keep imported or converted models you cannot download again."}}},
        {"homebrew.downloads",
         {"Homebrew",
          {"Run `brew cleanup --dry-run` to preview what Homebrew would remove.",
           "Installed packages live in the Cellar and are not part of this cache."}}},
        {"python.pipCache",
         {"pip", {"Stop running installs.", "Run `pip cache info`; `pip cache purge` clears the same cache."}}},
        {"python.venv",
         {"Python",
          {"Confirm which project uses each environment and that it is not active.",
           "Record dependencies (for example `pip freeze`) and check for files edited inside the environment.",
           "A requirements file or lockfile does not guarantee an identical rebuild."}}},
        {"python.condaEnvs",
         {"Conda",
          {"Run `conda env list` to see environments.",
           QString::fromUtf8("Export any environment you may need with `conda env export`, then use `conda env "
                             "remove --name …`.")}}},
        {"android.sdk",
         {"Android Studio",
          {QString::fromUtf8("Open Settings › Languages & Frameworks › Android SDK."),
           "Uninstall unused platforms, system images or build tools there; projects need the versions they "
           "target."}}},
        {"android.avd",
         {"Android Studio",
          {"Open Device Manager and identify devices you no longer use.",
           "Wipe data or delete a device there; its installed apps and snapshots are lost."}}},
        {"ai.cursorStateDB",
         {"Cursor",
          {"Quit Cursor completely before compacting state.vscdb.",
           "Use Quorvane's Safe SQLite Vacuum to reclaim freelist bloat with an automatic backup and integrity "
           "check.",
           "Never delete state.vscdb directly unless you intend to erase all Cursor chat history and checkpoints."}}},
        {"ai.cursorCaches",
         {"Cursor / VS Code",
          {"Quit Cursor or VS Code first.",
           "These Chromium/V8 caches regenerate automatically on next launch; settings and chat history are "
           "unaffected."}}},
        {"ai.claudeCode",
         {"Claude Code",
          {"Review which project session logs or file-history snapshots you no longer need.",
           "Your .claude.json credentials and settings are excluded from this rule."}}},
        {"ai.codex",
         {"Codex CLI",
          {"Review session transcripts and debug logs under .codex.",
           "Authentication and configuration files are excluded."}}},
        {"ai.gemini",
         {"Gemini / Antigravity",
          {"Check saved reports, images or scratch files in conversation artifact folders before staging."}}},
        {"rust.cargoRegistry",
         {"Cargo",
          {"Stop running cargo builds.",
           "Downloaded crates re-fetch from crates.io when needed; cargo credentials are excluded."}}},
        {"rust.targetDir",
         {"Cargo",
          {"Stop active Rust builds and rust-analyzer indexing.",
           "Confirm no custom binaries you want to keep are stored inside target/."}}},
        {"go.modCache", {"Go", {"Stop running go builds.", "Or run `go clean -cache -modcache` via Go's own CLI."}}},
        {"js.pnpmStore",
         {"pnpm",
          {"Use `pnpm store prune` (available as a Guided Action) so active hard-linked projects stay intact."}}},
        {"js.bunCache",
         {"Bun", {"Stop running bun installs.", "Cached packages re-download automatically on next install."}}},
        {"python.uvCache",
         {"uv", {"Use `uv cache prune` (available as a Guided Action) to remove unreferenced wheels safely."}}},
        {"browsers.playwright",
         {"Playwright",
          {"Stop automated browser tests.",
           "Run `npx playwright install` later if you need to re-download browser binaries."}}},
        {"jetbrains.caches",
         {"JetBrains",
          {"Quit all JetBrains IDEs first.",
           "Settings and plugins in Application Support are unaffected; IDEs will re-index on next launch."}}},
    };
    // Returned by reference because forRule() compares constFind() from one call with constEnd()
    // from another, which only works when both come from the same table.
    return table;
}

// Guides of the older rules, by their old title.
const QHash<QString, Guide>& byOldTitle()
{
    // Shared by the three Node rows below. It has to stand before the table, since function
    // statics are initialised as control reaches them and the table copies this one.
    static const Guide node{"Node.js package tools",
                            {"Stop installs, development servers and commands using these packages.",
                             "Keep manifests and lockfiles, and check for local edits or packages that cannot be "
                             "downloaded again."}};
    // These keys are titles, not ids. They must equal the titles in the detector's legacy map or,
    // for an id outside that map, the title the caller passes; rewording a key here alone makes
    // the lookup miss it.
    static const QHash<QString, Guide> table{
        {"Xcode DerivedData",
         {"Xcode",
          {"Stop builds and close Xcode.",
           "Confirm these are generated build files, not source files you placed here."}}},
        {"Xcode Archives",
         {"Xcode",
          {"Identify the app and release for each archive.",
           "Keep a verified backup of releases and debugging symbols you may need."}}},
        {"iOS Simulators", {"Xcode", {"Stop simulator sessions.", "Preserve any device test data you still need."}}},
        {"Gradle cache",
         {"Gradle",
          {"Stop builds and dependency downloads.",
           "Confirm you can download the dependencies again before removing an offline cache."}}},
        {"Maven repository",
         {"Maven",
          {"Stop builds.",
           "Back up locally installed or unpublished artifacts; a repository is not necessarily disposable."}}},
        {"npm cache", node},
        {"npx cache", node},
        {"node_modules", node},
        {"CocoaPods cache",
         {"CocoaPods",
          {"Stop pod installs and builds.",
           "Keep project manifests and lockfiles; check that required pod versions remain available."}}},
        {"Ollama models",
         {"Ollama",
          {"Identify models you no longer use.", "Back up custom models and confirm you can replace any downloads."}}},
        {"Docker disk image",
         {"Docker Desktop",
          {"Identify containers, images and volumes you still need.",
           "Back up databases and other persistent volume data before changing Docker storage."}}},
    };
    return table;
}

// Joins a guide with the common texts. For the Gradle row, true gives an approach starting "Use
// Gradle's own storage management tools."; false gives the advice to reveal, inspect and choose,
// which names no owner.
DeveloperCleanupRecipe build(const Guide& guide, bool toolManaged)
{
    DeveloperCleanupRecipe recipe;
    recipe.owner = guide.owner;
    recipe.beforeReview = guide.steps;
    // The flag is taken as the caller gives it, because the tables do not record which rules are
    // tool managed. One row can yield either text, while its steps stay the same.
    recipe.approach = toolManaged ? QStringLiteral("Use ") + guide.owner +
                                        QStringLiteral("'s own storage management tools. Quorvane will not stage "
                                                       "this managed storage for removal.")
                                  : QStringLiteral("Reveal the candidate, inspect its contents, then add only the "
                                                   "items you choose to the Review Queue. Nothing is removed by "
                                                   "opening this guide.");
    // Set whatever the flag is, so the wording has to suit both a tool's own clean-up and files
    // moved to Trash.
    recipe.afterReview = QStringLiteral("Reopen the affected project or app and verify it still works. Rescan to "
                                        "measure the change. Files moved to Trash still occupy disk space; shared "
                                        "file-system blocks and snapshots can also affect recovery.");
    return recipe;
}

} // namespace

// For example, "rust.targetDir" hits the id table and its title plays no part. An id in neither
// the id table nor the legacy map, passed with the title "npx cache", gets the Node guide; with
// "NPX cache" it gets none.
std::optional<DeveloperCleanupRecipe> DeveloperCleanupRecipe::forRule(const QString& ruleID, const QString& title,
                                                                       bool toolManaged)
{
    QString oldTitle = title;
    const auto& legacy = QuickWinDetector::legacyRuleIDs();
    // The map runs from title to id, so finding the title of an id means walking the entries and
    // comparing values. The first match ends the walk; without one the caller's title stays.
    for (auto entry = legacy.begin(); entry != legacy.end(); ++entry) {
        if (entry.value() == ruleID) {
            // Replaces the caller's title, so an older rule still reaches its row when it is now
            // displayed under other words.
            oldTitle = entry.key();
            break;
        }
    }
    // The id table has priority: a rule with a row here gets it even when its title also matches a
    // row of the other table.
    if (const auto found = byRuleID().constFind(ruleID); found != byRuleID().constEnd()) {
        return build(*found, toolManaged);
    }
    if (const auto found = byOldTitle().constFind(oldTitle); found != byOldTitle().constEnd()) {
        return build(*found, toolManaged);
    }
    // Neither the id nor the title has a row, so callers must be ready to show no guide.
    return std::nullopt;
}

} // namespace qv
