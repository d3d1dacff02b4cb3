/*
 * Loads the installed applications and the leftovers of ones that are gone, and stages chosen
 * items for cleanup; nothing here deletes a file. Both loads run through runDetached on copied
 * inputs, and their callbacks write the results into applications_. A finished application load
 * starts the orphan search, because that search takes the installed list as its input. When paths
 * disappear, forgetGoneApplications trims both lists in memory instead of loading them again.
 */
#include "core/state/AppState.hpp"

#include "core/state/AppStateWork.hpp"

#include "core/managed/GuidedActionService.hpp"

#include <QPointer>

namespace qv {

// ---------------------------------------------------------------------------
// Applications and their leftovers

void AppState::runGuidedAction(const GuidedActionSpec& spec, bool execute, QObject* context,
                               std::function<void(GuidedActionRun)> done)
{
    // Only quitting stops the tool (SIGTERM to its process group, SIGKILL 3 s
    // later): a quit must not wait out an action's time-out of up to minutes.
    runDetached<GuidedActionRun>(
        [spec, execute](std::stop_token stop) { return GuidedActionService::run(spec, execute, stop); },
        guidedActionsStop_.get_token(),
        [receiver = QPointer<QObject>(context), done = std::move(done)](std::optional<GuidedActionRun> run,
                                                                          std::exception_ptr) {
            // The QPointer turns null once the context object is destroyed, so a late result is
            // dropped rather than handed to a dead receiver. A null context therefore means done
            // is not called at all.
            if (receiver && run) {
                done(std::move(*run));
            }
        });
}

void AppState::uninstall(const InstalledApp& app)
{
    // A packaged app is removed by its package manager, never moved; and an
    // app that stays installed keeps its data: its data goes with its
    // removal, or is offered with the leftovers once the app is gone.
    if (!app.userOwnsBundle(appstate::homePath())) {
        // Nothing to review: the staging alert says why, once.
        QString reason = app.bundleNotStagedReason();
        if (!app.leftovers.empty()) {
            reason += QStringLiteral(" Its data in your home folder stays while it is installed.");
        }
        cleanup_->setLastError(reason);
        return;
    }
    const QString reason = app.source == InstalledApp::Source::appImage ? QStringLiteral("AppImage")
                                                                        : QStringLiteral("Application bundle");
    cleanup_->stage(CleanupItem::make(app.path, app.name, app.bundleSize, CleanupItem::Kind::application, reason));
    for (const InstalledApp::Leftover& leftover : app.leftovers) {
        // The category text is the sole mark of a leftover tied to the app by name alone. Those
        // are not staged with the bundle, so rewording the category where it is set would change
        // what gets staged here.
        if (leftover.category.contains(QLatin1String("name match"))) {
            continue;
        }
        cleanup_->stage(CleanupItem::make(leftover.path, leftover.path.section('/', -1), leftover.size,
                                          CleanupItem::Kind::leftover, leftover.category));
    }
    cleanup_->openReview();
}

void AppState::loadApps()
{
    if (applications_->isLoadingApps()) {
        return; // one inventory at a time: a second would race the first's result
    }
    applications_->setIsLoadingApps(true);
    // Only the path is kept: the list is about to be replaced, and the selection must be a copy of
    // the fresh entry, with its new size and leftovers.
    const std::optional<QString> remembered = applications_->selectedApp() ? std::optional(applications_->selectedApp()->path) : std::nullopt;
    AppInventoryLoader loader = services_.appInventory;
    const QString home = appstate::homePath();
    runDetached<std::vector<InstalledApp>>(
        [loader, home](std::stop_token) { return loader ? loader(home) : std::vector<InstalledApp>{}; },
        std::stop_token(),
        [this, remembered](std::optional<std::vector<InstalledApp>> found, std::exception_ptr) {
            // A failed inventory ends as an empty list, which also clears the selection below.
            applications_->setApps(found ? std::move(*found) : std::vector<InstalledApp>{});
            std::optional<InstalledApp> chosen;
            if (remembered) {
                for (const InstalledApp& app : applications_->apps()) {
                    if (app.path == *remembered) {
                        chosen = app;
                        break;
                    }
                }
            }
            if (!chosen && !applications_->apps().empty()) {
                chosen = applications_->apps().front();
            }
            applications_->setSelectedApp(chosen);
            applications_->setIsLoadingApps(false);
            // Must follow setApps, since findOrphans copies the installed list from applications_
            // when it starts.
            findOrphans();
        });
}

void AppState::findOrphans()
{
    // A request made during a running search is dropped, not queued. The running search goes on
    // with the installed list it copied at its start.
    if (applications_->isFindingOrphans()) {
        return;
    }
    applications_->setIsFindingOrphans(true);
    OrphanSearch search = services_.orphanSearch;
    const std::vector<InstalledApp> installed = applications_->apps();
    const QString home = appstate::homePath();
    runDetached<std::vector<OrphanGroup>>(
        [search, installed, home](std::stop_token) {
            return search ? search(installed, home, kOrphanMinimumBytes, kOrphanMinimumAgeDays)
                          : std::vector<OrphanGroup>{};
        },
        std::stop_token(),
        [this](std::optional<std::vector<OrphanGroup>> groups, std::exception_ptr) {
            applications_->setOrphans(groups ? std::move(*groups) : std::vector<OrphanGroup>{});
            applications_->setIsFindingOrphans(false);
        });
}

void AppState::stageOrphans(const OrphanGroup& group)
{
    // Unlike uninstall, this stages the items without opening the review.
    for (const OrphanLeftover& item : group.items) {
        cleanup_->stage(CleanupItem::make(item.path, item.path.section('/', -1), item.size, CleanupItem::Kind::leftover,
                                          QStringLiteral("Leftover from ") + group.title +
                                              QStringLiteral(" (not installed)")));
    }
}

void AppState::forgetGoneApplications(const GonePaths& gone)
{
    // The lists are rebuilt aside and set only if something was really removed, so an unrelated
    // deletion leaves the models untouched.
    bool appsChanged = false;
    std::vector<InstalledApp> apps;
    for (const InstalledApp& app : applications_->apps()) {
        if (gone.covers(app.path)) {
            appsChanged = true;
            continue;
        }
        InstalledApp kept = app;
        // An app that is still there can lose single leftovers: with three leftovers and one
        // covered by gone, it stays in the list with two.
        std::erase_if(kept.leftovers, [&](const InstalledApp::Leftover& leftover) { return gone.covers(leftover.path); });
        appsChanged = appsChanged || kept.leftovers.size() != app.leftovers.size();
        apps.push_back(std::move(kept));
    }
    if (appsChanged) {
        // The selection is a copy of its own, so it is taken again from the trimmed list;
        // otherwise it would still show leftovers that are gone. If the selected app itself went,
        // the first remaining one takes its place.
        const std::optional<InstalledApp> selected = applications_->selectedApp();
        std::optional<InstalledApp> chosen;
        for (const InstalledApp& app : apps) {
            if (selected && app.path == selected->path) {
                chosen = app;
            }
        }
        if (!chosen && !apps.empty()) {
            chosen = apps.front();
        }
        // chosen is already a copy, so moving apps away here does not affect it.
        applications_->setApps(std::move(apps));
        applications_->setSelectedApp(chosen);
    }

    bool orphansChanged = false;
    std::vector<OrphanGroup> orphans;
    for (OrphanGroup group : applications_->orphans()) {
        const size_t before = group.items.size();
        std::erase_if(group.items, [&](const OrphanLeftover& item) { return gone.covers(item.path); });
        orphansChanged = orphansChanged || group.items.size() != before;
        // A group whose last item is gone disappears with it, so no empty heading is left.
        if (!group.items.empty()) {
            orphans.push_back(std::move(group));
        }
    }
    if (orphansChanged) {
        applications_->setOrphans(std::move(orphans));
    }
}

void AppState::selectApp(std::optional<InstalledApp> app)
{
    applications_->setSelectedApp(std::move(app));
}

} // namespace qv
