/*
 * Checks the ledger of disk space leases and the verdicts drawn from it. The fixture passes a
 * fixed clock, a fixed volume capacity and a ledger path in a temporary folder to the service, so
 * results depend on neither the real time nor the real disk. Reservations made by one call stay in
 * the ledger file and count against later calls in the same test, which makes the order of the
 * calls matter. A separate table covers the parsing of sizes written as text.
 */
#include "core/agent/DiskBudgetService.hpp"
#include "core/foundation/JsonValue.hpp"
#include "core/foundation/ReferenceDate.hpp"
#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace qv;

namespace {

constexpr qint64 kFree = 10'000'000'000;

// Ignores the path it is asked about, so the boundary sums below can be exact to the byte.
VolumeCapacity fixedCapacity(const QString&)
{
    return VolumeCapacity(2 * kFree, kFree, kFree);
}

class DiskBudgetTest : public ::testing::Test {
protected:
    QTemporaryDir dir{qvtest::sandboxRoot() + "/budget-XXXXXX"};
    // The data folder does not exist yet; the first reservation has to create it along with the
    // ledger.
    QString ledger = dir.path() + "/data/DiskReservations.json";
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

    DiskReservation reserve(qint64 bytes, const QString& agent = "Agent", double ttl = 3600)
    {
        return DiskBudgetService::reserve(bytes, agent, "build", ttl, "/", ledger, now, &fixedCapacity);
    }
    // The marker text keeps an absent ledger apart from an empty file, which a bare read would
    // both show as no bytes.
    QByteArray ledgerBytes() const
    {
        QFile f(ledger);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

} // namespace

TEST_F(DiskBudgetTest, VerdictCountsActiveLeasesAndSaturates)
{
    EXPECT_TRUE(DiskBudgetService::checkSpace(kFree, "/", ledger, now, &fixedCapacity).allowed);
    // Leaves exactly 100 bytes unreserved, so the request for 100 passes and the one for 101 is
    // blocked.
    reserve(kFree - 100);
    const auto exact = DiskBudgetService::checkSpace(100, "/", ledger, now, &fixedCapacity);
    EXPECT_TRUE(exact.allowed);
    EXPECT_TRUE(exact.message.startsWith("OK: "));
    EXPECT_EQ(exact.activeReservationCount, 1);
    const auto over = DiskBudgetService::checkSpace(101, "/", ledger, now, &fixedCapacity);
    EXPECT_FALSE(over.allowed);
    EXPECT_TRUE(over.message.startsWith("BLOCKED: Need ")) << over.message.toStdString();

    // A hand-edited ledger whose amounts overflow int64 saturates instead of wrapping.
    const double later = toReferenceSeconds(now) + 100;
    // Replaces the ledger with two leases of the largest int64 each. Both expire 100 seconds after
    // now, so both are active and their sum cannot fit.
    QFile f(ledger);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray("[") + R"({"id":"11111111-1111-1111-1111-111111111111","agentName":"a","bytes":9223372036854775807,"reason":"","createdAt":0,"expiresAt":)"
            + QByteArray::number(later, 'f', 0) + R"(},{"id":"22222222-2222-2222-2222-222222222222","agentName":"a","bytes":9223372036854775807,"reason":"","createdAt":0,"expiresAt":)"
            + QByteArray::number(later, 'f', 0) + "}]");
    f.close();
    // The reserved sum stops at the int64 maximum and the free space at 0 instead of going
    // negative. A request for 0 bytes still fits into 0.
    const auto saturated = DiskBudgetService::checkSpace(0, "/", ledger, now, &fixedCapacity);
    EXPECT_EQ(saturated.activeReservedBytes, std::numeric_limits<qint64>::max());
    EXPECT_EQ(saturated.effectiveFreeBytes, 0);
    EXPECT_TRUE(saturated.allowed);
}

TEST_F(DiskBudgetTest, ReserveClampsTimeAndNamesBlankAgents)
{
    const double t = toReferenceSeconds(now);
    // The lifetime is held between 60 and 86400 seconds: 30, 0, -5 and NaN become 60, 100000 and
    // 1e300 become 86400, and 90.5 is kept with its fraction.
    const struct {
        double ttl;
        double lasts;
    } ttls[] = {{30, 60}, {100000, 86400}, {90.5, 90.5}, {0, 60}, {-5, 60}, {std::nan(""), 60}, {1e300, 86400}};
    for (const auto& c : ttls) {
        EXPECT_DOUBLE_EQ(reserve(1, "a", c.ttl).expiresAt - t, c.lasts) << c.ttl;
    }
    EXPECT_EQ(reserve(1, " \n\t").agentName, "AI Agent");
    // Blank names are replaced, but a name with text keeps its surrounding spaces.
    EXPECT_EQ(reserve(1, " x ").agentName, " x ");
    EXPECT_THROW(reserve(0), DiskBudgetError);
    // Nine one-byte leases from the calls above are active by now, so the full free amount is nine
    // bytes too much.
    EXPECT_THROW(reserve(kFree), DiskBudgetError);
    try {
        reserve(-5);
    } catch (const DiskBudgetError& e) {
        EXPECT_EQ(e.errorDescription(), "Requested bytes must be greater than zero.");
    }
    QFileInfo info(ledger);
    // Qt keeps owner, user, group and other rights in separate hexadecimal digits, hence 0x7777
    // and not octal 0777. The user digit repeats the owner's because the test's user owns the
    // file.
    EXPECT_EQ(info.permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(info.absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(DiskBudgetTest, ReleaseEndsLeasesAndDropsExpiredOnes)
{
    const DiskReservation lease = reserve(5);
    const DiskReservation shortLease = reserve(7, "b", 60);
    EXPECT_EQ(DiskBudgetService::loadActive(ledger, now).size(), 2u);
    EXPECT_TRUE(DiskBudgetService::release(lease.id, ledger, now));
    // The id left the ledger with the first release, so repeating it reports false.
    EXPECT_FALSE(DiskBudgetService::release(lease.id, ledger, now));
    // At its expiry the short lease is no longer active and leaves the file.
    const QDateTime expiry = fromReferenceSeconds(shortLease.expiresAt);
    EXPECT_TRUE(DiskBudgetService::loadActive(ledger, expiry).empty());
    // An unknown id returns false, yet the call still rewrites the ledger without its expired
    // leases.
    EXPECT_FALSE(DiskBudgetService::release(QUuid::createUuid(), ledger, expiry));
    EXPECT_EQ(ledgerBytes(), "[]");

    // Without any ledger, release creates the folder and an empty array.
    QDir(dir.path() + "/data").removeRecursively();
    EXPECT_FALSE(DiskBudgetService::release(QUuid::createUuid(), ledger, now));
    EXPECT_EQ(ledgerBytes(), "[]");
}

TEST_F(DiskBudgetTest, CorruptLedgerIsSetAsideNotEmptied)
{
    reserve(5);
    // Renames one key but keeps the JSON well formed, so the ledger is rejected for a missing
    // field and not for its syntax.
    const QByteArray spoiled = ledgerBytes().replace("\"reason\"", "\"reasn\"");
    ASSERT_TRUE(qvtest::writeFile(ledger, spoiled));
    // Questions see no leases; the file stays as it is.
    EXPECT_TRUE(DiskBudgetService::loadActive(ledger, now).empty());
    EXPECT_EQ(ledgerBytes(), spoiled);
    try {
        reserve(5);
        FAIL() << "a corrupt ledger must not be overwritten silently";
    } catch (const DiskBudgetError& e) {
        EXPECT_EQ(e.kind(), DiskBudgetError::Kind::ledgerSetAside);
        EXPECT_TRUE(e.errorDescription().contains("corrupt-")) << e.errorDescription().toStdString();
    }
    const QStringList aside = QDir(dir.path() + "/data").entryList({"corrupt-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.path() + "/data/" + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), spoiled);
    // The next booking starts a fresh ledger.
    reserve(5);
    // One lease, not two: the booking from the spoiled ledger is not carried over.
    EXPECT_EQ(DiskBudgetService::loadActive(ledger, now).size(), 1u);
}

// Units step by 1024, so 1.5 GB is 1610612736, and a bare number means bytes. "0.5B" gives 0 while
// "0" gives nothing, so the test for a positive amount comes before the fraction is dropped.
// Results beyond int64 are refused.
TEST(DiskBudgetParse, ByteStrings)
{
    const struct {
        const char* text;
        std::optional<qint64> bytes;
    } cases[] = {
        {"512MB", 536870912}, {" 2g ", 2147483648}, {"1.5 GB", 1610612736}, {"100", 100}, {"0.5B", 0},
        {"0", std::nullopt}, {"-5", std::nullopt}, {"B", std::nullopt}, {"5XB", std::nullopt}, {"", std::nullopt},
        {"99999999999TB", std::nullopt}, {"infTB", std::nullopt}, {"nanGB", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DiskBudgetService::parseByteString(c.text), c.bytes) << c.text;
    }
}
