#pragma once
// A home where one repository lives three times, as it does on people's
// disks: the project, a second clone of it and a copy made with `cp -r`
// (so their stores hold the same packs, objects and index byte for byte), a
// linked worktree whose ".git" is a file, and a Trash in use. Each copy of
// a work file or a store file is 64 KiB or more, so the duplicate search
// reads them all.
//
// The work files make two duplicate groups: assets/logo.png (three copies)
// and src/app.js (four, the worktree's too). Nothing in a store may form one.

#include "support/TestSupport.hpp"

#include <QByteArray>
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
    }
    const QString worktree = home + "/" + repositoryWorktree();
    ok = ok && writeFile(home + "/Projekte/webapp/.git/worktrees/feature/HEAD", "ref: refs/heads/feature\n")
        && writeFile(home + "/Projekte/webapp/.git/worktrees/feature/gitdir", (worktree + "/.git\n").toUtf8())
        && writeFile(worktree + "/.git", "gitdir: " + home.toUtf8() + "/Projekte/webapp/.git/worktrees/feature\n")
        && writeFile(worktree + "/src/app.js", QByteArray(100'000, 'a'));
    return ok;
}

// The refusal of anything in project's store, as the user reads it.
inline QString repositoryRefusal(const QString& home, const QString& project)
{
    return QString::fromUtf8("Repository data of \u201c") + project.section('/', -1) + QString::fromUtf8("\u201d (") +
           home + "/" + project + ") may contain local commits or edits. Review the whole project folder instead.";
}

} // namespace qvtest
