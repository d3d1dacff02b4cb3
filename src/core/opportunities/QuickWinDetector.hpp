#pragma once
// The developer rule set: recognises well-known developer caches, build
// outputs, model stores and the Downloads folder by where they sit below a
// user's home folder (or by a manifest beside them), plus large media files,
// and turns the matches into review opportunities, largest first. Twelve
// base rules always take part; 23 extended ones (model stores, package and
// tool caches, virtual environments, editor caches, coding-agent stores) only
// when extended rules are on.
//
// Nothing in a Trash (TrashLocations) is an opportunity.
//
// Stateless: any thread, never fails; never reads a file (the tree's detect
// and indexRules resolve where the home Trash leads and the download folder,
// once).
// Home folders are "/home/<name>" and the current $HOME wherever it is.
//
//   const auto wins = QuickWinDetector::detect(*scan.root, DeveloperInventoryFlags::extendedRulesEnabled());

#include "core/opportunities/OpportunityReaders.hpp"
#include "core/opportunities/QuickWin.hpp"
#include "core/platform/TrashLocations.hpp"
#include "core/scan/DiskNode.hpp"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace qv {

namespace DeveloperInventoryFlags {
// "developerInventory.extendedRules.v1" when it holds a Boolean, else true.
bool extendedRulesEnabled();
} // namespace DeveloperInventoryFlags

namespace QuickWinDetector {

inline constexpr qint64 kLargeMediaBytes = 262'144'000; // 250 MiB

// Entry names any rule can match, and those accepted even as files.
const QSet<QString>& candidateNames();
const QSet<QString>& candidateFileNames();

// The path below the user home that holds path ("Library/Caches/pip"), or
// none (the home folder itself, or outside any home).
std::optional<QString> homeRelativePath(const QString& path);

// The current user's download folder, as ${XDG_CONFIG_HOME}/user-dirs.dirs
// names it ("~/Descargas"), ~/Downloads when it names none, empty when it
// turns the folder off. Reads the file.
QString downloadFolder();

// The opportunities among the candidates, largest first (stable). Sets hold
// folder paths: those with a "package.json", a "Cargo.toml" or a
// "pyvenv.cfg" inside. Candidates the Trash locations hold are left out.
// downloads is downloadFolder(): the Downloads rule's folder in the current
// home (another user's home keeps the name "Downloads").
std::vector<QuickWin> detect(const std::vector<DiskNodePtr>& candidates, const QSet<QString>& manifestParents,
                             const QSet<QString>& cargoManifestParents, const QSet<QString>& venvRoots,
                             bool extendedRules, const TrashLocations& trash, const QString& downloads);

// The opportunities of an in-memory tree (reads downloadFolder() once).
std::vector<QuickWin> detect(const DiskNode& root, bool extendedRules);

// Old rule titles to their rule ids (the twelve base rules and large media);
// cleanup recipes are looked up by the old title.
const QHash<QString, QString>& legacyRuleIDs();

// At most limit of the opportunities, none overlapping another by path, in
// review order: rebuildable caches, then tool-managed data, then possibly
// unique files; larger first; then by title. Opportunities without a size or
// paths are skipped; a limit of 0 or less gives none.
std::vector<QuickWin> reviewOpportunities(const std::vector<QuickWin>& opportunities, int limit);

// The SQLite database the inspector and its safe compaction open for one
// item of a finding: the Cursor state database itself, a Codex log database
// or the database of its "-wal" log. None for an item of any other rule,
// and for a Codex item that is neither a log database nor its "-wal".
std::optional<QString> inspectableDatabase(const QString& ruleID, const QString& itemPath);

// The rule set as the index reader takes it.
OpportunityReaders::QuickWinRules indexRules();

} // namespace QuickWinDetector

} // namespace qv
