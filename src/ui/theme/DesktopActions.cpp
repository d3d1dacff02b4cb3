#include "ui/theme/DesktopActions.hpp"

#include "core/foundation/FileNameCodec.hpp"

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>

#include <utility>

namespace qv::DesktopActions {

namespace {

// The file manager may be started by the call itself: give it time to come up.
constexpr int kShowItemsTimeoutMs = 5000;

RevealRoutes& routes()
{
    static RevealRoutes current;
    return current;
}

QDBusPendingCall sendOnSessionBus(const QDBusMessage& call)
{
    return QDBusConnection::sessionBus().asyncCall(call, kShowItemsTimeoutMs);
}

// The URL of a path's bytes, percent-escaped: QUrl::fromLocalFile would turn
// a byte that is not UTF-8 into "?".
QUrl exactFileUrl(const QString& path)
{
    return QUrl::fromEncoded(FileNameCodec::fileURL(path).toLatin1(), QUrl::StrictMode);
}

QString containingFolder(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

void openFolder(const QString& path)
{
    const QUrl url = exactFileUrl(path);
    if (const RevealRoutes& now = routes(); now.openFolder) {
        now.openFolder(url);
    } else {
        QDesktopServices::openUrl(url);
    }
}

void revealInFileManager(const QString& path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << QStringList{FileNameCodec::fileURL(path)} << QString();
    const RevealRoutes& current = routes();
    const QDBusPendingCall pending = current.busCall ? current.busCall(call) : sendOnSessionBus(call);
    auto* watcher = new QDBusPendingCallWatcher(pending, QCoreApplication::instance());
    const auto answered = [folder = containingFolder(path)](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (!w->isError()) {
            return;
        }
        openFolder(folder);
    };
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, answered);
}

bool openWebPage(const QUrl& url)
{
    if (url.scheme() != u"https" || url.host().isEmpty()) {
        return false;
    }
    return QDesktopServices::openUrl(url);
}

RevealRoutes replaceRevealRoutes(RevealRoutes replacement)
{
    return std::exchange(routes(), std::move(replacement));
}

QMimeData* pathMimeData(const QString& path)
{
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/uri-list"), FileNameCodec::fileURL(path).toLatin1() + "\r\n");
    data->setText(FileNameCodec::pastableText(path));
    return data;
}

void copyPath(const QString& path)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setMimeData(pathMimeData(path));
    }
}

} // namespace qv::DesktopActions
