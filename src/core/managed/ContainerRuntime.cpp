/*
 * Maps each container engine to its display name, key, socket and disk-image file. The relative
 * paths are the single source: the absolute paths and the socket address are built from them
 * through underHome(). Each choice tests for desktop and gives everything else the OrbStack value,
 * so a new enumerator needs its own branch in each of these functions.
 */
#include "core/managed/ContainerRuntime.hpp"

namespace qv {

namespace {

// Joins with exactly one slash: "/home/me/" and "a/b" give "/home/me/a/b". The loop stops at one
// character so that the root folder survives, and "/" then gives "/a/b".
QString underHome(const QString& home, const QString& relative)
{
    QString base = home;
    while (base.size() > 1 && base.endsWith('/')) {
        base.chop(1);
    }
    return base == QLatin1String("/") ? base + relative : base + '/' + relative;
}

} // namespace

const std::array<ContainerRuntime, 2>& allContainerRuntimes()
{
    static const std::array<ContainerRuntime, 2> all{ContainerRuntime::desktop, ContainerRuntime::orb};
    return all;
}

QString runtimeName(ContainerRuntime runtime)
{
    return runtime == ContainerRuntime::desktop ? QStringLiteral("Docker Desktop") : QStringLiteral("OrbStack");
}

QString runtimeKey(ContainerRuntime runtime)
{
    return runtime == ContainerRuntime::desktop ? QStringLiteral("desktop") : QStringLiteral("orbstack");
}

QString runtimeSocketRelativePath(ContainerRuntime runtime)
{
    return runtime == ContainerRuntime::desktop ? QStringLiteral(".docker/desktop/docker.sock")
                                                : QStringLiteral(".orbstack/run/docker.sock");
}

QString runtimeDiskImageRelativePath(ContainerRuntime runtime)
{
    return runtime == ContainerRuntime::desktop
               ? QStringLiteral(".docker/desktop/vms/0/data/Docker.raw")
               : QStringLiteral("Library/Group Containers/HUAQ24HBR6.dev.orbstack/data/data.img.raw");
}

QString runtimeSocketPath(ContainerRuntime runtime, const QString& home)
{
    return underHome(home, runtimeSocketRelativePath(runtime));
}

QString runtimeDiskImagePath(ContainerRuntime runtime, const QString& home)
{
    return underHome(home, runtimeDiskImageRelativePath(runtime));
}

QString runtimeSocketAddress(ContainerRuntime runtime, const QString& home)
{
    // An absolute socket path brings its own leading slash, hence the three slashes in the
    // finished address.
    return QStringLiteral("unix://") + runtimeSocketPath(runtime, home);
}

} // namespace qv
