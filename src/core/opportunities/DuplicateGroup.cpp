#include "core/opportunities/DuplicateGroup.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include <QFile>
#include <QSet>

#include <sys/stat.h>

namespace qv {

QStringList DuplicateGroup::distinctCopies(const QStringList& files)
{
    QSet<QPair<quint64, quint64>> seen;
    QStringList out;
    for (const QString& file : files) {
        struct stat st {};
        if (::lstat(FileNameCodec::encode(file).constData(), &st) != 0) {
            continue;
        }
        if (!seen.contains({quint64(st.st_dev), quint64(st.st_ino)})) {
            seen.insert({quint64(st.st_dev), quint64(st.st_ino)});
            out << file;
        }
    }
    return out;
}

} // namespace qv
