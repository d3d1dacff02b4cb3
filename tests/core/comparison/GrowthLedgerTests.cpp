// The growth ledger: what a window reports, the 30-day retention, and that a
// failed recording keeps nothing of itself.

#include "core/comparison/GrowthLedger.hpp"
#include "core/foundation/SQLiteDatabase.hpp"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

const QDateTime kLedgerT0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

class GrowthLedgerTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared: the path needs the directory and the
    // ledger needs the path, so this order must stay. The "data" folder does not exist yet, which
    // leaves creating it to the ledger.
    QTemporaryDir dir;
    QString path = dir.filePath("data/GrowthLedger.sqlite");
    GrowthLedger ledger{path};

    // One call is one recording: all its samples share the same time, given in seconds from
    // kLedgerT0.
    void at(qint64 offset, std::vector<GrowthLedger::Sample> samples) const
    {
        ledger.record(samples, kLedgerT0.addSecs(offset));
    }

    // Counts the stored samples through a connection of its own, so it also sees those that no
    // window would report.
    qint64 rows() const
    {
        SQLiteDatabase db(path);
        return db.query<qint64>("SELECT COUNT(*) FROM growth_samples", {},
                                [](SQLiteStatement& s) { return s.int64(0); })
            .front();
    }
};

} // namespace

TEST_F(GrowthLedgerTest, NothingRecordedCreatesNoFile)
{
    ledger.record({}, kLedgerT0);
    // Reading must not create the database either, so the query runs before the file checks.
    EXPECT_TRUE(ledger.topDeltas(kLedgerT0.addSecs(-86'400), 5).empty());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("data")));
}

TEST_F(GrowthLedgerTest, TheDefaultFileIsInTheDataDirectory)
{
    EXPECT_TRUE(GrowthLedger().databasePath().endsWith("/Quorvane/GrowthLedger.sqlite"))
        << GrowthLedger().databasePath().toStdString();
}

TEST_F(GrowthLedgerTest, AWindowReportsFirstAndLastOfEachGrownPath)
{
    // "/h/back" peaks at 900 but ends at 650, below its first 700, so it is left out. "/h/dip"
    // falls to 600 and ends at 800, so it counts as 700 to 800. Paths with a single sample have
    // nothing to compare with.
    at(0, {{"/h/.claude", 1000}, {"/h/flat", 500}, {"/h/shrank", 900}, {"/h/single", 10},
           {"/h/back", 700}, {"/h/dip", 700}, {"/h/early", 100}});
    at(60, {{"/h/.claude", 1200}, {"/h/flat", 500}, {"/h/shrank", 800}, {"/h/back", 900}, {"/h/dip", 600}});
    at(120, {{"/h/.claude", 1500}, {"/h/back", 650}, {"/h/dip", 800}, {"/h/new/", 1}});

    const std::vector<GrowthDelta> deltas = ledger.topDeltas(kLedgerT0, 10);
    const std::vector<GrowthDelta> expected{
        {"/h/.claude", ".claude", 1000, 1500, kLedgerT0},
        {"/h/dip", "dip", 700, 800, kLedgerT0},
    };
    EXPECT_EQ(deltas, expected);
}

TEST_F(GrowthLedgerTest, TheWindowStartsExactlyAtSince)
{
    at(0, {{"/a", 1}});
    at(1, {{"/a", 5}});
    at(2, {{"/a", 9}});
    // From the second sample: 5 → 9, since = its time.
    const std::vector<GrowthDelta> deltas = ledger.topDeltas(kLedgerT0.addSecs(1), 5);
    ASSERT_EQ(deltas.size(), 1u);
    EXPECT_EQ(deltas[0].previousBytes, 5);
    EXPECT_EQ(deltas[0].since, kLedgerT0.addSecs(1));
    // Sub-second parts are truncated on both sides.
    EXPECT_EQ(ledger.topDeltas(kLedgerT0.addMSecs(1'999), 5).size(), 1u);
}

TEST_F(GrowthLedgerTest, LimitsAndOrder)
{
    at(0, {{"/a", 0}, {"/b", 0}, {"/c", 0}});
    at(10, {{"/a", 10}, {"/b", 30}, {"/c", 20}});
    // Growth is 30, 20 and 10 for "/b", "/c" and "/a". Zero gives an empty list, and a limit above
    // the number of paths gives them all.
    const struct {
        int limit;
        std::vector<QString> paths;
    } cases[] = {{0, {}}, {2, {"/b", "/c"}}, {50, {"/b", "/c", "/a"}}};
    for (const auto& c : cases) {
        std::vector<QString> paths;
        for (const GrowthDelta& d : ledger.topDeltas(kLedgerT0, c.limit)) {
            paths.push_back(d.path);
        }
        EXPECT_EQ(paths, c.paths) << "limit " << c.limit;
    }
}

TEST_F(GrowthLedgerTest, ARecordingKeepsThirtyDaysBeforeItself)
{
    const qint64 days30 = GrowthLedger::kRetentionSeconds;
    // One second past the retention as seen from offset 0, while the next sample lies exactly on
    // its edge and must be kept.
    at(-days30 - 1, {{"/old", 1}});
    at(-days30, {{"/edge", 1}});
    at(-10, {{"/recent", 1}});
    // The latest recording is at -10, so its cutoff lies ten seconds further back and "/old" is
    // still inside. The recording at 0 moves the cutoff past it.
    EXPECT_EQ(rows(), 3) << "pruning runs from the recording's own time";
    at(0, {{"/now", 2}});
    SQLiteDatabase db(path);
    const auto kept = db.query<QString>("SELECT path FROM growth_samples ORDER BY id", {},
                                        [](SQLiteStatement& s) { return *s.text(0); });
    EXPECT_EQ(kept, (std::vector<QString>{"/edge", "/recent", "/now"}));
}

TEST_F(GrowthLedgerTest, AFailedRecordingKeepsNoneOfItsSamples)
{
    at(0, {{"/a", 1}});
    {
        // Stands in for a full disk: the third insert of the call fails.
        SQLiteDatabase db(path);
        // ABORT undoes only the failing insert. The rows for "/a" and "/b" before it would stay
        // unless the ledger rolls back the whole recording.
        db.execute("CREATE TRIGGER refuse BEFORE INSERT ON growth_samples WHEN NEW.path = '/bad' "
                   "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
    }
    EXPECT_THROW(at(10, {{"/a", 5}, {"/b", 7}, {"/bad", 1}}), SQLiteError);
    EXPECT_EQ(rows(), 1);
    // If the second sample of "/a" had survived, this would report growth from 1 to 5.
    EXPECT_TRUE(ledger.topDeltas(kLedgerT0, 5).empty());
}
