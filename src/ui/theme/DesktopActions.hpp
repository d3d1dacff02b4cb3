#pragma once
// Hand-offs to the desktop: show an item in the file manager, open a folder
// or a web page (the product's addresses are AppLinks'), put a path on the
// clipboard. GUI thread only.

#include <QDBusPendingCall>
#include <QString>
#include <QUrl>

#include <functional>

class QDBusMessage;
class QMimeData;
class QWidget;

namespace qv::DesktopActions {

// Every hand-off that can fail (no file manager or browser answers) says so
// in an alert over the window that asked (the given widget's window, else the
// window in front: a reveal's answer comes later), showing the path or
// address selectable, with a button that copies it: nothing ever just does
// nothing.

// Asks the file manager to show the item selected (freedesktop FileManager1
// over D-Bus) without waiting for its answer; when the call fails, opens
// the item's folder instead, never the item itself. The item goes as a file
// URI of its exact bytes, the form the cleanup receipts hold, so a name that
// is not valid UTF-8 is the same name to the file manager.
void revealInFileManager(const QString& path);

// Opens a folder with the desktop's file manager, as a file URI of its exact
// bytes. False (and the alert) when nothing opened it.
bool openFolder(const QString& path, QWidget* asker = nullptr);

// A path as every road that copies one puts it on the clipboard: its file
// URI of the exact bytes as "text/uri-list" (what file managers paste) and
// FileNameCodec::pastableText as plain text. The caller owns it.
QMimeData* pathMimeData(const QString& path);
// Replaces the clipboard's contents with pathMimeData(path).
void copyPath(const QString& path);

// Opens an https address with the user's browser; other schemes are refused.
// False (and, when no browser answered, the alert) when nothing opened it.
bool openWebPage(const QUrl& url, QWidget* asker = nullptr);

// What the hand-offs go through: the session bus and the desktop's URL
// handler unless replaced (tests record what would be sent, or fail it).
// Hands back what was replaced; empty functions restore the desktop's own.
struct RevealRoutes {
    std::function<QDBusPendingCall(const QDBusMessage& call)> busCall;
    std::function<bool(const QUrl& folder)> openFolder;
    std::function<bool(const QUrl& page)> openWebPage;
};
RevealRoutes replaceRevealRoutes(RevealRoutes routes);

} // namespace qv::DesktopActions
