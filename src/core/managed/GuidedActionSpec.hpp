#pragma once
// One guided action: an owning tool's own cleanup command, with the only
// absolute paths it may be run from, its arguments, environment and time-out.
// A plain value; the runner (GuidedActionService) runs it, the catalogue
// (GuidedActionCatalog) holds the built-in ones.

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

struct GuidedActionSpec {
    QString id;                 // dotted identifier, "homebrew.cleanup"
    QStringList ruleIDs;        // developer-storage rules whose findings offer it
    QString title;
    QString owner;              // shown after "Managed by "
    QString summary;
    QString binaryName;         // shown in command lines and the not-found text
    QStringList trustedPaths;   // absolute candidates in search order; only these run
    std::optional<QStringList> dryRunArguments; // absent: no read-only preview
    QStringList executeArguments;
    QMap<QString, QString> environmentOverrides;
    double timeoutSeconds = 0;  // the real run's limit; a preview gets at most 30 s
    bool isDestructive = false; // main button reads "Confirm & Execute"

    // The tool name and the dry-run arguments joined by single spaces, as they
    // are (no quoting); absent without dry-run arguments.
    std::optional<QString> displayDryRunCommand() const;

    // The tool name and the execute arguments joined by single spaces: shown
    // under "Command", recorded in receipts, listed for agents.
    QString commandLine() const;

    bool operator==(const GuidedActionSpec&) const = default;
};

} // namespace qv
