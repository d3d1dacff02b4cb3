#pragma once
// Follows the desktop's contrast preference: asks the freedesktop settings
// portal at start() and listens for its SettingChanged signal; when the
// portal does not answer, reads GNOME's high-contrast setting once in the
// background. The decision is ContrastPreference's. GUI thread only.
//
//   auto* contrast = new DesktopContrast(this);
//   connect(contrast, &DesktopContrast::increasedContrastChanged, root, [root](bool on) { … });
//   contrast->start();
//
// increasedContrastChanged is emitted once the first answer is known and then
// whenever the value changes.

#include <QObject>
#include <QThreadPool>
#include <QVariant>

#include <functional>
#include <optional>

class QDBusVariant;

namespace qv {

class DesktopContrast : public QObject {
    Q_OBJECT
public:
    using GnomeReader = std::function<std::optional<bool>()>;

    // gnome: how GNOME's setting is read (default: gsettings); useBus false
    // leaves D-Bus alone, for tests that feed the portal's answers by hand.
    explicit DesktopContrast(QObject* parent = nullptr, GnomeReader gnome = {}, bool useBus = true);
    ~DesktopContrast() override;

    void start();
    bool increasedContrast() const { return value_.value_or(false); }

    // The portal's answers, as the bus delivers them.
    void portalAnswered(const QVariant& value);
    void portalAbsent();

public slots:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

signals:
    void increasedContrastChanged(bool increasedContrast);

private:
    void decide(std::optional<bool> gnome);
    void askPortal(const QString& method);

    // Its own pool, so a busy shared one never delays the answer; the
    // destructor waits for the bounded read.
    QThreadPool pool_;
    GnomeReader gnome_;
    bool useBus_;
    std::optional<quint32> portal_;
    std::optional<bool> value_;
};

} // namespace qv
