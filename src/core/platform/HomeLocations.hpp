#pragma once
// Where a tool keeps its data below a home folder on this platform. The rule
// tables name a tool's folder the way its macOS build places it
// ("Library/Caches/pip"); each such folder maps to the tool's documented
// Linux folder (".cache/pip"), so a rule, the protected list and the agent
// audit find both. Folders without a Linux form (Xcode, the simulators) and
// folders that are the same everywhere (".npm/_cacache") map to themselves.
//
// Paths are relative to a home folder, without a leading "/". A mapped
// folder's whole subtree follows it ("Library/Application Support/Cursor/User"
// → ".config/Cursor/User"). Pure: any thread.
//
//   HomeLocations::forms("Library/Caches/pip")   // {"Library/Caches/pip", ".cache/pip"}

#include <QString>
#include <QStringList>

#include <optional>

namespace qv::HomeLocations {

// The Linux form of relative, or none when it has no other form here.
std::optional<QString> linuxForm(const QString& relative);

// relative followed by its Linux form, when it has one.
QStringList forms(const QString& relative);

// The forms of every path, in order.
QStringList forms(const QStringList& relatives);

} // namespace qv::HomeLocations
