/*
 * Keeps a shared record of the disk space agents have booked and answers whether a further amount
 * fits into what is left of a volume. A question goes from loadActive() to verdict() without a
 * lock; a change takes LedgerLock, reads through readForChange(), edits the list and hands it to
 * save(). The ledger file is the state that callers share, so a change must hold the lock from its
 * read to its write. Questions and bookings both count with verdict(), so they cannot disagree on
 * the arithmetic. parseByteString() stands apart and turns typed sizes into bytes.
 */
#include "core/agent/DiskBudgetService.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/foundation/FileError.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/foundation/ReferenceDate.hpp"
#include "core/foundation/RuntimePaths.hpp"
#include "core/platform/FileSafety.hpp"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <unistd.h>

namespace qv {

// utf8_ is made from the member text_, not from the parameter, which has been moved from by then.
// This relies on text_ being declared before utf8_.
DiskBudgetError::DiskBudgetError(Kind kind, QString text) : kind_(kind), text_(std::move(text)), utf8_(text_.toUtf8()) {}

DiskBudgetError DiskBudgetError::insufficientSpace(qint64 needed, qint64 effectiveFree)
{
    return {Kind::insufficientSpace, "Insufficient unreserved disk space: requested " + ByteFormat::string(needed)
                                         + ", effective free is " + ByteFormat::string(effectiveFree) + "."};
}

DiskBudgetError DiskBudgetError::invalidByteAmount()
{
    return {Kind::invalidByteAmount, QStringLiteral("Requested bytes must be greater than zero.")};
}

DiskBudgetError DiskBudgetError::ledgerSetAside(const QString& asidePath)
{
    return {Kind::ledgerSetAside, "The disk reservation ledger could not be read, so it was set aside as " + asidePath
                                      + " and its leases no longer count. Nothing was changed; try again."};
}

namespace DiskBudgetService {

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 out = 0;
    // A sum can only overflow when both operands have the same sign, so the sign of b tells the
    // direction: kMax + 1 stays kMax, and kMin + (-1) stays kMin.
    if (__builtin_add_overflow(a, b, &out)) {
        return b > 0 ? kMax : kMin;
    }
    return out;
}

qint64 saturatingSub(qint64 a, qint64 b)
{
    qint64 out = 0;
    // Taking away a negative number overflows upwards, so the test is the reverse of the one for
    // sums: 5 - kMin gives kMax.
    if (__builtin_sub_overflow(a, b, &out)) {
        return b < 0 ? kMax : kMin;
    }
    return out;
}

enum class LedgerState { missing, unreadable, corrupt, ok };

struct Ledger {
    LedgerState state = LedgerState::missing;
    std::vector<DiskReservation> leases;
};

Ledger readLedger(const QString& path)
{
    Ledger ledger;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ledger.state = file.exists() ? LedgerState::unreadable : LedgerState::missing;
        return ledger;
    }
    const QByteArray bytes = file.readAll();
    const auto document = JsonValue::parse(bytes);
    if (!document || !document->isArray()) {
        ledger.state = LedgerState::corrupt;
        return ledger;
    }
    for (const auto& element : document->toArray()) {
        auto lease = DiskReservation::fromJson(element);
        if (!lease) {
            // One lease that does not decode spoils the whole ledger. The leases already read are
            // dropped as well, so that no caller counts a partial list as if it were complete.
            ledger.state = LedgerState::corrupt;
            ledger.leases.clear();
            return ledger;
        }
        ledger.leases.push_back(std::move(*lease));
    }
    ledger.state = LedgerState::ok;
    return ledger;
}

std::vector<DiskReservation> activeAt(std::vector<DiskReservation> leases, const QDateTime& now)
{
    const double t = toReferenceSeconds(now);
    // The end is exclusive: a lease with expiresAt 100 still counts at 99.5 and is gone at exactly
    // 100.
    std::erase_if(leases, [t](const DiskReservation& r) { return !(r.expiresAt > t); });
    return leases;
}

void save(const std::vector<DiskReservation>& leases, const QString& path)
{
    JsonValue::Array array;
    array.reserve(leases.size());
    for (const auto& lease : leases) {
        array.push_back(lease.toJson());
    }
    const auto data = JsonValue(std::move(array)).serialize(JsonValue::SortKeys::no);
    QString error;
    if (!data || !FileSafety::writeFileAtomically(path, *data, false, &error)) {
        throw FileError(FileError::Code::fileWriteUnknown, path, errno);
    }
}

// Holds an exclusive flock on the ledger's lock file for its lifetime.
class LedgerLock {
public:
    explicit LedgerLock(const QString& ledgerPath)
    {
        const QString folder = QFileInfo(ledgerPath).absolutePath();
        if (!FileSafety::ensurePrivateDirectory(folder)) {
            throw FileError(FileError::Code::fileWriteUnknown, folder, errno);
        }
        // The lock has a file of its own because save() replaces the ledger by a rename. A flock
        // belongs to the opened file and not to its name, so a lock on the ledger itself would
        // stay with the replaced file while the next process locked the new one.
        const QString lockPath = ledgerPath + ".lock";
        // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, which would
        // hold the lock beyond this object's life.
        fd_ = ::open(FileNameCodec::encode(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            throw FileError(FileError::Code::fileLocking, lockPath, errno);
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                // The destructor does not run when a constructor throws, so the descriptor is
                // closed here, after errno has been saved from being changed by close().
                const int e = errno;
                ::close(fd_);
                throw FileError(FileError::Code::fileLocking, lockPath, e);
            }
        }
    }
    ~LedgerLock()
    {
        ::close(fd_); // also drops the lock
    }
    LedgerLock(const LedgerLock&) = delete;
    LedgerLock& operator=(const LedgerLock&) = delete;

private:
    int fd_ = -1;
};

// Reads the ledger for a change. A corrupt file is moved aside (never
// overwritten) and the change is refused with the name it now has.
std::vector<DiskReservation> readForChange(const QString& path, const QDateTime& now)
{
    Ledger ledger = readLedger(path);
    if (ledger.state != LedgerState::corrupt) {
        return activeAt(std::move(ledger.leases), now);
    }
    const QFileInfo info(path);
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    // The stamp is only exact to the second, so a name may be taken. Then "-1" follows the stamp,
    // then "-2", up to "-999". The rename never replaces a file, so ledgers set aside earlier
    // survive, and an error other than EEXIST ends the search at once.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString suffix = attempt == 0 ? QString() : "-" + QString::number(attempt);
        const QString aside = info.absolutePath() + "/corrupt-" + stamp + suffix + "-" + info.fileName();
        if (FileSafety::renameNoReplace(path, aside)) {
            throw DiskBudgetError::ledgerSetAside(aside);
        }
        if (errno != EEXIST) {
            throw FileError(FileError::Code::fileWriteUnknown, path, errno);
        }
    }
    throw FileError(FileError::Code::fileWriteUnknown, path, EEXIST);
}

double clampedTTL(double ttl)
{
    // NaN needs its own answer because comparisons with it are false, so min and max below would
    // hand it on unchanged. Infinity needs none: it becomes 86,400, just as 5 becomes 60.
    if (std::isnan(ttl)) {
        return kMinimumTTLSeconds;
    }
    return std::max(std::min(ttl, kMaximumTTLSeconds), kMinimumTTLSeconds);
}

} // namespace

QString defaultLedgerPath()
{
    return RuntimePaths::persistedDataDirectory() + "/DiskReservations.json";
}

std::vector<DiskReservation> loadActive(const QString& ledgerPath, const QDateTime& now)
{
    return activeAt(readLedger(ledgerPath).leases, now);
}

namespace {
DiskGuardResult verdict(qint64 needed, const VolumeCapacity& cap, const std::vector<DiskReservation>& active)
{
    qint64 available = 0;
    // The figure for important usage is preferred, but a zero there counts as no answer and falls
    // back to the plain free space. With neither figure available stays 0, which blocks a request
    // for one byte or more.
    if (cap.availableForImportantUsage && *cap.availableForImportantUsage > 0) {
        available = *cap.availableForImportantUsage;
    } else if (cap.free) {
        available = *cap.free;
    }
    qint64 reserved = 0;
    for (const auto& lease : active) {
        reserved = saturatingAdd(reserved, lease.bytes);
    }
    const qint64 difference = saturatingSub(available, reserved);
    // Leases may exceed what the volume still has, and the result then stops at 0. With 100
    // available and 30 reserved the effective space is 70: a need of 70 is allowed, 71 is blocked.
    // With 130 reserved it is 0, not -30.
    const qint64 effective = difference > 0 ? difference : 0;
    DiskGuardResult r;
    r.allowed = effective >= needed;
    r.neededBytes = needed;
    r.availableBytes = available;
    r.activeReservedBytes = reserved;
    r.effectiveFreeBytes = effective;
    r.activeReservationCount = qint64(active.size());
    if (r.allowed) {
        r.message = "OK: " + ByteFormat::string(effective) + " unreserved free ("
                    + ByteFormat::string(reserved) + " reserved across " + QString::number(active.size())
                    + " active lease(s)).";
    } else {
        r.message = "BLOCKED: Need " + ByteFormat::string(needed) + ", only " + ByteFormat::string(effective)
                    + " unreserved free (" + ByteFormat::string(reserved) + " reserved).";
    }
    return r;
}
} // namespace

DiskGuardResult checkSpace(qint64 neededBytes, const QString& volumePath, const QString& ledgerPath,
                           const QDateTime& now, const CapacityReader& capacity)
{
    // No lock is taken, so the answer may be outdated as soon as it is given; it books nothing.
    return verdict(neededBytes, capacity(volumePath), loadActive(ledgerPath, now));
}

DiskReservation reserve(qint64 bytes, const QString& agentName, const QString& reason, double ttlSeconds,
                        const QString& volumePath, const QString& ledgerPath, const QDateTime& now,
                        const CapacityReader& capacity)
{
    if (bytes < 1) {
        throw DiskBudgetError::invalidByteAmount();
    }
    // A refusal writes nothing, not even the lock file.
    const DiskGuardResult first = checkSpace(bytes, volumePath, ledgerPath, now, capacity);
    if (!first.allowed) {
        throw DiskBudgetError::insufficientSpace(bytes, first.effectiveFreeBytes);
    }
    // Held until the function returns or throws, and so past save(). Everything the decision rests
    // on, the leases and the capacity, is read again after this line.
    LedgerLock lock(ledgerPath);
    std::vector<DiskReservation> active = readForChange(ledgerPath, now);
    // Another agent may have booked since the first check.
    const DiskGuardResult checked = verdict(bytes, capacity(volumePath), active);
    if (!checked.allowed) {
        throw DiskBudgetError::insufficientSpace(bytes, checked.effectiveFreeBytes);
    }
    DiskReservation lease;
    lease.id = QUuid::createUuid();
    lease.agentName = agentName.trimmed().isEmpty() ? QStringLiteral("AI Agent") : agentName;
    lease.bytes = bytes;
    lease.reason = reason;
    lease.createdAt = toReferenceSeconds(now);
    lease.expiresAt = lease.createdAt + clampedTTL(ttlSeconds);
    active.push_back(lease);
    save(active, ledgerPath);
    return lease;
}

bool release(const QUuid& id, const QString& ledgerPath, const QDateTime& now)
{
    LedgerLock lock(ledgerPath);
    std::vector<DiskReservation> active = readForChange(ledgerPath, now);
    // Counted after expired leases have been dropped, so the id of an expired lease gives false
    // although it was still in the file.
    const size_t before = active.size();
    std::erase_if(active, [&id](const DiskReservation& r) { return r.id == id; });
    save(active, ledgerPath);
    return active.size() < before;
}

std::optional<qint64> parseByteString(const QString& text)
{
    const QString t = text.trimmed().toUpper();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    // The order matters, since the first suffix that matches decides. "512MB" also ends in "B"; if
    // that were tried first, "512M" would be left over and fail as a number.
    static const std::pair<const char*, qint64> suffixes[] = {
        {"TB", qint64(1) << 40}, {"T", qint64(1) << 40}, {"GB", qint64(1) << 30}, {"G", qint64(1) << 30},
        {"MB", qint64(1) << 20}, {"M", qint64(1) << 20}, {"KB", qint64(1) << 10}, {"K", qint64(1) << 10},
        {"B", 1},
    };
    for (const auto& [suffix, multiplier] : suffixes) {
        if (!t.endsWith(QLatin1String(suffix))) {
            continue;
        }
        QString rest = t.left(t.size() - qsizetype(qstrlen(suffix)));
        while (!rest.isEmpty() && (rest.front() == ' ' || rest.front() == '\t')) {
            rest.remove(0, 1);
        }
        while (!rest.isEmpty() && (rest.back() == ' ' || rest.back() == '\t')) {
            rest.chop(1);
        }
        const QByteArray latin = rest.toLatin1();
        double number = 0;
        // from_chars ignores the locale, so the decimal sign is a point everywhere. It stops at
        // the first character it cannot use, hence the test that it reached the end: "1.5X" before
        // a suffix is refused, not read as 1.5.
        const auto r = std::from_chars(latin.constData(), latin.constData() + latin.size(), number);
        if (latin.isEmpty() || r.ec != std::errc() || r.ptr != latin.constData() + latin.size() || !(number > 0)) {
            return std::nullopt;
        }
        // Fractions of a byte are cut off: "1.5 GB" gives 1.5 × 1073741824 = 1610612736. The limit
        // below is 2^63, the first value too large for qint64, so "8388608T" (2^23 × 2^40) is
        // refused and "8388607T" passes.
        const double product = std::trunc(double(multiplier) * number);
        // Out of range (or infinite): no amount rather than undefined behaviour.
        if (!std::isfinite(product) || product >= 9223372036854775808.0) {
            return std::nullopt;
        }
        return qint64(product);
    }
    bool ok = false;
    // Without a suffix the text must be a whole number, so "1.5" alone gives nothing.
    const qint64 value = t.toLongLong(&ok, 10);
    if (!ok || value < 1) {
        return std::nullopt;
    }
    return value;
}

} // namespace DiskBudgetService

} // namespace qv
