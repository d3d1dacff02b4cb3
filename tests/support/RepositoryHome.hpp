#pragma once
// A home where one repository lives three times, as it does on people's
// disks: the project, a second clone of it and a copy made with `cp -r`
// (so their stores hold the same packs, objects and index byte for byte),
// each with a submodule (its ".git" a file, its store in the project's
// ".git/modules"), a linked worktree whose ".git" is a file, a bare clone
// of another repository beside its `cp -r` backup, a plain folder named
// ".Git" holding a document, and a Trash in use. Each copy of a work file
// or a store file is 64 KiB or more, so the duplicate search reads them all.
//
// The work files make four duplicate groups: assets/logo.png (three
// copies), src/app.js (four, the worktree's too), vendor/ui-kit/button.js
// (three) and handbuch.pdf (two, one in ".Git"). Nothing in a store may
// form one.

#include "support/TestSupport.hpp"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

namespace qvtest {

// Below the home folder.
inline const QStringList& repositoryProjects()
{
    static const QStringList projects = {"Projekte/webapp", "Projekte/webapp-klon", "Projekte/webapp-kopie"};
    return projects;
}
inline QString repositoryWorktree() { return QStringLiteral("Projekte/webapp-feature"); }
// The bare clone and its backup, below the home folder.
inline const QStringList& bareRepositories()
{
    static const QStringList bare = {"Archiv/kestrel.git", "Archiv/kestrel-backup.git"};
    return bare;
}
// The submodule's folder below each project.
inline QString repositorySubmodule() { return QStringLiteral("vendor/ui-kit"); }

// A bare repository as `git clone --bare` leaves it.
inline bool makeBareRepository(const QString& folder)
{
    const QByteArray commit = "9d2c41f0b7e35a8c6f1d0e4b2a7c9385e1f6d402";
    return writeFile(folder + "/HEAD", "ref: refs/heads/main\n")
        && writeFile(folder + "/config", "[core]\n\trepositoryformatversion = 0\n\tbare = true\n")
        && writeFile(folder + "/description", "Unnamed repository; edit this file 'description' to name the repository.\n")
        && writeFile(folder + "/packed-refs", "# pack-refs with: peeled fully-peeled sorted \n" + commit + " refs/heads/main\n")
        && writeFile(folder + "/hooks/pre-push.sample", "#!/bin/sh\nexit 0\n")
        && writeFile(folder + "/info/exclude", "# git ls-files --others --exclude-from=.git/info/exclude\n")
        && writeFile(folder + "/objects/info/packs", "P pack-kestrel.pack\n")
        && writeFile(folder + "/objects/pack/pack-kestrel.pack", QByteArray(400'000, 'K'))
        && writeFile(folder + "/objects/pack/pack-kestrel.idx", QByteArray(75'000, 'J'))
        && QDir().mkpath(folder + "/refs/heads") && QDir().mkpath(folder + "/refs/tags");
}

inline bool makeRepositoryHome(const QString& home)
{
    bool ok = writeFile(home + "/.local/share/Trash/files/alte-notizen.txt", "weg\n")
        && writeFile(home + "/.local/share/Trash/info/alte-notizen.txt.trashinfo",
                     "[Trash Info]\nPath=" + home.toUtf8() + "/alte-notizen.txt\nDeletionDate=2026-11-02T09:14:00\n")
        && writeFile(home + "/Dokumente/notizen.txt", "Einkauf: Milch, Brot\n");
    for (const QString& project : repositoryProjects()) {
        const QString root = home + "/" + project;
        ok = ok && writeFile(root + "/.git/HEAD", "ref: refs/heads/main\n")
            && writeFile(root + "/.git/config", "[core]\n\trepositoryformatversion = 0\n")
            && writeFile(root + "/.git/objects/pack/pack-0001.pack", QByteArray(300'000, 'P'))
            && writeFile(root + "/.git/objects/pack/pack-0001.idx", QByteArray(70'000, 'X'))
            && writeFile(root + "/.git/objects/3f/a1c0de", QByteArray(80'000, 'O'))
            && writeFile(root + "/.git/index", QByteArray(90'000, 'I'))
            && writeFile(root + "/src/app.js", QByteArray(100'000, 'a'))
            && writeFile(root + "/assets/logo.png", QByteArray(200'000, 'L'))
            && writeFile(root + "/package.json", "{\"name\": \"webapp\"}\n");
        const QString module = root + "/.git/modules/" + repositorySubmodule();
        ok = ok && writeFile(module + "/HEAD", "5f0e2b9c7a1d3e8f4b6c2a9d0e7f1b3c5a8d2e6f\n")
            && writeFile(module + "/config", "[core]\n\tbare = false\n\tworktree = ../../../../vendor/ui-kit\n")
            && writeFile(module + "/objects/pack/pack-ui.pack", QByteArray(150'000, 'U'))
            && writeFile(module + "/refs/heads/main", "5f0e2b9c7a1d3e8f4b6c2a9d0e7f1b3c5a8d2e6f\n")
            && writeFile(root + "/" + repositorySubmodule() + "/.git", "gitdir: ../../.git/modules/vendor/ui-kit\n")
            && writeFile(root + "/" + repositorySubmodule() + "/button.js", QByteArray(120'000, 'b'));
    }
    for (const QString& bare : bareRepositories()) {
        ok = ok && makeBareRepository(home + "/" + bare);
    }
    ok = ok && writeFile(home + "/Dokumente/handbuch.pdf", QByteArray(110'000, 'H'))
        && writeFile(home + "/Dokumente/.Git/handbuch.pdf", QByteArray(110'000, 'H'));
    const QString worktree = home + "/" + repositoryWorktree();
    ok = ok && writeFile(home + "/Projekte/webapp/.git/worktrees/feature/HEAD", "ref: refs/heads/feature\n")
        && writeFile(home + "/Projekte/webapp/.git/worktrees/feature/gitdir", (worktree + "/.git\n").toUtf8())
        && writeFile(worktree + "/.git", "gitdir: " + home.toUtf8() + "/Projekte/webapp/.git/worktrees/feature\n")
        && writeFile(worktree + "/src/app.js", QByteArray(100'000, 'a'));
    return ok;
}

// The refusal of anything in project's store (or in the bare repository
// project), as the user reads it.
inline QString repositoryRefusal(const QString& home, const QString& project, bool bare = false)
{
    return QString::fromUtf8("Repository data of \u201c") + project.section('/', -1) + QString::fromUtf8("\u201d (") +
           home + "/" + project + ") may contain local commits or edits. Review the whole " +
           (bare ? "repository" : "project folder") + " instead.";
}

} // namespace qvtest
