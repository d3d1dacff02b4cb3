/*
 * Reads the XML form of a property list into nested QVariant values and throws PropertyListError
 * on input it does not accept. parse() brings the reader to the first element inside plist,
 * value() converts the element the reader stands on and calls itself for entries of containers,
 * and nextElement() steps between siblings. All share one QXmlStreamReader, whose position is the
 * state to keep right: value() is entered on a start element and returns with the reader on that
 * element's end.
 */
#include "core/platform/PropertyList.hpp"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>

namespace qv::PropertyList {

namespace {

// Bounds the recursion of value(), as deep nesting would otherwise use up the stack. The root has
// depth 0, so depth 64 still passes and 65 fails.
constexpr int maxDepth = 64;

[[noreturn]] void fail(const QString& why)
{
    throw PropertyListError(("Not a property list: " + why).toStdString());
}

QVariant value(QXmlStreamReader& xml, int depth);

// Reads the next start element inside the current one; false at its end.
bool nextElement(QXmlStreamReader& xml)
{
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            return true;
        }
        // A finished value has consumed its own end, so an end met here closes the enclosing
        // element.
        if (token == QXmlStreamReader::EndElement) {
            return false;
        }
        if (token == QXmlStreamReader::Characters && !xml.isWhitespace()) {
            fail(QStringLiteral("unexpected text"));
        }
    }
    // Reached when the text breaks off or turns malformed before the enclosing element closes.
    fail(xml.errorString());
}

QVariant value(QXmlStreamReader& xml, int depth)
{
    if (depth > maxDepth) {
        fail(QStringLiteral("nested too deeply"));
    }
    const QStringView name = xml.name();
    if (name == QLatin1String("dict")) {
        QVariantMap map;
        while (nextElement(xml)) {
            if (xml.name() != QLatin1String("key")) {
                fail(QStringLiteral("a dictionary entry without a key"));
            }
            const QString key = xml.readElementText();
            if (!nextElement(xml)) {
                fail(QStringLiteral("a key without a value"));
            }
            // A repeated key keeps its last value, and the map sorts by key, so the order in the
            // file is lost.
            map.insert(key, value(xml, depth + 1));
        }
        return map;
    }
    if (name == QLatin1String("array")) {
        QVariantList list;
        while (nextElement(xml)) {
            list << value(xml, depth + 1);
        }
        return list;
    }
    if (name == QLatin1String("string")) {
        return xml.readElementText();
    }
    if (name == QLatin1String("integer")) {
        bool ok = false;
        const qint64 v = xml.readElementText().trimmed().toLongLong(&ok);
        if (!ok) {
            fail(QStringLiteral("a bad integer"));
        }
        return v;
    }
    if (name == QLatin1String("real")) {
        bool ok = false;
        const double v = xml.readElementText().trimmed().toDouble(&ok);
        if (!ok) {
            fail(QStringLiteral("a bad real"));
        }
        return v;
    }
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        // Compared before skipCurrentElement(), since name is a view into the reader and may not
        // outlast its next step.
        const bool v = name == QLatin1String("true");
        xml.skipCurrentElement();
        return v;
    }
    if (name == QLatin1String("date")) {
        const QDateTime v = QDateTime::fromString(xml.readElementText().trimmed(), Qt::ISODate);
        if (!v.isValid()) {
            fail(QStringLiteral("a bad date"));
        }
        return v.toUTC();
    }
    if (name == QLatin1String("data")) {
        // Base64 is often broken over indented lines; simplified() makes each run of whitespace
        // one blank, which remove() takes out.
        return QByteArray::fromBase64(xml.readElementText().simplified().remove(' ').toLatin1());
    }
    fail("an unknown element " + name.toString());
}

} // namespace

QVariant parse(const QByteArray& bytes)
{
    if (bytes.startsWith("bplist")) {
        fail(QStringLiteral("binary property lists are not read"));
    }
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd() && !(xml.readNext() == QXmlStreamReader::StartElement)) {
    }
    if (xml.hasError() || xml.name() != QLatin1String("plist")) {
        fail(QStringLiteral("no plist element"));
    }
    if (!nextElement(xml)) {
        fail(QStringLiteral("an empty plist"));
    }
    QVariant root = value(xml, 0);
    // Reading on to the end brings out malformed XML behind the root value, such as a plist that
    // is not closed.
    while (!xml.atEnd()) {
        xml.readNext();
    }
    if (xml.hasError()) {
        fail(xml.errorString());
    }
    return root;
}

} // namespace qv::PropertyList
