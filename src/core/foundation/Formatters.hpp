#pragma once
// Short texts for sizes, shares, dates and durations. Stateless, any thread.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace qv {

namespace ByteFormat {
// A byte count in decimal units, file-size style, in KB, MB, GB and TB only
// (never bare bytes, nothing above TB): "Zero KB", "1 KB" for 1 to 1,499
// bytes, "12 KB", "1.5 MB", "1.53 GB", "1,200 TB". KB without decimals, MB
// with at most one, GB and TB with at most two; trailing zeros dropped.
QString string(std::int64_t bytes);
// part ÷ whole as a percentage with at most one fraction digit ("33.3%",
// "50%"); "0%" when whole ≤ 0.
QString percent(std::int64_t part, std::int64_t whole);
} // namespace ByteFormat

namespace CountFormat {
enum class Digits { grouped, plain };
// A count and its noun, singular for exactly one: "1 item", "0 items",
// "1,234 files" (digits grouped as the default locale groups them), or
// "1234 files" where a text asks for the plain integer.
QString counted(std::int64_t count, const QString& singular, const QString& plural,
                Digits digits = Digits::grouped);
} // namespace CountFormat

namespace DateFormat {
// "Unknown" for no date; else "3 days ago", "in 2 hours", "now".
QString relative(const std::optional<QDateTime>& date);
// The same, relative to a given moment (tests).
QString relative(const std::optional<QDateTime>& date, const QDateTime& now);
// The abbreviated local date, with the short time when asked
// ("Dec 16, 2026" / "Dec 16, 2026, 14:05"), in the default locale.
QString abbreviated(const QDateTime& date, bool withTime);
// The local time of day in the standard style: hours, minutes and seconds,
// without a zone ("22:04:54"), in the default locale.
QString timeOfDay(const QDateTime& date);
// The local time of day in the short style: hours and minutes, without
// seconds or a zone ("22:04"), in the default locale, the C locale too.
QString shortTime(const QDateTime& date);
} // namespace DateFormat

namespace DurationFormat {
// Elapsed time of a scan: "4.3s", "42s", "2m 5s".
QString scan(double seconds);
} // namespace DurationFormat

} // namespace qv
