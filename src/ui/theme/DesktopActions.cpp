#include "ui/theme/DesktopActions.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>

namespace qv::DesktopActions {

bool revealInFileManager(const QString& path)
{
    const QUrl item = QUrl::fromLocalFile(path);
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << QStringList{item.toString()} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

QUrl siteURL()
{
#ifdef QV_SITE_URL
    const QUrl configured(QStringLiteral(QV_SITE_URL));
#else
    const QUrl configured;
#endif
    if (configured.isValid() && configured.scheme() == u"https" && !configured.host().isEmpty()) {
        return configured;
    }
    return QUrl(QStringLiteral("https://quorvane.app"));
}

namespace {
QUrl withComponent(const QString& component)
{
    QUrl url = siteURL();
    QString path = url.path();
    if (!path.endsWith(u'/')) {
        path += u'/';
    }
    url.setPath(path + component);
    return url;
}
} // namespace

QUrl supportURL() { return withComponent(QStringLiteral("support.html")); }
QUrl updatesURL() { return withComponent(QStringLiteral("releases")); }

bool openWebPage(const QUrl& url)
{
    if (url.scheme() != u"https" || url.host().isEmpty()) {
        return false;
    }
    return QDesktopServices::openUrl(url);
}

} // namespace qv::DesktopActions
