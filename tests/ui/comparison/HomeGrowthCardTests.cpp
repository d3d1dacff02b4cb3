// The home screen's "What grew?" card with a comparison shown.

#include "core/comparison/HomeGrowth.hpp"
#include "core/scan/DiskNode.hpp"
#include "core/state/AppState.hpp"
#include "ui/comparison/HomeGrowthCard.hpp"
#include "ui/theme/Labels.hpp"

#include "support/FixtureTools.hpp"
#include "support/SavedPoints.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

// Feeds the growth model a saved point and a later scan without touching a disk, then shows the
// finished comparison in a narrow card. The volume reader and the point maker are replaced by
// fixed answers, and the card is built only after the comparison has ended. The label must keep
// the full path as its text and tooltip while drawing a shortened one.
TEST(HomeGrowthCardTest, AGrownPathTooLongForItsRowIsCutInTheMiddle)
{
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const QString root = "/data/p";
    const QString deep = root + "/a-long-folder-name/with/several/levels/of/nesting/below/it/and/then/the-grown-one";
    // The baseline is a minute older than the scan; the deep folder goes from 10 to 9,000,000
    // bytes between them.
    SavedPoints saved({pointOf(root, t0.addSecs(-60), {{root, 100}, {deep, 10}})});
    HomeGrowth growth(*saved.store);
    growth.setVolumeReader([](const QString&) { return std::optional<QString>("V"); });
    growth.setPointMaker([&](const ScanResult& scan) { return pointOf(root, scan.finishedAt, {{root, 100}, {deep, 9'000'000}}); });
    ScanResult scan;
    scan.id = QUuid::createUuid();
    scan.root = DiskNode::create({.id = QUuid::createUuid(), .path = root, .name = "p", .isDirectory = true,
                                  .logicalSize = 100, .allocatedSize = 100, .fileCount = 1});
    scan.finishedAt = t0;
    scan.indexPath = QString("/idx");
    growth.scanChanged(scan);
    ASSERT_TRUE(waitUntil([&] { return growth.volumeChecked(); }));
    ASSERT_EQ(growth.content(), HomeGrowth::Content::baseline);
    growth.compare(*growth.baseline());
    ASSERT_TRUE(waitUntil([&] { return !growth.isComparing(); }));

    AppState state;
    HomeGrowthCard card(state, growth);
    card.resize(360, 400);
    card.show();
    settleEvents();
    auto* path = card.findChild<ElidingLabel*>("grownPath");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->text(), deep);
    EXPECT_EQ(path->toolTip(), deep);
    const QString shown = path->shownText();
    // U+2026 is the ellipsis; with both ends of the path still shown, the cut must lie between
    // them.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("the-grown-one")) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("/data")) << shown.toStdString();
}
