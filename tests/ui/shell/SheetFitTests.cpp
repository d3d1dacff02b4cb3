// The tall sheets open inside the main window at its smallest size, and at
// their preferred size where the window has room.

#include "core/state/AppState.hpp"
#include "ui/cleanup/CleanupReview.hpp"
#include "ui/cleanup/CleanupSessionResultsView.hpp"
#include "ui/evidence/StorageExplanationView.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/theme/SheetSizing.hpp"

#include "support/FixtureTools.hpp"

#include <QUuid>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace qv;

TEST(SheetFit, TallSheetsStayInsideTheWindow)
{
    AppState state;
    const struct {
        const char* name;
        int preferredHeight;
        std::function<QDialog*(QWidget*)> make;
    } sheets[] = {
        {"review", 620, [&](QWidget* w) { return new CleanupReview(state.cleanupModel(), w); }},
        {"results", 640, [&](QWidget* w) { return new CleanupSessionResultsSheet(state.cleanupModel(), QUuid::createUuid(), w); }},
        {"understanding storage", 620, [&](QWidget* w) { return new StorageExplanationView(state, {}, w); }},
    };
    for (const QSize size : {MainWindow::kMinimumSize, QSize(1440, 900)}) {
        QWidget window;
        window.resize(size);
        window.show();
        for (const auto& each : sheets) {
            // The window is the sheet's parent, but this pointer deletes the sheet at the end of
            // each pass. That also takes it off the window's children, so it is not deleted twice.
            std::unique_ptr<QDialog> sheet(each.make(&window));
            // Unlike exec(), open() returns at once, so the test can go on to measure the sheet.
            sheet->open();
            qvtest::settleEvents();
            // The smaller value wins: a window 900 high leaves 900 minus kWindowRoom, and the
            // preferred 620 or 640 applies only where it is no more than that.
            const int expected = std::min(each.preferredHeight, size.height() - SheetSizing::kWindowRoom);
            EXPECT_EQ(sheet->height(), expected) << each.name << " over " << size.width() << "x" << size.height();
            sheet->close();
        }
    }
}
