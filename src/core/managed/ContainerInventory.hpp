#pragma once
// A read-only inventory of the two local container engines, taken with the
// Docker client against each engine's own Unix socket (never DOCKER_HOST or a
// context). Only listing and inspecting commands run; nothing is written.
//
//   auto observations = ContainerInventory::read(stop);     // Docker Desktop, then OrbStack
//   auto shared = ContainerInventory::overlap(observations);
//
// Per engine: the disk image's sizes; "info" for the engine's identity (the
// same engine behind both sockets is read once, under the first); container
// ids (at most 1,000, each 64 lower-case hex characters), inspected 100 per
// command; volumes; images; the engine's disk-usage table. Each failure ends
// as an absent field or a status text, never as an error; the only thing
// read() throws is CancellationError.
//
// Each command: "--config /var/empty --host unix://<socket>" before its own
// arguments, an environment of exactly PATH=/usr/bin:/bin and HOME, 8 s, at
// most 4 MiB of output, through the bounded command reader.
//
// Blocking: call from background work.

#include "core/managed/EngineObservation.hpp"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>

namespace qv {

namespace ContainerInventory {

class InventoryError : public std::exception {
public:
    enum class Kind { unavailable, invalidOutput };
    explicit InventoryError(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    const char* what() const noexcept override { return "container inventory"; }

private:
    Kind kind_;
};

struct Overlap {
    QStringList projects;
    QStringList volumes;
    bool operator==(const Overlap&) const = default;
};

// Engine and the command's own arguments → standard output; throws on failure.
using Query = std::function<QByteArray(ContainerRuntime, const QStringList& arguments)>;

extern const QString unavailableStatus;
extern const QString inspectTemplate;

// The Docker client candidates, in order, for a home folder.
QStringList clientCandidates(const QString& home);

// The first executable candidate, if any.
std::optional<QString> resolveClient(const QStringList& candidates);

// The query that runs `client` pinned to each engine's socket under home
// (throws InventoryError::unavailable without a client).
Query commandQuery(const std::optional<QString>& client, const QString& home, std::stop_token stop = {});

// The whole reading with the real client and home folder.
QList<EngineObservation> read(std::stop_token stop = {});

// Exactly two observations, Docker Desktop first.
QList<EngineObservation> observations(const QString& home, const Query& query, std::stop_token stop = {});

Overlap overlap(const QList<EngineObservation>& observations);

// The report: every summary, one empty line between engines.
QString report(const QList<EngineObservation>& observations);

} // namespace ContainerInventory

} // namespace qv
