#pragma once
// Reading XML property lists, as system tools print them with "-plist".
//
//   QVariant root = PropertyList::parse(bytes);   // throws PropertyListError
//
// dict → QVariantMap, array → QVariantList, string → QString, integer →
// qint64, real → double, true/false → bool, date → QDateTime (UTC),
// data → QByteArray. Nesting deeper than 64 levels, a malformed document or a
// binary property list is refused. Stateless; any thread.

#include <QByteArray>
#include <QVariant>

#include <stdexcept>

namespace qv {

class PropertyListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace PropertyList {
QVariant parse(const QByteArray& bytes);
} // namespace PropertyList

} // namespace qv
