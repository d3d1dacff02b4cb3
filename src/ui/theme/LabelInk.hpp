#pragma once
// The ink of a text drawn on a coloured fill (a chart tile, a bubble, a bar):
// one that reads at kReadable or better against what lies under it in every
// theme, whatever the fill's hue and opacity. The charts paint their fills
// half-opaque over the theme's surface, so a dark theme's light ink can fall
// to under 2:1 on a light hue; every chart asks here instead of drawing in
// the theme's ink.
//
// Contrast is the WCAG ratio of relative luminances. Pure; any thread.
//
//   const QColor tile = LabelInk::over(withOpacity(hue, 0.5), theme.card);
//   painter.setPen(LabelInk::on(theme, {tile}, 0.85));

#include <QColor>

#include <vector>

namespace qv {

struct Theme;

namespace LabelInk {

// The least contrast a label is drawn with.
inline constexpr qreal kReadable = 4.5;

// WCAG relative luminance of a colour's sRGB components (alpha ignored).
qreal luminance(const QColor& color);
// WCAG contrast ratio of two colours (alpha ignored): 1 to 21.
qreal contrast(const QColor& a, const QColor& b);
// `top`, with its alpha, laid over `under` (taken as opaque): the opaque
// colour the eye sees, rounded to whole components as a screen shows it.
QColor over(const QColor& top, const QColor& under);
// The least contrast of the ink (with its alpha) over each backdrop.
qreal leastContrast(const QColor& ink, const std::vector<QColor>& backdrops);

// The ink for a text that lies on all of `backdrops` (opaque colours, e.g.
// a tile's fill laid over the surface under it). Of the theme's ink and its
// onAccent colour (the one for text on a coloured fill), the one that reads
// better; when neither reads at kReadable, it is taken darker or lighter,
// towards black or white as reads better, just far enough. `opacity` is how
// faint the text would like to be (a secondary line); it is raised just as
// far as the text needs to stay readable. The result's alpha carries the
// opacity, in whole steps of 1/255. It aims a little above kReadable, so a
// screen's rounding of the blend never takes a label under it; black or
// white always reach kReadable on one backdrop. With backdrops that no one
// ink reads on (one nearly black, one nearly white), the better of black and
// white: a text over both is drawn in parts (see the ranked list's bars).
QColor on(const Theme& theme, const std::vector<QColor>& backdrops, qreal opacity = 1.0);

} // namespace LabelInk

} // namespace qv
