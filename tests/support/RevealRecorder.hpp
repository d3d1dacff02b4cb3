#pragma once
// Records what a reveal would hand to the desktop: the items of each
// org.freedesktop.FileManager1.ShowItems call and each folder opened instead.
// The file manager answers or fails as the test chooses. One per test, on
// the GUI thread; the desktop's own routes come back when it goes.

#include "ui/theme/DesktopActions.hpp"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QUrl>

#include <string>

namespace qvtest {

class RevealRecorder {
public:
    explicit RevealRecorder(bool fileManagerAnswers = true) : answers_(fileManagerAnswers)
    {
        previous_ = qv::DesktopActions::replaceRevealRoutes({
            [this](const QDBusMessage& call) {
                if (call.service() == u"org.freedesktop.FileManager1" && call.path() == u"/org/freedesktop/FileManager1"
                    && call.interface() == u"org.freedesktop.FileManager1" && call.member() == u"ShowItems"
                    && call.arguments().size() == 2 && call.arguments().at(1).toString().isEmpty()) {
                    shown << call.arguments().at(0).toStringList();
                } else {
                    malformed << call.member();
                }
                return answers_ ? QDBusPendingCall::fromCompletedCall(call.createReply())
                                : QDBusPendingCall::fromError(
                                      QDBusError(QDBusError::ServiceUnknown, QStringLiteral("No file manager")));
            },
            [this](const QUrl& folder) {
                openedFolders << folder;
                return true;
            },
        });
    }
    ~RevealRecorder() { qv::DesktopActions::replaceRevealRoutes(std::move(previous_)); }
    RevealRecorder(const RevealRecorder&) = delete;
    RevealRecorder& operator=(const RevealRecorder&) = delete;

    // Each ShowItems call's item list, one call a line (for readable failures).
    std::string calls() const
    {
        QStringList lines;
        for (const QStringList& items : shown) {
            lines << items.join(QLatin1Char(' '));
        }
        return lines.join(QLatin1Char('\n')).toStdString();
    }

    QList<QStringList> shown;     // the item list of each ShowItems call
    QStringList malformed;        // calls that were not a well-formed ShowItems
    QList<QUrl> openedFolders;    // folders opened because the call failed

private:
    bool answers_;
    qv::DesktopActions::RevealRoutes previous_;
};

} // namespace qvtest
