/*
 * Runs the quick-win reader over small indexes built from literal rows and compares the paths it
 * reports. FakeRules supplies the candidate names and a detect callback that both decides and
 * records, so a test can check the reported wins and also which manifest parents and environment
 * roots the reader handed over. The callback points back into its FakeRules object, which
 * therefore has to outlive the rules made from it.
 */
#include "IndexFixture.hpp"

#include "core/opportunities/OpportunityReaders.hpp"
#include "core/scan/ScanIndexReaders.hpp"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;
namespace R = qv::ScanIndexReaders;
namespace O = qv::OpportunityReaders;

namespace {

// A stand-in rule set that records what it was asked and answers like the
// real one would: node_modules only with a manifest beside it, virtual
// environments only when named as roots, large files and named files always.
struct FakeRules {
    // One entry for each detect call with exactly one candidate: its path and the manifest parents
    // passed with it.
    std::vector<std::pair<QString, QSet<QString>>> askedManifests;
    std::vector<QString> finalCandidates;
    // Replaced, not merged, by each detect call whose candidate count is not one, so the last such
    // call decides what a test sees.
    QSet<QString> finalVenvRoots;

    O::QuickWinRules rules()
    {
        O::QuickWinRules r;
        r.candidateNames = {"node_modules", "target", "Docker.raw", "DerivedData"};
        r.candidateFileNames = {"Docker.raw"};
        r.detect = [this](const std::vector<DiskNodePtr>& candidates, const QSet<QString>& manifests,
                          const QSet<QString>& cargo, const QSet<QString>& venvs, bool extended,
                          const TrashLocations&) {
            std::vector<QuickWin> wins;
            if (candidates.size() == 1) {
                askedManifests.push_back({candidates[0]->path, manifests});
            } else {
                finalVenvRoots = venvs;
            }
            for (const auto& node : candidates) {
                if (candidates.size() > 1 || candidates.empty()) {
                    finalCandidates.push_back(node->path);
                }
                // Drops the last path segment: "/p/web/node_modules" gives "/p/web", the form in
                // which the manifest and cargo sets name a folder.
                const QString parent = node->path.section('/', 0, -2);
                // The size limit is inclusive and equals 250 * 1024 * 1024 bytes, so huge.iso at
                // 262,144,000 matches and almost.iso, one byte smaller, does not.
                const bool matches = (node->name == "node_modules" && manifests.contains(parent))
                    || (node->name == "target" && cargo.contains(parent)) || node->name == "Docker.raw"
                    || node->name == "DerivedData" || (!node->isDirectory && node->allocatedSize >= 262'144'000)
                    || (extended && venvs.contains(node->path));
                if (matches) {
                    QuickWin win;
                    win.id = QUuid::createUuid();
                    win.paths = {node->path};
                    win.size = node->allocatedSize;
                    wins.push_back(win);
                }
            }
            return wins;
        };
        return r;
    }
};

QStringList pathsOf(const std::vector<QuickWin>& wins)
{
    QStringList paths;
    for (const auto& w : wins) {
        paths += w.paths;
    }
    // Sorted so that the comparisons do not depend on the order in which wins come back.
    paths.sort();
    return paths;
}

} // namespace

TEST(QuickWinsReader, FindsCandidatesInOnePassAndPassesManifestParents)
{
    QTemporaryDir tmp;
    const QString index = writeIndex(
        tmp.path(),
        {
            {"/p", true, 900'000'000},
            {"/p/web", true, 10},
            {"/p/web/package.json", false, 1},
            {"/p/web/node_modules", true, 5},
            {"/p/bare", true, 10},
            {"/p/bare/node_modules", true, 5},            // no package.json beside it
            {"/p/odd", true, 10},
            {"/p/odd/package.json", true, 1},             // a folder is no manifest
            {"/p/odd/node_modules", true, 5},
            {"/p/rust", true, 10},
            {"/p/rust/Cargo.toml", false, 1},
            {"/p/rust/target", true, 7},
            {"/p/empty/DerivedData", true, 0},            // nothing allocated
            {"/p/Docker.raw", false, 50},                 // a file that qualifies by name
            {"/p/node_modules", false, 50},               // a file with a folder-only name
            {"/p/huge.iso", false, 262'144'000},
            {"/p/almost.iso", false, 262'143'999},
            {"/p/env", true, 40},
            {"/p/env/pyvenv.cfg", false, 0},
            {"/p/notdir/pyvenv.cfg", false, 1},            // no parent row
        });
    FakeRules off;
    const auto withoutExtended = O::quickWins(index, false, off.rules());
    // The fake accepts DerivedData by name alone, so its absence here comes from the reader
    // dropping a row with nothing allocated.
    EXPECT_EQ(pathsOf(withoutExtended),
              (QStringList{"/p/Docker.raw", "/p/huge.iso", "/p/rust/target", "/p/web/node_modules"}));
    EXPECT_TRUE(off.finalVenvRoots.isEmpty());
    // Only the web folder has a package.json that is a file. The bare and odd folders must get an
    // empty set, and so must target, whose Cargo.toml travels in the separate cargo set.
    for (const auto& [path, manifests] : off.askedManifests) {
        if (path == "/p/web/node_modules") {
            EXPECT_EQ(manifests, QSet<QString>{"/p/web"});
        } else {
            EXPECT_TRUE(manifests.isEmpty()) << path.toStdString();
        }
    }

    // A fresh recorder keeps the sets noted in the first run out of this one.
    FakeRules on;
    const auto withExtended = O::quickWins(index, true, on.rules());
    EXPECT_EQ(pathsOf(withExtended),
              (QStringList{"/p/Docker.raw", "/p/env", "/p/huge.iso", "/p/rust/target", "/p/web/node_modules"}));
    // An empty pyvenv.cfg still marks /p/env as a root, while /p/notdir is left out because the
    // index has no row for that folder.
    EXPECT_EQ(on.finalVenvRoots, QSet<QString>{"/p/env"});
}

TEST(QuickWinsReader, OldFormatStillReads)
{
    QTemporaryDir tmp;
    const QString index = writeIndex(tmp.path(), {{"/p", true, 10}, {"/p/DerivedData", true, 10}}, true,
                                     std::nullopt, IndexFormat::withoutEstimatedAndVolume);
    FakeRules fake;
    std::vector<DiskNodePtr> seen;
    auto rules = fake.rules();
    // Copied before detect is replaced; a wrapper that called rules.detect itself would recurse
    // without end.
    auto inner = rules.detect;
    rules.detect = [&](const std::vector<DiskNodePtr>& c, const auto& m, const auto& cargo, const auto& v, bool e,
                       const TrashLocations& trash) {
        seen.insert(seen.end(), c.begin(), c.end());
        return inner(c, m, cargo, v, e, trash);
    };
    EXPECT_EQ(pathsOf(O::quickWins(index, false, rules)), QStringList{"/p/DerivedData"});
    // Must stop the test here, since front() on an empty vector is undefined.
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.front()->allocationIsEstimated);
}
