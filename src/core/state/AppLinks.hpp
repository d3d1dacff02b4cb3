#pragma once
// The addresses of the product's web pages, opened in the default browser.
//
// The site's base address is the build setting "QVSiteURL" when it is an
// https address with a host, else the built-in default. Each link is computed
// once; any thread.

#include <QString>
#include <QUrl>

namespace qv::AppLinks {

inline constexpr const char* kDefaultSite = "https://quorvane.app";

QUrl site();
// site + "/support.html"
QUrl support();
// site + "/releases"
QUrl updates();

// The lookup rule behind site(): the configured value when it is an https
// address with a host, else the fallback.
QUrl configured(const QString& value, const QString& fallback);
// base with one path component appended after exactly one slash.
QUrl appending(const QUrl& base, const QString& component);

} // namespace qv::AppLinks
