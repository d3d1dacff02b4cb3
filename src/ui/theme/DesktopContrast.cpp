/*
 * Settles one yes-or-no contrast value from two sources, the settings portal first and GNOME's
 * setting as the fallback. Asynchronous replies and change signals both arrive in
 * portalAnswered(), which stores the portal's value or, when it has none, goes on to
 * portalAbsent() for the GNOME read. Both ways end in decide(), which emits only on a change.
 */
#include "ui/theme/DesktopContrast.hpp"

#include "core/foundation/PoolTask.hpp"
#include "core/platform/ContrastPreference.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace qv {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNameSpace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("contrast");

// ReadOne answers a variant; the older Read wraps it in one more.
QVariant unwrapped(QVariant value)
{
    // Peels one wrapper per turn, so either method's answer comes out plain; the limit of four
    // ends the loop on deeper nesting.
    for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>(); ++depth) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

} // namespace

DesktopContrast::DesktopContrast(QObject* parent, GnomeReader gnome, bool useBus)
    : QObject(parent), gnome_(gnome ? std::move(gnome) : GnomeReader([] { return ContrastPreference::readGnome(); })),
      useBus_(useBus)
{
    pool_.setMaxThreadCount(1);
}

DesktopContrast::~DesktopContrast() { pool_.waitForDone(); }

void DesktopContrast::start()
{
    if (!useBus_) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        portalAbsent();
        return;
    }
    // Subscribed before the first question, so a change made while the reply is under way is not
    // missed.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    askPortal(QStringLiteral("ReadOne"));
}

void DesktopContrast::askPortal(const QString& method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call << kNameSpace << kKey;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, method] {
        watcher->deleteLater();
        const QDBusPendingReply<QVariant> reply = *watcher;
        if (!reply.isError()) {
            portalAnswered(reply.argumentAt<0>());
        } else if (method == QStringLiteral("ReadOne")) {
            // Any error to ReadOne leads here, and an error to Read ends in portalAbsent(), so
            // there are at most two calls.
            askPortal(QStringLiteral("Read")); // a portal older than ReadOne
        } else {
            portalAbsent();
        }
    });
}

void DesktopContrast::portalAnswered(const QVariant& value)
{
    // An unusable answer also clears an earlier portal value, which lets the GNOME reading count
    // again.
    portal_ = ContrastPreference::portalValue(unwrapped(value));
    if (portal_) {
        decide(std::nullopt);
    } else {
        portalAbsent();
    }
}

void DesktopContrast::portalAbsent()
{
    whenFinished<std::optional<bool>>(this, pool_, gnome_, [this](std::optional<bool> gnome) {
        // Checked when the read ends, not when it begins, because a SettingChanged signal may have
        // filled portal_ in between.
        if (!portal_) { // a portal that spoke meanwhile wins
            decide(gnome);
        }
    });
}

void DesktopContrast::settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
    if (nameSpace == kNameSpace && key == kKey) {
        // Wrapped again to look like a method reply; unwrapped() takes the layer off.
        portalAnswered(QVariant::fromValue(value));
    }
}

void DesktopContrast::decide(std::optional<bool> gnome)
{
    const bool next = ContrastPreference::increasedContrast(portal_, gnome);
    // An empty value_ differs from false too, so the first decision is emitted even when contrast
    // is normal.
    if (value_ != next) {
        value_ = next;
        emit increasedContrastChanged(next);
    }
}

} // namespace qv
