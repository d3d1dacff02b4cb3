#include "core/opportunities/RecommendationVisibility.hpp"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace qv {

std::optional<RecommendationItemIdentity> RecommendationItemIdentity::read(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    RecommendationItemIdentity identity;
    identity.device = qint32(st.st_dev);
    identity.inode = quint64(st.st_ino);
    return identity;
}

RecommendationVisibilityStore::RecommendationVisibilityStore(const QString& directory, Clock clock, Writer write,
                                                             QObject* parent)
    : QObject(parent), fileURL_(QDir(directory).filePath(kFileName)), clock_(std::move(clock)),
      write_(std::move(write))
{
    if (!clock_) {
        clock_ = [] { return QDateTime::currentDateTimeUtc(); };
    }
}

RecommendationVisibilityStore::~RecommendationVisibilityStore() = default;

QList<RecommendationPreference> RecommendationVisibilityStore::activePreferences() const
{
    const QDateTime now = clock_();
    QList<RecommendationPreference> active;
    for (const RecommendationPreference& preference : preferences_) {
        if (!preference.until || *preference.until > now) {
            active.append(preference);
        }
    }
    return active;
}

void RecommendationVisibilityStore::setPreferences(QList<RecommendationPreference> preferences)
{
    emit changed();
    preferences_ = std::move(preferences);
    emit preferencesChanged();
}

} // namespace qv
