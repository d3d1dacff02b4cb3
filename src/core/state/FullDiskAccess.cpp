/*
 * Tries to open the probe directories in turn and answers true at the first that opens.
 */
#include "core/state/FullDiskAccess.hpp"

#include <QFile>

#include <dirent.h>

namespace qv {

QStringList FullDiskAccess::defaultProbes()
{
    return {QStringLiteral("/root"), QStringLiteral("/etc/ssl/private")};
}

bool FullDiskAccess::isGranted(const QStringList& probes)
{
    for (const QString& probe : probes) {
        DIR* dir = ::opendir(QFile::encodeName(probe).constData());
        // A missing directory counts the same as a refused one; an empty list gives false.
        if (!dir) {
            continue;
        }
        ::closedir(dir);
        return true;
    }
    return false;
}

bool FullDiskAccess::isGranted() { return isGranted(defaultProbes()); }

} // namespace qv
