#pragma once
// The folder colours shared by the charts, the scan preview and the
// inspector: eight fixed hues, a few well-known folder names with a hue of
// their own, and a stable hash for every other name, so a folder keeps its
// colour in every place. Pure; any thread.

#include <QColor>
#include <QString>

#include <array>
#include <optional>

namespace qv::Palette {

const std::array<QColor, 8>& folderHues();

// Hue index of a well-known folder (name compared lower-cased, exactly), or none.
std::optional<int> namedHueIndex(const QString& name);
std::optional<QColor> namedColor(const QString& name);

// Hue index of any name at a depth: the named hue when there is one (depth
// unused); else a djb2-style hash over the name's UTF-8 bytes (as given, not
// lower-cased) plus depth, wrapping in 64 bits, magnitude mod 8.
int hueIndex(const QString& name, int depth);
QColor color(const QString& name, int depth);
// The one colour an item has in every chart, whatever level a chart draws
// it at (the hue of depth 0); charts show depth through opacity instead.
QColor itemColor(const QString& name);

} // namespace qv::Palette
