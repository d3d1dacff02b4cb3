#include "core/foundation/ResolvingSymlinks.hpp"

#include "core/foundation/FileNameCodec.hpp"

#include <QDir>

#include <climits>
#include <cstdlib>

namespace qv {

QString resolvingSymlinks(const QString& path)
{
    // The kernel's own resolution first: ".." after a link means the link
    // target's parent, which a lexical cleanup would get wrong.
    QString existing = path;
    QString rest;
    // Walk up until realpath succeeds; keep the missing tail as written.
    while (!existing.isEmpty()) {
        char buffer[PATH_MAX];
        if (::realpath(FileNameCodec::encode(existing).constData(), buffer)) {
            const QString real = FileNameCodec::decode(buffer);
            return rest.isEmpty() ? real : QDir::cleanPath(real + "/" + rest);
        }
        if (existing == "/") {
            break;
        }
        const int slash = existing.lastIndexOf('/');
        if (slash < 0) {
            break;
        }
        const QString tail = existing.mid(slash + 1);
        rest = rest.isEmpty() ? tail : tail + "/" + rest;
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

} // namespace qv
