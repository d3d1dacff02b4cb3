#pragma once
// One installed application with its support items, as the application
// inventory reports it. Plain values, copied between threads.

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace qv {

struct InstalledApp {
    // One support item of the application; equality uses all four fields.
    struct Leftover {
        QUuid id;
        QString url;
        qint64 size = 0;
        // The kind of support location, set by the analyser.
        QString category;

        bool operator==(const Leftover&) const = default;
    };

    QUuid id;
    // The application bundle.
    QString url;
    QString name;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> version;
    qint64 bundleSize = 0;
    std::vector<Leftover> leftovers;
    std::optional<QDateTime> lastUsed;

    // Bundle plus every leftover.
    qint64 totalSize() const;

    // Identity, equality and hashing use `id` alone.
    bool operator==(const InstalledApp& other) const { return id == other.id; }
};

inline size_t qHash(const InstalledApp& app, size_t seed = 0) { return qHash(app.id, seed); }
size_t qHash(const InstalledApp::Leftover& leftover, size_t seed = 0);

} // namespace qv
