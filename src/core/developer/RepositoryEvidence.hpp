#pragma once
// What lies right beside a JavaScript dependency folder: the project
// manifest, lockfiles and Git metadata. Existence tests only: no file is
// read, no tool runs, nothing changes. Blocking; any thread.
//
//   const QStringList lines = RepositoryEvidence::observe(win.paths);

#include <QString>
#include <QStringList>

namespace qv::RepositoryEvidence {

inline constexpr int kFolderLimit = 8;
inline const QString kLimitNotice = QStringLiteral("Showing evidence for the first 8 folders only.");

// "<parent path>\nManifest: present; lockfile: yarn.lock, bun.lockb; Git
// metadata: present" for one dependency folder; only its parent is examined.
QString observation(const QString& folder);

// The observations of the first eight folders in order, then the limit
// notice when there were more.
QStringList observe(const QStringList& folders);

} // namespace qv::RepositoryEvidence
