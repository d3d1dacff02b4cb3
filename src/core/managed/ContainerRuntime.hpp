#pragma once
// The two local container engines the managed-storage tools address. Each is
// reached only through its own Unix socket under the user's home folder, never
// through a Docker context or an inherited DOCKER_HOST, and keeps its
// containers, images and volumes in one disk-image file under home.
//
//   for (ContainerRuntime r : allContainerRuntimes())        // Docker Desktop first
//       runtimeSocketAddress(r, home);                     // "unix:///home/me/.docker/desktop/docker.sock"
//
// Docker Desktop for Linux keeps its socket and disk image under ~/.docker/desktop.
// OrbStack has no Linux version; its paths are kept so a home folder holding
// them still works, and on a normal machine nothing is found there.

#include <QString>

#include <array>

namespace qv {

enum class ContainerRuntime { desktop, orb };

// Both engines, Docker Desktop first; every per-engine list keeps this order.
const std::array<ContainerRuntime, 2>& allContainerRuntimes();

// The display name: "Docker Desktop" or "OrbStack".
QString runtimeName(ContainerRuntime runtime);

// The identifier key: "desktop" or "orbstack".
QString runtimeKey(ContainerRuntime runtime);

// Paths relative to the home folder.
QString runtimeSocketRelativePath(ContainerRuntime runtime);
QString runtimeDiskImageRelativePath(ContainerRuntime runtime);

// Absolute paths under the given home folder, written as plain paths (spaces
// stay as they are).
QString runtimeSocketPath(ContainerRuntime runtime, const QString& home);
QString runtimeDiskImagePath(ContainerRuntime runtime, const QString& home);

// "unix://" followed by the absolute socket path.
QString runtimeSocketAddress(ContainerRuntime runtime, const QString& home);

} // namespace qv
