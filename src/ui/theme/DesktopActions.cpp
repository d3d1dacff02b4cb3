#include "ui/theme/DesktopActions.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "ui/theme/Alert.hpp"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>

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

// The window an alert about a failed hand-off comes over: the asker's, else
// the one in front (a dialog over it first), else the first window shown.
QWidget* windowFor(QWidget* asker)
{
    if (asker) {
        return asker->window();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowType() == Qt::Window) {
            return window;
        }
    }
    return nullptr;
}

// Says that nothing answered, with what was to be opened, selectable and
// ready to copy.
void sayNothingOpened(const QString& title, const QString& message, const QString& copyLabel,
                      std::function<void()> copy, QWidget* asker)
{
    QMessageBox* box = Alert::create({title, {}, message}, windowFor(asker));
    box->setObjectName(QStringLiteral("handOffFailedAlert"));
    QPushButton* copyButton = box->addButton(copyLabel, QMessageBox::ActionRole);
    box->addButton(QMessageBox::Ok);
    QObject::connect(copyButton, &QPushButton::clicked, box, std::move(copy));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void sayFolderNotOpened(const QString& title, const QString& what, const QString& path, QWidget* asker)
{
    // Shown on one line; copied by its exact bytes.
    sayNothingOpened(title, QStringLiteral("No file manager answered. ") + what + FileNameCodec::displayable(path),
                     QStringLiteral("Copy Path"), [path] { copyPath(path); }, asker);
}

bool openFolderQuietly(const QString& path)
{
    const QUrl url = exactFileUrl(path);
    if (const RevealRoutes& now = routes(); now.openFolder) {
        return now.openFolder(url);
    }
    return QDesktopServices::openUrl(url);
}

} // namespace

bool openFolder(const QString& path, QWidget* asker)
{
    if (openFolderQuietly(path)) {
        return true;
    }
    sayFolderNotOpened(QStringLiteral("Could not open the folder"), QStringLiteral("The folder is at "), path, asker);
    return false;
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
    const auto answered = [path](bool failed) {
        if (!failed || openFolderQuietly(containingFolder(path))) {
            return;
        }
        sayFolderNotOpened(QStringLiteral("Could not show the item"), QStringLiteral("The item is at "), path, nullptr);
    };
    // Without a session bus the call is over before it starts, and a
    // watcher would never hear of it: its answer is read once this event is
    // over, as any other.
    if (pending.isFinished()) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [answered, failed = pending.isError()] { answered(failed); },
            Qt::QueuedConnection);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(pending, QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [answered](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        answered(w->isError());
    });
}

bool openWebPage(const QUrl& url, QWidget* asker)
{
    if (url.scheme() != u"https" || url.host().isEmpty()) {
        return false;
    }
    const RevealRoutes& now = routes();
    if (now.openWebPage ? now.openWebPage(url) : QDesktopServices::openUrl(url)) {
        return true;
    }
    const QString address = url.toString();
    sayNothingOpened(QStringLiteral("Could not open the web page"),
                     QStringLiteral("No web browser answered. To read it, open this address in a browser: ") + address,
                     QStringLiteral("Copy Address"),
                     [address] {
                         if (QClipboard* clipboard = QGuiApplication::clipboard()) {
                             clipboard->setText(address);
                         }
                     },
                     asker);
    return false;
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
