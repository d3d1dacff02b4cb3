#pragma once
// Whether the desktop asks for increased contrast. The freedesktop settings
// portal's "contrast" key (namespace "org.freedesktop.appearance") decides
// when the portal answers: 1 is higher contrast, 0 or any other value is no
// preference. Without the portal, GNOME's
// org.gnome.desktop.a11y.interface high-contrast, read through gsettings,
// decides. Without either, contrast stays normal.
//
//   bool more = ContrastPreference::increasedContrast(portalValue, ContrastPreference::readGnome());
//
// The D-Bus side lives with the widgets (ui/theme/DesktopContrast); this is
// the decision and the reading of gsettings, so a test reaches it without a
// bus. readGnome() blocks while the tool runs: call it from background work.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <stop_token>

namespace qv::ContrastPreference {

// The portal's value, unwrapped from its D-Bus variants; none when the
// portal did not answer (absent, no such key, or a value that is not a number).
std::optional<quint32> portalValue(const QVariant& value);

// "true" or "false" as gsettings prints a Boolean; none for anything else.
std::optional<bool> parseGsettings(const QByteArray& output);

// Where gsettings is looked for, in order.
QStringList gsettingsCandidates();

// GNOME's high-contrast setting through the first executable candidate
// (bounded: 4 s, 4 KiB); none when there is no gsettings, the schema is not
// installed or the output is not a Boolean.
std::optional<bool> readGnome(const QStringList& candidates = gsettingsCandidates(), std::stop_token stop = {});

bool increasedContrast(std::optional<quint32> portal, std::optional<bool> gnome);

} // namespace qv::ContrastPreference
