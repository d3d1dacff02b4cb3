/*
 * Builds a short text about the files beside each given folder, using one existence test per name;
 * observe() applies observation() to a limited number of folders.
 */
#include "core/developer/RepositoryEvidence.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include <QFile>

#include <sys/stat.h>

namespace qv::RepositoryEvidence {

namespace {

// Since stat follows symbolic links, a dangling link counts as absent, and so does a path that
// cannot be reached for lack of permission.
bool exists(const QString& path)
{
    struct stat st {};
    return ::stat(FileNameCodec::encode(path).constData(), &st) == 0;
}

} // namespace

QString observation(const QString& folder)
{
    // Drops the last segment: "/w/web/node_modules" gives "/w/web". For a folder directly under
    // the root the base is "/", and `inside` then adds no second slash.
    const QString parent = folder.section(QLatin1Char('/'), 0, -2, QString::SectionIncludeLeadingSep);
    const QString base = parent.isEmpty() ? QStringLiteral("/") : parent;
    const auto inside = [&](const char* name) {
        return (base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/')) + QLatin1String(name);
    };
    QStringList lockfiles;
    for (const char* name : {"package-lock.json", "yarn.lock", "pnpm-lock.yaml", "bun.lock", "bun.lockb"}) {
        if (exists(inside(name))) {
            lockfiles << QLatin1String(name);
        }
    }
    // The folder on a line of its own: a line break in its name draws as a mark.
    return FileNameCodec::displayable(base) + QLatin1Char('\n') + QStringLiteral("Manifest: ") +
           (exists(inside("package.json")) ? QStringLiteral("present") : QStringLiteral("missing or unreadable")) +
           QStringLiteral("; lockfile: ") +
           (lockfiles.isEmpty() ? QStringLiteral("not found") : lockfiles.join(QStringLiteral(", "))) +
           QStringLiteral("; Git metadata: ") + (exists(inside(".git")) ? QStringLiteral("present")
                                                                        : QStringLiteral("not found"));
}

QStringList observe(const QStringList& folders)
{
    QStringList lines;
    for (const QString& folder : folders.mid(0, kFolderLimit)) {
        lines << observation(folder);
    }
    // Nine folders give eight observations and the notice; exactly eight give no notice.
    if (folders.size() > kFolderLimit) {
        lines << kLimitNotice;
    }
    return lines;
}

} // namespace qv::RepositoryEvidence
