/*
 * Builds the product's web links from one base address, chosen at build time and checked by
 * configured(). support() and updates() extend site() through appending(), and each result is kept
 * in a function static, which C++ initialises once even when threads race.
 */
#include "core/state/AppLinks.hpp"

namespace qv::AppLinks {

QUrl configured(const QString& value, const QString& fallback)
{
    // The scheme is compared as written: parsing would lower-case it.
    const QUrl url(value, QUrl::StrictMode);
    if (value.startsWith(QLatin1String("https:")) && url.isValid() && url.scheme() == QLatin1String("https") &&
        !url.host().isEmpty()) {
        return url;
    }
    return QUrl(fallback);
}

QUrl appending(const QUrl& base, const QString& component)
{
    QUrl url = base;
    QString path = url.path();
    // Base paths /app and /app// both give /app/releases, and an empty path gives /releases.
    while (path.endsWith('/')) {
        path.chop(1);
    }
    url.setPath(path + "/" + component);
    return url;
}

QUrl site()
{
#ifdef QV_SITE_URL
    static const QUrl value = configured(QStringLiteral(QV_SITE_URL), kDefaultSite);
#else
    static const QUrl value = QUrl(kDefaultSite);
#endif
    return value;
}

QUrl support()
{
    static const QUrl value = appending(site(), QStringLiteral("support.html"));
    return value;
}

QUrl updates()
{
    static const QUrl value = appending(site(), QStringLiteral("releases"));
    return value;
}

} // namespace qv::AppLinks
