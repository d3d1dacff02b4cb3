/*
 * Classifies a path by two signals: the folder it lies in below a home directory, and the
 * downloading status a metadata source supplied. evaluate asks providerFor for a label, lets
 * usable metadata decide the state, and otherwise falls back on the folder alone. The caller
 * passes in both the metadata and the home, so the rules can be tried with made-up values.
 */
#include "core/evidence/CloudFileStatus.hpp"

#include "core/cleanup/CleanupPolicy.hpp"

#include <QDir>

namespace qv {

QString CloudFileStatus::rawValue(State state)
{
    switch (state) {
    case State::downloaded: return QStringLiteral("downloaded");
    case State::onlineOnly: return QStringLiteral("onlineOnly");
    case State::notCloud: return QStringLiteral("notCloud");
    case State::unknown: return QStringLiteral("unknown");
    }
    return {};
}

std::optional<CloudFileStatus::State> CloudFileStatus::stateFromRawValue(const QString& text)
{
    // Matching through rawValue keeps both directions in step. A new state must join this list
    // too, or its text will not be read back.
    for (State state : {State::downloaded, State::onlineOnly, State::notCloud, State::unknown}) {
        if (rawValue(state) == text) {
            return state;
        }
    }
    return std::nullopt;
}

std::optional<QString> CloudFileStatus::providerFor(const QString& path, const QString& home)
{
    const QString p = QDir::cleanPath(path);
    const QString homePath = QDir::cleanPath(home);
    if (CleanupPolicy::isWithin(p, homePath + QStringLiteral("/Library/Mobile Documents"))) {
        return QStringLiteral("iCloud Drive");
    }
    const QString storage = homePath + QStringLiteral("/Library/CloudStorage");
    // The extra 2 asks for a slash and at least one more character, so the storage folder itself
    // names no provider.
    if (CleanupPolicy::isWithin(p, storage) && p.size() >= storage.size() + 2) {
        const QStringList rest = p.mid(storage.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const QString folder = rest.isEmpty() ? QString() : rest.first();
        // The name is the part before the first hyphen: "Acme-Work/a.txt" gives "Acme". A folder
        // called "-" leaves no parts and gets the general label.
        const QStringList parts = folder.split(QLatin1Char('-'), Qt::SkipEmptyParts);
        const QString name = parts.isEmpty() ? QString() : parts.first();
        return name.isEmpty() ? QStringLiteral("File Provider") : name;
    }
    return std::nullopt;
}

CloudFileStatus CloudFileStatus::evaluate(const QString& path, const std::optional<Metadata>& metadata,
                                          const QString& home)
{
    const std::optional<QString> found = providerFor(path, home);
    if (metadata) {
        const QString label = found.value_or(QStringLiteral("Cloud provider"));
        const QString status = metadata->downloadingStatus.value_or(QString());
        // A recognised status decides by itself, even when isUbiquitousItem is absent or the path
        // lies outside the known folders.
        if (metadata->downloadingStatus && status == QLatin1String(kNotDownloaded)) {
            return {State::onlineOnly, label};
        }
        if (metadata->downloadingStatus && (status == QLatin1String(kCurrent) || status == QLatin1String(kDownloaded))) {
            return {State::downloaded, label};
        }
        // The item is marked as a cloud item, but its status is absent or not one of the three
        // texts.
        if (metadata->isUbiquitousItem.value_or(false)) {
            return {State::unknown, label};
        }
    }
    // The folder tells who syncs the item, not whether its content is stored locally.
    if (found) {
        return {State::unknown, found};
    }
    return {State::notCloud, std::nullopt};
}

std::optional<CloudFileStatus::Metadata> LocalMetadataSource::readMetadata(const QString&) const
{
    return std::nullopt;
}

} // namespace qv
