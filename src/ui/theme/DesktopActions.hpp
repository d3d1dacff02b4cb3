#pragma once
// Hand-offs to the desktop: show an item in the file manager, open a web
// page (the product's addresses are AppLinks'). GUI thread only.

#include <QString>
#include <QUrl>

namespace qv::DesktopActions {

// Asks the file manager to show the item selected (freedesktop FileManager1
// over D-Bus); without one, opens the item's folder instead. False when
// neither worked.
bool revealInFileManager(const QString& path);

// Opens an https address with the user's browser; other schemes are refused.
bool openWebPage(const QUrl& url);

} // namespace qv::DesktopActions
