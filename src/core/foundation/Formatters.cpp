/*
 * Turns numbers and dates into short texts, using the default locale for sizes, shares and dates
 * but fixed C formatting for scan times. Sizes and percentages share one helper that rounds and
 * drops trailing zeros; relative dates get their number and noun from the count formatter. Each
 * call reads the locale anew, so a changed default shows in the next text.
 */
#include "core/foundation/Formatters.hpp"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>

namespace qv {

namespace {
QString trimmedNumber(double value, int maxFractionDigits)
{
    QString text = QLocale().toString(value, 'f', maxFractionDigits);
    const QString point = QLocale().decimalPoint();
    // Zeros are cut only behind a decimal point, or "1200" would become "12". "1.50" turns into
    // "1.5", and "2.00" into "2." and then "2".
    if (maxFractionDigits > 0 && text.contains(point)) {
        while (text.endsWith('0')) {
            text.chop(1);
        }
        if (text.endsWith(point)) {
            text.chop(point.size());
        }
    }
    return text;
}
} // namespace

QString CountFormat::counted(std::int64_t count, const QString& singular, const QString& plural, Digits digits)
{
    const QString number = digits == Digits::plain ? QString::number(qint64(count)) : QLocale().toString(qint64(count));
    // Only exactly 1 takes the singular; 0 and -1 take the plural.
    return number + QLatin1Char(' ') + (count == 1 ? singular : plural);
}

QString ByteFormat::string(std::int64_t bytes)
{
    if (bytes == 0) {
        return QStringLiteral("Zero KB");
    }
    const bool negative = bytes < 0;
    // The conversion to double comes before the sign is dropped, as the lowest 64-bit value has no
    // positive counterpart.
    const double magnitude = std::fabs(double(bytes));
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    auto digitsFor = [](int u) { return u == 0 ? 0 : (u == 1 ? 1 : 2); };
    double value = magnitude / 1000.0;
    int unit = 0;
    while (unit < 3) {
        const double scale = std::pow(10.0, digitsFor(unit));
        // The value is tested as it will be shown. 999,950 bytes are 999.95 KB, which would round
        // to 1,000 KB, so they move up and read "1 MB".
        if (std::round(value * scale) / scale < 1000.0) {
            break;
        }
        value /= 1000.0;
        ++unit;
    }
    // Sizes under 1,000 bytes show as 1 KB, since 400 bytes would otherwise round to "0 KB".
    const QString number = unit == 0 && value < 1.0 ? QStringLiteral("1") : trimmedNumber(value, digitsFor(unit));
    const QString text = number + " " + units[unit];
    return negative ? "-" + text : text;
}

QString ByteFormat::percent(std::int64_t part, std::int64_t whole)
{
    if (whole <= 0) {
        return QStringLiteral("0%");
    }
    const double share = double(part) / double(whole) * 100.0;
    if (!std::isfinite(share)) {
        return QStringLiteral("0%");
    }
    return trimmedNumber(share, 1) + QLocale().percent();
}

QString DateFormat::abbreviated(const QDateTime& date, bool withTime)
{
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    QString text = locale.toString(local.date(), QStringLiteral("MMM d, yyyy"));
    if (withTime) {
        text += QStringLiteral(", ") + shortTime(date);
    }
    return text;
}

QString DateFormat::shortTime(const QDateTime& date)
{
    const QLocale locale;
    // Some locales' short style (the C locale's "HH:mm:ss") carries seconds
    // or a zone: take both out.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
    // The separator goes with the seconds: "HH:mm:ss" becomes "HH:mm".
    format.remove(QRegularExpression(QStringLiteral("[:.]s+")));
    return locale.toString(date.toLocalTime().time(), format.trimmed());
}

QString DateFormat::timeOfDay(const QDateTime& date)
{
    const QLocale locale;
    // The locale's long time style without its zone letters ("t", "tt"…).
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
    return locale.toString(date.toLocalTime().time(), format.trimmed());
}

QString DateFormat::relative(const std::optional<QDateTime>& date)
{
    return relative(date, QDateTime::currentDateTimeUtc());
}

QString DateFormat::relative(const std::optional<QDateTime>& date, const QDateTime& now)
{
    // An invalid date is treated like a missing one.
    if (!date || !date->isValid()) {
        return QStringLiteral("Unknown");
    }
    const qint64 delta = now.secsTo(*date); // negative: in the past
    const qint64 magnitude = delta < 0 ? -delta : delta;
    if (magnitude < 1) {
        return QStringLiteral("now");
    }
    struct Unit {
        qint64 seconds;
        const char* name;
    };
    static const Unit units[] = {{365 * 86400, "year"}, {30 * 86400, "month"}, {7 * 86400, "week"},
                                 {86400, "day"},        {3600, "hour"},        {60, "minute"},
                                 {1, "second"}};
    for (const Unit& u : units) {
        // Units run from large to small and the first that fits wins, with the remainder cut off:
        // 5,400 seconds give "1 hour". A month counts as 30 days and a year as 365, so 364 days
        // read "12 months".
        if (magnitude >= u.seconds) {
            const qint64 count = magnitude / u.seconds;
            const QString amount = CountFormat::counted(count, QString::fromLatin1(u.name),
                                                        QString::fromLatin1(u.name) + QLatin1Char('s'));
            return delta < 0 ? amount + " ago" : "in " + amount;
        }
    }
    return QStringLiteral("now");
}

QString DurationFormat::scan(double seconds)
{
    char buffer[64];
    if (seconds < 10) {
        std::snprintf(buffer, sizeof buffer, "%.1fs", seconds);
        return QString::fromLatin1(buffer);
    }
    if (seconds < 60) {
        std::snprintf(buffer, sizeof buffer, "%.0fs", seconds);
        return QString::fromLatin1(buffer);
    }
    // Fractions are cut and minutes never turn into hours: 125.9 gives "2m 5s" and 3,725 gives
    // "62m 5s".
    const long long whole = (long long)seconds;
    return QString::number(whole / 60) + "m " + QString::number(whole % 60) + "s";
}

} // namespace qv
