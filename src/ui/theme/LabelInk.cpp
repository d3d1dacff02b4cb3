#include "ui/theme/LabelInk.hpp"

#include "ui/theme/Theme.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::LabelInk {

namespace {

qreal linear(qreal component)
{
    return component <= 0.04045 ? component / 12.92 : std::pow((component + 0.055) / 1.055, 2.4);
}

QColor opaque(QColor color)
{
    color.setAlphaF(1.0);
    return color;
}

// Alphas are whole steps of 1/255, as a screen's pixels take them.
QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(std::clamp(alpha, 0, 255));
    return color;
}

// A little above the least contrast, so that a screen's rounding of a blend
// never takes a label under it.
constexpr qreal kAim = kReadable + 0.1;

// a → b by t, per sRGB component.
QColor mix(const QColor& a, const QColor& b, qreal t)
{
    const auto channel = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

} // namespace

qreal luminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

qreal contrast(const QColor& a, const QColor& b)
{
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor& top, const QColor& under)
{
    const QColor t = top.toRgb();
    const QColor u = under.toRgb();
    const qreal a = t.alphaF();
    const auto channel = [a](int x, int y) { return int(std::lround(x * a + y * (1 - a))); };
    return QColor(channel(t.red(), u.red()), channel(t.green(), u.green()), channel(t.blue(), u.blue()));
}

qreal leastContrast(const QColor& ink, const std::vector<QColor>& backdrops)
{
    qreal least = std::numeric_limits<qreal>::max();
    for (const QColor& backdrop : backdrops) {
        least = std::min(least, contrast(over(ink, opaque(backdrop)), opaque(backdrop)));
    }
    return least;
}

QColor on(const Theme& theme, const std::vector<QColor>& backdrops, qreal opacity)
{
    const int wanted = int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
    if (backdrops.empty()) {
        return withAlpha(theme.ink, wanted);
    }
    const QColor ink = opaque(theme.ink);
    const QColor alternative = opaque(theme.onAccent);
    const auto reads = [&](const QColor& c) { return leastContrast(c, backdrops) >= kAim; };

    QColor chosen = leastContrast(ink, backdrops) >= leastContrast(alternative, backdrops) ? ink : alternative;
    if (!reads(chosen)) {
        // Neither reads: the one on the side of black or white that reads
        // better, moved towards it just far enough.
        const QColor black(0, 0, 0);
        const QColor white(255, 255, 255);
        const bool darker = leastContrast(black, backdrops) >= leastContrast(white, backdrops);
        const QColor extreme = darker ? black : white;
        const bool inkIsDarker = luminance(ink) <= luminance(alternative);
        const QColor start = darker == inkIsDarker ? ink : alternative;
        chosen = extreme;
        for (int step = 1; step <= 20; ++step) {
            const QColor candidate = mix(start, extreme, step / 20.0);
            if (reads(candidate)) {
                chosen = candidate;
                break;
            }
        }
    }

    // As faint as asked where that still reads, else just as much stronger
    // as it needs.
    if (reads(withAlpha(chosen, wanted)) || !reads(chosen)) {
        return withAlpha(chosen, reads(chosen) ? wanted : 255);
    }
    int faint = wanted;
    int strong = 255;
    while (strong - faint > 1) {
        const int middle = (faint + strong) / 2;
        (reads(withAlpha(chosen, middle)) ? strong : faint) = middle;
    }
    return withAlpha(chosen, strong);
}

} // namespace qv::LabelInk
