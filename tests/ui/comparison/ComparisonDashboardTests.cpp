// The comparison dashboard's kind filter: as many columns as fit, each at
// least 115 wide with 8 between, wrapping to more rows when narrow.

#include "core/comparison/SnapshotComparison.hpp"
#include "ui/comparison/ComparisonDashboard.hpp"
#include "ui/theme/QVButton.hpp"

#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace qv;

namespace {

// Builds a dashboard from two hand-made snapshots at six widths and checks where its four filter
// buttons land. The helper fills in a snapshot dated a given number of days back, and comparing
// two of them supplies the content. Each width gets a fresh dashboard, so no layout carries over
// from the case before. The buttons are then walked in order, each checked against its
// predecessor, while sets of left and top edges count the columns and rows.
ScanSnapshot snapshot(qint64 total, QHash<QString, qint64> folders, int daysAgo)
{
    ScanSnapshot point;
    point.id = QUuid::createUuid();
    point.createdAt = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
    point.rootPath = QStringLiteral("/home/user");
    point.rootName = QStringLiteral("user");
    point.totalAllocated = total;
    point.folderSizes = std::move(folders);
    point.completeIndex = true;
    point.skippedCount = 0;
    point.volumeID = QStringLiteral("volume");
    return point;
}

} // namespace

TEST(ComparisonDashboard, TheKindFilterTakesAsManyColumnsAsFitAndWraps)
{
    // Between the two, a grows from 100 to 300, b is only in the older and c only in the newer.
    const ScanSnapshot older = snapshot(300, {{"/home/user", 300}, {"/home/user/a", 100}, {"/home/user/b", 200}}, 7);
    const ScanSnapshot newer = snapshot(500, {{"/home/user", 500}, {"/home/user/a", 300}, {"/home/user/c", 200}}, 0);
    const SnapshotComparison comparison = SnapshotComparison::compare(older, newer);
    const struct {
        int width;
        int columns;
    } cases[] = {
        {100, 1},  // narrower than one column: one column, as wide as there is room
        {238, 2},  // 2 × 115 + 8
        {360, 2},
        {361, 3},  // 3 × 115 + 2 × 8
        {484, 4},  // 4 × 115 + 3 × 8
        {700, 4},  // a fifth column stays empty: four buttons fill one row
    };
    for (const auto& c : cases) {
        ComparisonDashboard dashboard(comparison, older, newer, std::nullopt, [](auto) {});
        dashboard.setMinimumWidth(0);
        // heightForWidth() gives -1 when the height does not depend on the width; 1000 then stands
        // in.
        dashboard.resize(c.width, dashboard.heightForWidth(c.width) > 0 ? dashboard.heightForWidth(c.width) : 1000);
        dashboard.show();
        QApplication::processEvents();
        const std::string label = "width " + std::to_string(c.width);
        std::vector<QVSecondaryButton*> buttons;
        for (QVSecondaryButton* button : dashboard.findChildren<QVSecondaryButton*>()) {
            buttons.push_back(button);
        }
        ASSERT_EQ(buttons.size(), 4u) << label;
        EXPECT_EQ(buttons[0]->text(), "All changes") << label;
        std::set<int> lefts;
        std::set<int> tops;
        for (size_t i = 0; i < buttons.size(); ++i) {
            const QRect cell = buttons[i]->geometry();
            // At 100 wide a single column cannot reach 115, so the minimum is not checked there.
            if (c.width >= 115) {
                EXPECT_GE(cell.width(), 115) << label << " button " << i;
            }
            EXPECT_LE(cell.right(), dashboard.width() - 1) << label << " button " << i;
            lefts.insert(cell.left());
            tops.insert(cell.top());
            // Row by row, in order.
            if (i > 0) {
                const QRect before = buttons[i - 1]->geometry();
                // With 3 columns, buttons 1 and 2 continue the first row and button 3 starts the
                // next.
                const bool sameRow = int(i) % c.columns != 0;
                EXPECT_EQ(cell.top() == before.top(), sameRow) << label << " button " << i;
                if (sameRow) {
                    // QRect::right() is the last pixel inside, left + width - 1, hence the extra 1
                    // before the gap of 8.
                    EXPECT_EQ(cell.left(), before.right() + 1 + 8) << label << " button " << i;
                } else {
                    EXPECT_GE(cell.top(), before.bottom() + 1 + 8) << label << " button " << i;
                }
            }
        }
        EXPECT_EQ(int(lefts.size()), std::min(c.columns, 4)) << label;
        // Division rounded up: 3 columns give (4 + 2) / 3 = 2 rows, 4 columns give 7 / 4 = 1.
        EXPECT_EQ(int(tops.size()), (4 + c.columns - 1) / c.columns) << label;
    }
}
