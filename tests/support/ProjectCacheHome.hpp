#pragma once
// A home holding two JavaScript projects under Git, as the homes of people
// who build for the web do, and a Trash in use: "webapp", whose node_modules
// Git neither tracks nor ignores (the project has no .gitignore), and
// "site", whose .gitignore names node_modules. Real repositories: the
// project-cache check asks git itself. Made in the test's own home.

#include "core/cleanup/CleanupSession.hpp"

#include "support/FixtureTools.hpp"

#include <QDateTime>
#include <QDir>
#include <QString>
#include <QStringList>

namespace qvtest {

struct ProjectCacheHome {
    QString home;    // the home folder, its real path
    QString refused; // Projects/webapp/node_modules: Git does not confirm it is ignored
    QString ignored; // Projects/site/node_modules: Git ignores it
    QString webapp;  // the checkouts holding them
    QString site;
};

inline ProjectCacheHome makeProjectCacheHome()
{
    ProjectCacheHome made;
    made.home = QDir(QDir::homePath()).canonicalPath();
    made.webapp = made.home + "/Projects/webapp";
    made.site = made.home + "/Projects/site";
    made.refused = made.webapp + "/node_modules";
    made.ignored = made.site + "/node_modules";
    bool ok = writeFile(made.home + "/.local/share/Trash/files/old-notes.txt", "gone\n") &&
              writeFile(made.home + "/.local/share/Trash/info/old-notes.txt.trashinfo",
                        "[Trash Info]\nPath=" + made.home.toUtf8() + "/old-notes.txt\nDeletionDate=2026-03-02T09:14:00\n");
    for (const QString& root : {made.webapp, made.site}) {
        ok = ok && writeFile(root + "/package.json", "{\"name\": \"" + root.section('/', -1).toUtf8() + "\"}\n") &&
             writeFile(root + "/src/index.js", "console.log('hi');\n");
        if (root == made.site) {
            ok = ok && writeFile(root + "/.gitignore", "node_modules/\n");
        }
        ok = ok && git(root, {"init", "-q", "-b", "main"}) && git(root, {"add", "."}) &&
             git(root, {"commit", "-q", "-m", "first"}) &&
             writeFile(root + "/node_modules/left-pad/index.js", QByteArray(9000, 'j')) &&
             writeFile(root + "/node_modules/left-pad/package.json", "{}\n");
    }
    if (!ok) {
        made.home.clear();
    }
    return made;
}

// A finished cleanup in which none of paths moved, each staged as a finding
// (kind quickWin, as Developer Storage stages a project's cache).
inline qv::CleanupSession failedCleanupOf(const QStringList& paths)
{
    qv::CleanupSession run;
    run.id = QUuid::createUuid();
    run.started = QDateTime::currentDateTimeUtc();
    run.finished = run.started;
    run.state = qv::CleanupSession::State::completed;
    for (const QString& path : paths) {
        qv::CleanupSession::ReviewedItem item;
        item.id = QUuid::createUuid();
        item.name = path.section('/', -1);
        item.path = path;
        item.allocatedSize = 12288;
        item.kind = QStringLiteral("quickWin");
        run.items.push_back(item);
        run.results.push_back({item.id, qv::CleanupSession::Outcome::failed, QStringLiteral("Moved elsewhere.")});
    }
    return run;
}

} // namespace qvtest
