#pragma once
// One installed application with its support items, as the application
// inventory reports it. Plain values, copied between threads.

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include "core/apps/PackageOwner.hpp"

#include <optional>
#include <vector>

namespace qv {

struct InstalledApp {
    // One support item of the application; equality uses all four fields.
    struct Leftover {
        QUuid id;
        QString path;
        qint64 size = 0;
        // The kind of support location, set by the analyser.
        QString category;

        bool operator==(const Leftover&) const = default;
    };

    // Where the app was found.
    enum class Source { bundle, desktopEntry, flatpak, snap, appImage };

    QUuid id;
    // The app's own files: the bundle, the Flatpak deployment, the snap
    // folder, the AppImage, or the desktop entry of a packaged app.
    QString path;
    Source source = Source::bundle;
    QString name;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> version;
    qint64 bundleSize = 0;
    std::vector<Leftover> leftovers;
    std::optional<QDateTime> lastUsed;
    // The desktop entry's Icon= (a theme name or a file), Exec program and
    // StartupWMClass.
    QString iconName;
    QString execName;
    QString windowClass;
    // The package manager that owns the app, when one does.
    std::optional<PackageOwner> owner;
    // A process of the app was running when the inventory was taken.
    bool running = false;

    // Whether the app's own files are the user's to move to the Trash: no
    // package manager owns them, they belong to the user, and a desktop
    // entry lies in the home folder.
    bool userOwnsBundle(const QString& home) const;
    // Why the app's own files are not staged when they are not the user's,
    // shown in the review so an uninstall never looks as if nothing happened.
    QString bundleNotStagedReason() const;

    // Bundle plus every leftover.
    qint64 totalSize() const;

    // Identity, equality and hashing use `id` alone.
    bool operator==(const InstalledApp& other) const { return id == other.id; }
};

inline size_t qHash(const InstalledApp& app, size_t seed = 0) { return qHash(app.id, seed); }
size_t qHash(const InstalledApp::Leftover& leftover, size_t seed = 0);

} // namespace qv
