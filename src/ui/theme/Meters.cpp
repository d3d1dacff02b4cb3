/*
 * Turns raw fractions and values into drawable sizes and text; the fraction helpers all pass
 * through one clamp, so NaN or infinity counts as zero.
 */
#include "ui/theme/Meters.hpp"

#include <algorithm>
#include <cmath>

namespace qv::Meters {

double clampedFraction(double fraction)
{
    if (!std::isfinite(fraction)) {
        return 0;
    }
    return std::clamp(fraction, 0.0, 1.0);
}

QString percentText(double fraction)
{
    // QString::number never uses the locale (printf would, once Qt has set it).
    return QString::number(clampedFraction(fraction) * 100.0, 'f', 1) + u'%';
}

double displayedArc(double fraction) { return std::max(clampedFraction(fraction), 0.001); }

std::vector<double> stackedWidths(const std::vector<double>& values, double barWidth)
{
    double total = 0;
    for (const double v : values) {
        total += v;
    }
    // Keeps the division defined when the values are empty or all zero.
    total = std::max(total, 0.0001);
    std::vector<double> widths;
    widths.reserve(values.size());
    for (const double v : values) {
        // Values 1 and 3 in a width of 200 give 50 and 150; the minimum can push the sum past
        // barWidth.
        widths.push_back(std::max(barWidth * v / total, 1.0));
    }
    return widths;
}

double miniFillWidth(double rowWidth, double fraction) { return std::max(rowWidth * clampedFraction(fraction), 3.0); }

} // namespace qv::Meters
