#pragma once
// Hand-offs to the desktop: show an item in the file manager, open a web
// page of the product's site. GUI thread only.

#include <QString>
#include <QUrl>

namespace qv::DesktopActions {

// Asks the file manager to show the item selected (freedesktop FileManager1
// over D-Bus); without one, opens the item's folder instead. False when
// neither worked.
bool revealInFileManager(const QString& path);

// The site's base address: the build's QV_SITE_URL when it is an https
// address with a host, else the built-in one.
QUrl siteURL();
QUrl supportURL();
QUrl updatesURL();

// Opens an https address with the user's browser; other schemes are refused.
bool openWebPage(const QUrl& url);

} // namespace qv::DesktopActions
