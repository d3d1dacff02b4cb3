/*
 * Works out the facts an uninstall needs from one application's record: the bytes it takes up,
 * whether its own files belong to the user, and the sentence shown when they are not staged.
 */
#include "core/foundation/FileNameCodec.hpp"
#include "core/apps/InstalledApp.hpp"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace qv {

qint64 InstalledApp::totalSize() const
{
    qint64 total = bundleSize;
    for (const Leftover& leftover : leftovers) {
        total += leftover.size;
    }
    return total;
}

bool InstalledApp::userOwnsBundle(const QString& home) const
{
    if (owner) {
        return false;
    }
    // The added slash keeps "/home/u2/x" from passing as a path inside "/home/u".
    if (source == Source::desktopEntry && !path.startsWith(home + '/')) {
        return false;
    }
    struct stat st {};
    // A symbolic link is judged by its own owner, not its target's, and a path that cannot be read
    // counts as not owned.
    return ::lstat(FileNameCodec::encode(path).constData(), &st) == 0 && st.st_uid == ::geteuid();
}

QString InstalledApp::bundleNotStagedReason() const
{
    QString why;
    if (!owner) {
        why = QStringLiteral("its files belong to the system or another account, so they are not moved to the Trash.");
    } else if (owner->runsAsGuidedAction()) {
        why = QStringLiteral("managed by ") + owner->managerName() +
              QStringLiteral(", so it is removed with the ") + owner->managerName() +
              QStringLiteral(" button in its details, not moved to the Trash.");
    } else {
        why = QStringLiteral("installed from a Debian package, so it is removed with “") +
              owner->uninstallCommandLine() + QStringLiteral("” (as root), not moved to the Trash.");
    }
    return FileNameCodec::displayable(name) + QStringLiteral(": ") + why;
}

// Covers the same four fields as equality, so equal leftovers hash alike.
size_t qHash(const InstalledApp::Leftover& leftover, size_t seed)
{
    return qHashMulti(seed, leftover.id, leftover.path, leftover.size, leftover.category);
}

} // namespace qv
