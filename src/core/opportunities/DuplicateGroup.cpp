#include "core/opportunities/DuplicateGroup.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include <QHash>
#include <QPair>
#include <QSet>

#include <sys/stat.h>

namespace qv {

int DuplicateGroup::filesFreed(const QStringList& leaving)
{
    struct File {
        qint64 names = 0; // of `leaving`
        qint64 links = 0; // on the disk
    };
    QHash<QPair<quint64, quint64>, File> files;
    QSet<QString> seen;
    for (const QString& name : leaving) {
        if (seen.contains(name)) {
            continue;
        }
        seen.insert(name);
        struct stat st {};
        if (::lstat(FileNameCodec::encode(name).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        File& file = files[{quint64(st.st_dev), quint64(st.st_ino)}];
        file.names += 1;
        file.links = qint64(st.st_nlink);
    }
    int freed = 0;
    for (const File& file : files) {
        freed += file.names >= file.links ? 1 : 0;
    }
    return freed;
}

qint64 DuplicateGroup::bytesFreed(const QString& keeper) const
{
    QStringList leaving = files;
    leaving.removeAll(keeper);
    return qint64(filesFreed(leaving)) * size;
}

bool DuplicateGroup::hasSharedNames() const
{
    for (const QString& name : files) {
        struct stat st {};
        if (::lstat(FileNameCodec::encode(name).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1) {
            return true;
        }
    }
    return false;
}

} // namespace qv
