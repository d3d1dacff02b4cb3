/*
 * Remembers one starting folder per kind of file chooser. remember reduces a choice to a folder
 * and stores it as a file URL under the key of its kind; start reads it back, checks it again and
 * otherwise falls back to a default.
 */
#include "core/platform/ChooserFolders.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/RuntimePaths.hpp"
#include "core/foundation/UserDefaults.hpp"
#include "core/platform/XdgUserDirs.hpp"

#include <QDir>
#include <QFileInfo>

namespace qv::ChooserFolders {

namespace {

// These strings are the stored setting names, so changing one loses the folder remembered under
// it.
QString key(Kind kind)
{
    switch (kind) {
    case Kind::scan:
        return QStringLiteral("chooserFolder.scan.v1");
    case Kind::exportRecords:
        return QStringLiteral("chooserFolder.export.v1");
    case Kind::copySource:
        return QStringLiteral("chooserFolder.copySource.v1");
    case Kind::copyDestination:
        return QStringLiteral("chooserFolder.copyDestination.v1");
    case Kind::supportReport:
        return QStringLiteral("chooserFolder.supportReport.v1");
    }
    return {};
}

// A folder Qt's chooser can open: it exists, and its name is UTF-8.
bool usable(const QString& folder)
{
    return !folder.isEmpty() && QDir::isAbsolutePath(folder) && !FileNameCodec::hasEscapes(folder)
           && QFileInfo(folder).isDir();
}

// Documents is tried for record exports; other kinds, or an unusable Documents folder, get the
// home folder.
QString fallback(Kind kind)
{
    const QString home = QDir::homePath();
    if (kind == Kind::exportRecords) {
        const QString documents = XdgUserDirs::documents(home, RuntimePaths::xdgConfigHome(home));
        if (usable(documents)) {
            return documents;
        }
    }
    return home;
}

} // namespace

QString start(Kind kind)
{
    RuntimePaths::preferenceMigration();
    const QString stored = UserDefaults().value(key(kind)).toString();
    const std::optional<QString> folder = FileNameCodec::pathFromFileURL(stored);
    // The folder may have vanished since it was stored. The setting is kept, so it works again
    // once the folder is back.
    if (folder && usable(*folder)) {
        return *folder;
    }
    return fallback(kind);
}

void remember(Kind kind, const QString& chosen)
{
    if (chosen.isEmpty()) {
        return;
    }
    const QFileInfo info(chosen);
    // A real folder is kept itself; a file or a symbolic link gives its parent, so "/a/b.txt"
    // becomes "/a".
    const QString folder = QDir::cleanPath(info.isDir() && !info.isSymLink() ? info.absoluteFilePath() : info.absolutePath());
    if (!usable(folder)) {
        return;
    }
    RuntimePaths::preferenceMigration();
    UserDefaults defaults;
    defaults.setValue(key(kind), FileNameCodec::fileURL(folder));
    defaults.sync();
}

} // namespace qv::ChooserFolders
