#pragma once
// One container engine's read-only reading, as the container inventory takes
// it. Absent (nullopt) always means "not obtained in this reading"; an empty
// list means the engine reported none. Texts of images and usage rows are
// kept exactly as the engine printed them: nothing parses or adds them up.

#include "core/managed/ContainerRuntime.hpp"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

struct ContainerMount {
    QString type;                  // "bind", "volume", …
    std::optional<QString> name;
    std::optional<QString> source;
    QString destination;
    bool operator==(const ContainerMount&) const = default;
};

struct ContainerRecord {
    QString id;    // 64 lower-case hexadecimal characters
    QString name;  // as the engine reports it
    QString state; // "running", "exited", …
    QString project; // Compose project label; "" without one
    std::optional<QString> workingDirectory;
    std::optional<QList<ContainerMount>> mounts;

    // The Compose working folder when a bind mount comes from it or from
    // inside it; a "volume" mount or a sibling folder never matches.
    std::optional<QString> matchedProjectFolder() const;
    bool operator==(const ContainerRecord&) const = default;
};

struct ContainerImage {
    QString id;
    QString repository;
    QString tag;
    QString size;
    bool operator==(const ContainerImage&) const = default;
};

struct ContainerUsage {
    QString type;
    QString size;
    QString reclaimable; // the engine's own estimate; only shown
    bool operator==(const ContainerUsage&) const = default;
};

struct EngineObservation {
    ContainerRuntime runtime = ContainerRuntime::desktop;
    QDateTime observed;
    std::optional<QString> status; // unavailable / same engine; then the lists are absent
    std::optional<QList<ContainerRecord>> containers;
    std::optional<QList<ContainerImage>> images;
    std::optional<QStringList> volumes; // sorted ascending
    std::optional<QList<ContainerUsage>> usage;
    std::optional<qint64> hostBytes;    // allocated size of the disk image
    std::optional<qint64> logicalBytes;

    // Volume name → the containers mounting it (inventory order); absent
    // when any container's mounts are unknown or a volume mount has no name.
    std::optional<QMap<QString, QList<ContainerRecord>>> volumeUsers() const;

    // Counts and sizes only: never a container, volume, image or project
    // name, an identifier or a path.
    QString summary() const;

    bool operator==(const EngineObservation&) const = default;
};

} // namespace qv
