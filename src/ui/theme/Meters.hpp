#pragma once
// Shared arithmetic of the meters and bars (DonutMeter, StackedBar,
// MiniBarRow). Pure.

#include <QString>

#include <vector>

namespace qv::Meters {

// Not finite → 0; otherwise limited to 0…1.
double clampedFraction(double fraction);
// "%.1f%%" of the clamped fraction × 100, C locale ("45.7%").
QString percentText(double fraction);
// Share of the circle the donut arc covers: at least 0.001, so an empty
// meter still shows a dot.
double displayedArc(double fraction);
// Widths of a stacked bar's parts in a bar of the given width: W × value ÷
// total (total at least 0.0001), each at least 1. Not reduced for the gaps.
std::vector<double> stackedWidths(const std::vector<double>& values, double barWidth);
// Fill of a mini bar: W × clamped fraction, at least 3.
double miniFillWidth(double rowWidth, double fraction);

inline constexpr double kStackedGap = 1.5;

} // namespace qv::Meters
