/*
 * Pins the exact text produced for percentages, byte counts, counted nouns, scan durations and
 * dates. The usual shape is a table of inputs and expected strings walked by one loop; the
 * relative dates instead pass in their own fixed "now". Two tests switch Qt's default locale,
 * which is shared by the whole process, because the calls take no locale argument. They save it
 * first and restore it after the loop, so tests that run later see the default they would have
 * had.
 */
#include "core/foundation/Formatters.hpp"

#include <QLocale>

#include <gtest/gtest.h>

using namespace qv;

TEST(FormattersTest, Percent)
{
    struct Case {
        qint64 part, whole;
        const char* expected;
    };
    // A whole of zero or less gives "0%" instead of a division, and a part above the whole is not
    // capped. One decimal is kept unless it is zero: 1/2 gives "50%", 1/3 "33.3%". Rounding can
    // reach the top early: 9999/10000 is 99.99, which prints as "100%".
    const Case cases[] = {
        {5, 0, "0%"},   {5, -1, "0%"},       {0, 10, "0%"},     {1, 3, "33.3%"},
        {1, 2, "50%"},  {1, 8, "12.5%"},     {3, 2, "150%"},    {2, 3, "66.7%"},
        {999, 1000, "99.9%"}, {9999, 10000, "100%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ByteFormat::percent(c.part, c.whole).toStdString(), c.expected) << c.part << "/" << c.whole;
    }
}

TEST(FormattersTest, ByteCounts)
{
    struct Case {
        qint64 bytes;
        const char* expected;
    };
    // Units step by 1000, not 1024. Any non-zero count below 1 KB shows as 1 KB, so "Zero KB"
    // means exactly zero. Rounding can carry into the next unit: 999'499 stays "999 KB", but
    // 999'999 rounds to 1000 KB and becomes "1 MB". Negative counts format like their magnitude,
    // and TB is the largest unit, hence "2500 TB".
    const Case cases[] = {
        {0, "Zero KB"},
        {1, "1 KB"},
        {15, "1 KB"},
        {999, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {1000, "1 KB"},
        {12'345, "12 KB"},
        {999'499, "999 KB"},
        {999'999, "1 MB"},
        {1'500'000, "1.5 MB"},
        {500'000'000, "500 MB"},
        {1'500'000'000, "1.5 GB"},
        {1'534'000'000, "1.53 GB"},
        {2'000'000'000'000, "2 TB"},
        {-1'500'000, "-1.5 MB"},
        {-15, "-1 KB"},
        {2'500'000'000'000'000, "2500 TB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ByteFormat::string(c.bytes).toStdString(), c.expected) << c.bytes;
    }
}

TEST(FormattersTest, CountedNouns)
{
    // Only a count of exactly 1 takes the singular; 0, 11 and -1 take the plural. Both forms come
    // from the caller, so "copies" needs no spelling rule.
    const struct {
        qint64 count;
        const char* singular;
        const char* plural;
        const char* expected;
    } cases[] = {
        {0, "item", "items", "0 items"},      {1, "item", "items", "1 item"},
        {2, "item", "items", "2 items"},      {1, "folder", "folders", "1 folder"},
        {1, "group", "groups", "1 group"},    {11, "group", "groups", "11 groups"},
        {-1, "file", "files", "-1 files"},    {1234, "file", "files", "1234 files"},
        {1, "copy", "copies", "1 copy"},      {3, "copy", "copies", "3 copies"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CountFormat::counted(c.count, c.singular, c.plural).toStdString(), c.expected) << c.count;
    }
}

// Counts group their digits as the user's locale does, unless a text asks
// for the plain integer.
TEST(FormattersTest, CountedNounsInAnEnglishLocale)
{
    // A default-constructed QLocale copies the current default, so it must be taken before
    // setDefault. The loop uses EXPECT, not ASSERT, so a mismatch still reaches the restore.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        qint64 count;
        CountFormat::Digits digits;
        const char* expected;
    } cases[] = {
        {1, CountFormat::Digits::grouped, "1 excluded entry"},
        {1234, CountFormat::Digits::grouped, "1,234 excluded entries"},
        {1, CountFormat::Digits::plain, "1 excluded entry"},
        {1234, CountFormat::Digits::plain, "1234 excluded entries"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CountFormat::counted(c.count, "excluded entry", "excluded entries", c.digits).toStdString(),
                  c.expected);
    }
    QLocale::setDefault(before);
}

TEST(FormattersTest, ScanDurations)
{
    struct Case {
        double seconds;
        const char* expected;
    };
    // The style is chosen before rounding: 9.96 is below 10 and keeps its decimal as "10.0s", and
    // 59.6 is below 60 and gives "60s". From a minute on, seconds are cut, not rounded (119.9
    // gives "1m 59s"), and minutes never turn into hours.
    const Case cases[] = {
        {0, "0.0s"},     {4.3, "4.3s"},    {9.96, "10.0s"},     {10, "10s"},       {42.4, "42s"},
        {59.6, "60s"},   {60, "1m 0s"},    {119.9, "1m 59s"},   {125, "2m 5s"},    {3600, "60m 0s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DurationFormat::scan(c.seconds).toStdString(), c.expected) << c.seconds;
    }
}

TEST(FormattersTest, RelativeDates)
{
    // A fixed "now" keeps the answers independent of the clock.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    EXPECT_EQ(DateFormat::relative(std::nullopt), "Unknown");
    EXPECT_EQ(DateFormat::relative(now.addDays(-3), now), "3 days ago");
    EXPECT_EQ(DateFormat::relative(now.addSecs(2 * 3600), now), "in 2 hours");
    EXPECT_EQ(DateFormat::relative(now.addSecs(-60), now), "1 minute ago");
    EXPECT_EQ(DateFormat::relative(now, now), "now");
}

TEST(FormattersTest, TimesOfDayHaveNoZoneAndOnlyTheStandardStyleHasSeconds)
{
    const QDateTime at(QDate(2026, 3, 1), QTime(22, 4, 54), Qt::LocalTime);
    // The locale picks the month's name and the 12 or 24 hour clock, but the order of month, day
    // and year stays the same, as the German row shows.
    const struct {
        QLocale locale;
        QString standard;
        QString shortStyle;
        QString abbreviated;
    } cases[] = {
        // The C locale's own short style has seconds.
        {QLocale::c(), "22:04:54", "22:04", "Mar 1, 2026, 22:04"},
        {QLocale(QLocale::German, QLocale::Germany), "22:04:54", "22:04", "März 1, 2026, 22:04"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "10:04:54 PM", "10:04 PM", "Mar 1, 2026, 10:04 PM"},
    };
    const QLocale saved;
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        SCOPED_TRACE(c.locale.name().toStdString());
        for (const QDateTime& when : {at, at.toUTC()}) { // shown in local time
            EXPECT_EQ(DateFormat::timeOfDay(when), c.standard);
            EXPECT_EQ(DateFormat::shortTime(when), c.shortStyle);
            EXPECT_EQ(DateFormat::abbreviated(when, true), c.abbreviated);
        }
    }
    QLocale::setDefault(saved);
}
