// Every text a user can read is in this system's words: no string in the
// widget code or the core names a technology only macOS has.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The string literals of C++ source text, comments left out.
QStringList literals(const QString& source)
{
    QStringList out;
    QString current;
    enum { code, string, character, lineComment, blockComment } mode = code;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        const QChar next = i + 1 < source.size() ? source[i + 1] : QChar();
        switch (mode) {
        case code:
            if (c == '/' && next == '/') {
                mode = lineComment;
            } else if (c == '/' && next == '*') {
                mode = blockComment;
            } else if (c == '"') {
                mode = string;
                current.clear();
            } else if (c == '\'') {
                mode = character;
            }
            break;
        case string:
            if (c == '\\') {
                current += c;
                current += next;
                ++i;
            } else if (c == '"') {
                out << current;
                mode = code;
            } else {
                current += c;
            }
            break;
        case character:
            if (c == '\\') {
                ++i;
            } else if (c == '\'') {
                mode = code;
            }
            break;
        case lineComment:
            if (c == '\n') {
                mode = code;
            }
            break;
        case blockComment:
            if (c == '*' && next == '/') {
                mode = code;
                ++i;
            }
            break;
        }
    }
    return out;
}

} // namespace

TEST(UserTexts, LiteralsAreReadWithoutComments)
{
    EXPECT_EQ(literals("a(\"Finder\"); // \"Spotlight\"\n/* \"APFS\" */ b('\"', \"x\\\"y\");"),
              (QStringList{"Finder", "x\\\"y"}));
}

TEST(UserTexts, NoTextNamesAMacOSOnlyTechnology)
{
    const QRegularExpression macOSOnly(
        QStringLiteral("\\b(APFS|Time Machine|Finder|Spotlight|iCloud|System Settings|Mac|macOS|Put Back)\\b"));
    // Names that are data, not words for the user.
    const QSet<QString> allowed{
        ".Spotlight-V100",  // a folder the scan skips on volumes that came from a Mac
        "macOS",            // the support report's key, kept for the readers of old reports
        "iCloud Drive",     // the cloud provider a synced path belongs to
    };
    QStringList found;
    for (const char* area : {"src/ui", "src/core"}) {
        QDirIterator files(QStringLiteral(QV_SOURCE_TREE "/") + area, {"*.cpp", "*.hpp"}, QDir::Files,
                           QDirIterator::Subdirectories);
        int count = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            ++count;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            for (const QString& text : literals(QString::fromUtf8(file.readAll()))) {
                if (!allowed.contains(text) && !text.endsWith(QLatin1String(".hpp")) && macOSOnly.match(text).hasMatch()) {
                    found << QDir(QStringLiteral(QV_SOURCE_TREE)).relativeFilePath(path) + ": " + text;
                }
            }
        }
        EXPECT_GT(count, 20) << area << ": the source tree was not found";
    }
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}
