/*
 * Gives a month cell its short name, testing the range before narrowing to int; year 0 passes that
 * test but makes no valid QDate.
 */
#include "core/opportunities/AgeAnalysis.hpp"

#include <QDate>
#include <QLocale>

namespace qv {

QString MonthCell::label() const
{
    QDate date;
    if (year >= -9999 && year <= 9999 && month >= 1 && month <= 12) {
        date = QDate(int(year), int(month), 1);
    }
    if (!date.isValid()) {
        date = QDate::currentDate();
    }
    return QLocale().toString(date, QStringLiteral("MMM"));
}

} // namespace qv
