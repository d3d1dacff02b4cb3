#pragma once
// Disk-budget leases shared by parallel agents through one JSON file,
// "DiskReservations.json" in the data directory: a compact array of
// DiskReservation objects in booking order.
//
// Every call reads the file afresh; reserve() and release() rewrite it whole
// (atomic replace, folder 0700, file 0600) and drop expired leases. They hold
// an exclusive flock on "DiskReservations.json.lock" beside it from the read
// to the rename, so two agents booking at once both keep their lease, and
// reserve() repeats its space check under that lock.
//
// A ledger that exists but does not decode counts as empty for questions.
// reserve() and release() do not overwrite it: they move it aside as
// "corrupt-<UTC time>-DiskReservations.json" in the same folder and fail with
// ledgerSetAside naming that file; the next call starts a fresh ledger.
//
// Stateless; any thread; blocks on file I/O. `now` is the clock of every rule.

#include "core/agent/DiskReservation.hpp"
#include "core/platform/VolumeCapacity.hpp"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <exception>
#include <optional>
#include <vector>

namespace qv {

class DiskBudgetError : public std::exception {
public:
    enum class Kind { insufficientSpace, invalidByteAmount, ledgerSetAside };

    static DiskBudgetError insufficientSpace(qint64 needed, qint64 effectiveFree);
    static DiskBudgetError invalidByteAmount();
    static DiskBudgetError ledgerSetAside(const QString& asidePath);

    Kind kind() const { return kind_; }
    QString errorDescription() const { return text_; }
    const char* what() const noexcept override { return utf8_.constData(); }

    bool operator==(const DiskBudgetError& other) const { return kind_ == other.kind_ && text_ == other.text_; }

private:
    DiskBudgetError(Kind kind, QString text);
    Kind kind_;
    QString text_;
    QByteArray utf8_;
};

namespace DiskBudgetService {

inline constexpr double kMinimumTTLSeconds = 60;
inline constexpr double kMaximumTTLSeconds = 86'400;

// The data directory's "DiskReservations.json".
QString defaultLedgerPath();

// The leases active at now (expiresAt strictly later), in file order. A
// missing, unreadable or undecodable file gives none.
std::vector<DiskReservation> loadActive(const QString& ledgerPath, const QDateTime& now);

// Never fails, never writes. Sums saturate at the int64 range.
DiskGuardResult checkSpace(qint64 neededBytes, const QString& volumePath, const QString& ledgerPath,
                           const QDateTime& now, const CapacityReader& capacity = &VolumeCapacity::read);

// Throws DiskBudgetError or FileError. The agent name is stored as given
// ("AI Agent" when blank); the time to live is clamped to [60 s, 24 h]
// (NaN gives 60 s).
DiskReservation reserve(qint64 bytes, const QString& agentName, const QString& reason, double ttlSeconds,
                        const QString& volumePath, const QString& ledgerPath, const QDateTime& now,
                        const CapacityReader& capacity = &VolumeCapacity::read);

// Ends the active lease with that id; true when one was found. Always
// rewrites the ledger (creating it when missing). Throws DiskBudgetError
// (ledgerSetAside) or FileError.
bool release(const QUuid& id, const QString& ledgerPath, const QDateTime& now);

// "512MB", " 2g ", "1.5 GB", "100": binary multiples; nothing for zero,
// negative, malformed or out-of-range amounts.
std::optional<qint64> parseByteString(const QString& text);

} // namespace DiskBudgetService

} // namespace qv
