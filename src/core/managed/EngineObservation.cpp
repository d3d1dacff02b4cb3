/*
 * Derives facts from one finished engine reading: which folder a container's project comes from,
 * which containers use each volume, and a text summary. summary() builds its volume counts on
 * volumeUsers(). Unknown input is carried through as an absent result, so that missing data is not
 * shown as a count of zero.
 */
#include "core/managed/EngineObservation.hpp"

#include "core/foundation/Formatters.hpp"

#include <QLocale>
#include <QSet>

namespace qv {

std::optional<QString> ContainerRecord::matchedProjectFolder() const
{
    // The root folder is refused because it would say nothing about a project; an empty or
    // relative label fails the slash test.
    if (!workingDirectory || !workingDirectory->startsWith('/') || *workingDirectory == QLatin1String("/")) {
        return std::nullopt;
    }
    const QString& folder = *workingDirectory;
    for (const ContainerMount& mount : mounts.value_or(QList<ContainerMount>())) {
        // The added slash keeps siblings out: for "/srv/app", a source of "/srv/app/data" matches
        // but "/srv/app2" does not.
        if (mount.type == QLatin1String("bind") && mount.source &&
            (*mount.source == folder || mount.source->startsWith(folder + '/'))) {
            return folder;
        }
    }
    return std::nullopt;
}

std::optional<QMap<QString, QList<ContainerRecord>>> EngineObservation::volumeUsers() const
{
    if (!containers) {
        return std::nullopt;
    }
    QMap<QString, QList<ContainerRecord>> users;
    for (const ContainerRecord& container : *containers) {
        // One container with unknown mounts makes the whole map absent, since a volume it uses
        // would otherwise look unreferenced.
        if (!container.mounts) {
            return std::nullopt;
        }
        // A container may mount one volume at several destinations; the set lists it once per
        // volume.
        QSet<QString> seen;
        for (const ContainerMount& mount : *container.mounts) {
            if (mount.type != QLatin1String("volume")) {
                continue;
            }
            if (!mount.name || mount.name->isEmpty()) {
                return std::nullopt;
            }
            if (!seen.contains(*mount.name)) {
                seen.insert(*mount.name);
                users[*mount.name] << container;
            }
        }
    }
    return users;
}

QString EngineObservation::summary() const
{
    QStringList lines;
    lines << runtimeName(runtime);
    lines << "Observed " + DateFormat::abbreviated(observed, true);
    if (status) {
        lines << *status;
    }
    if (hostBytes) {
        lines << "Host allocation: " + ByteFormat::string(*hostBytes);
    }
    if (containers) {
        qsizetype running = 0;
        for (const ContainerRecord& c : *containers) {
            running += c.state == QLatin1String("running") ? 1 : 0;
        }
        lines << "Containers: " + QString::number(containers->size());
        lines << "Running: " + QString::number(running);
    } else {
        lines << QStringLiteral("Container references unavailable.");
    }
    if (volumes) {
        lines << "Volumes: " + QString::number(volumes->size());
        const auto users = volumeUsers();
        // The three reference counts appear only when the map is complete. Without it a single
        // notice takes their place, and that is left out when there are no volumes to speak of.
        if (users) {
            qsizetype referenced = 0;
            qsizetype onlyExited = 0;
            // Counting runs over the listed volumes, so a name that appears only in a container's
            // mounts is not counted and the last figure cannot fall below zero. With five listed
            // and three referenced, two have no observed reference.
            for (const QString& volume : *volumes) {
                const auto it = users->constFind(volume);
                if (it == users->cend()) {
                    continue;
                }
                ++referenced;
                // One container in another state, such as "running" or "paused", is enough to keep
                // the volume out of this count. The empty test is there because all_of is true for
                // an empty list.
                const bool allExited = !it->isEmpty() && std::all_of(it->cbegin(), it->cend(), [](const ContainerRecord& c) {
                    return c.state == QLatin1String("exited");
                });
                onlyExited += allExited ? 1 : 0;
            }
            lines << "Volumes with an observed container reference: " + QString::number(referenced);
            lines << "Volumes referenced only by exited containers: " + QString::number(onlyExited);
            lines << "Volumes without an observed reference: " + QString::number(volumes->size() - referenced);
        } else if (!volumes->isEmpty()) {
            lines << QStringLiteral("Volume references unavailable for this observation.");
        }
    } else {
        lines << QStringLiteral("Volume listing unavailable.");
    }
    if (images) {
        // One image can be listed once per tag, so ids are counted through a set: three rows
        // sharing an id count as one.
        QSet<QString> ids;
        for (const ContainerImage& image : *images) {
            ids.insert(image.id);
        }
        lines << "Distinct image IDs: " + QString::number(ids.size());
    }
    if (logicalBytes) {
        lines << "VM file logical size: " + ByteFormat::string(*logicalBytes);
    }
    lines << QStringLiteral("Confirm persistent data and backups in the owning engine before retiring an environment.");
    return lines.join('\n');
}

} // namespace qv
