/*
 * Sorts files into categories by their extension and gives each category its stored name and
 * colour. A path is reduced to its extension, lowered in case and looked up in a table built on
 * first use; packages skip the lookup and count as apps. What the table does not know falls into
 * the category other.
 */
#include "core/scan/FileCategory.hpp"

#include <QHash>

namespace qv::FileCategories {

namespace {

// Built once, on the first call; C++ makes that initialisation safe when several threads arrive
// together.
const QHash<QString, FileCategory>& extensionTable()
{
    static const QHash<QString, FileCategory> table = [] {
        // Keys are lower case and without a dot, the form of() looks up. Where a row spans two
        // literals, the space at the end of the first keeps "class" and "so" apart. An extension
        // put in two rows would go to the later one.
        const struct {
            FileCategory category;
            const char* extensions;
        } rows[] = {
            {FileCategory::video, "mov mp4 m4v avi mkv webm flv wmv mpg mpeg 3gp prores"},
            {FileCategory::audio, "mp3 aac m4a wav aiff aif flac ogg opus caf alac"},
            {FileCategory::image, "jpg jpeg png gif heic heif webp tiff tif bmp raw cr2 nef arw dng psd svg ai sketch"},
            {FileCategory::document,
             "pdf doc docx pages txt rtf md key ppt pptx xls xlsx numbers csv epub json xml plist"},
            {FileCategory::developer,
             "swift c cpp h hpp m mm js ts tsx jsx py rb go rs java kt sh o a dylib framework node wasm pyc class "
             "so bin"},
            {FileCategory::archive, "zip tar gz bz2 xz 7z rar dmg pkg iso cpgz tgz"},
        };
        QHash<QString, FileCategory> map;
        for (const auto& row : rows) {
            for (const QString& ext : QString::fromLatin1(row.extensions).split(' ', Qt::SkipEmptyParts)) {
                map.insert(ext, row.category);
            }
        }
        return map;
    }();
    return table;
}

} // namespace

QString rawValue(FileCategory category)
{
    switch (category) {
    case FileCategory::video: return QStringLiteral("Video");
    case FileCategory::audio: return QStringLiteral("Audio");
    case FileCategory::image: return QStringLiteral("Image");
    case FileCategory::document: return QStringLiteral("Document");
    case FileCategory::developer: return QStringLiteral("Developer");
    case FileCategory::archive: return QStringLiteral("Archive");
    case FileCategory::app: return QStringLiteral("Apps");
    case FileCategory::other: return QStringLiteral("Other");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

// The reverse of rawValue, so the two cannot drift apart. The match is exact: "Apps" is found,
// "apps" gives nullopt.
std::optional<FileCategory> fromRawValue(const QString& raw)
{
    for (FileCategory category : all) {
        if (rawValue(category) == raw) {
            return category;
        }
    }
    return std::nullopt;
}

CategoryColor color(FileCategory category)
{
    switch (category) {
    case FileCategory::video: return {237, 173, 178};
    case FileCategory::audio: return {199, 178, 224};
    case FileCategory::image: return {140, 184, 219};
    case FileCategory::document: return {184, 209, 163};
    case FileCategory::developer: return {142, 200, 194};
    case FileCategory::archive: return {237, 199, 158};
    case FileCategory::app: return {154, 166, 216};
    case FileCategory::other: return {199, 194, 182};
    }
    return {};
}

// Looks at the last component only: "/a/b.tar.gz/" gives "gz", "/a.b/c" gives nothing, and
// ".profile" gives "profile".
QString pathExtension(const QString& path)
{
    QStringView last(path);
    // Stops at one character, so "/" is not chopped down to nothing.
    while (last.size() > 1 && last.endsWith(u'/')) {
        last.chop(1);
    }
    const qsizetype slash = last.lastIndexOf(u'/');
    if (slash >= 0) {
        last = last.mid(slash + 1);
    }
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot < 0) {
        return {};
    }
    return last.mid(dot + 1).toString();
}

// The package flag wins over any extension. Case does not matter: "X.APP" is an app even without
// the flag.
FileCategory of(const QString& path, bool isPackage)
{
    if (isPackage) {
        return FileCategory::app;
    }
    const QString ext = pathExtension(path).toLower();
    if (ext == QLatin1String("app")) {
        return FileCategory::app;
    }
    return extensionTable().value(ext, FileCategory::other);
}

FileCategory of(const DiskNode& node) { return of(node.path, node.isPackage); }

} // namespace qv::FileCategories
