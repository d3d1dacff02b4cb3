#pragma once
// Result records of the age analyser: age ranges, calendar months and the
// files left untouched longest.

#include "core/scan/DiskNode.hpp"

#include <QString>

#include <vector>

namespace qv {

// One age range; identity is `id`.
struct AgeBucket {
    QString id;
    QString label;
    qint64 bytes = 0;
    qint64 count = 0;
};

// One calendar month; identity is `id`.
struct MonthCell {
    QString id;
    qint64 year = 0;
    // 1 to 12.
    qint64 month = 1;
    qint64 bytes = 0;
    qint64 count = 0;

    // The abbreviated month name in the user's locale ("Feb"); the current
    // month's when year and month make no date.
    QString label() const;
};

struct AgeAnalysis {
    std::vector<AgeBucket> buckets;
    std::vector<MonthCell> months;
    std::vector<DiskNodePtr> untouched;
};

} // namespace qv
