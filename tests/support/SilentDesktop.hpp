#pragma once
// While it lives, the desktop answers nothing: no file manager on the
// session bus (or no session bus at all, as for an account started outside
// a desktop session), no handler for a folder or a web page, as on a system
// with neither installed. What was handed to it is recorded. One per test,
// on the GUI thread; the desktop's own routes come back when it goes.

#include "ui/theme/DesktopActions.hpp"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QUrl>

namespace qvtest {

class SilentDesktop {
public:
    enum class Bus { noFileManager, none };

    explicit SilentDesktop(Bus bus = Bus::noFileManager)
    {
        previous_ = qv::DesktopActions::replaceRevealRoutes({
            [bus](const QDBusMessage& call) {
                if (bus == Bus::none) {
                    // A connection that never connected: its call is over before it starts.
                    return QDBusConnection(QStringLiteral("qv.noSessionBus")).asyncCall(call);
                }
                return QDBusPendingCall::fromError(
                    QDBusError(QDBusError::ServiceUnknown, QStringLiteral("No file manager")));
            },
            [this](const QUrl& folder) {
                asked << folder.toString();
                return false;
            },
            [this](const QUrl& page) {
                asked << page.toString();
                return false;
            },
        });
    }
    ~SilentDesktop() { qv::DesktopActions::replaceRevealRoutes(std::move(previous_)); }
    SilentDesktop(const SilentDesktop&) = delete;
    SilentDesktop& operator=(const SilentDesktop&) = delete;

    QStringList asked; // each folder or page handed over, in order

private:
    qv::DesktopActions::RevealRoutes previous_;
};

} // namespace qvtest
