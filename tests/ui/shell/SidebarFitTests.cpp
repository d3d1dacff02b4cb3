// The sidebar inside its pane: at every pane width the root view allows, no
// part of it reaches past the visible width and no two stacked parts overlap,
// however long the names it shows.

#include "ui/shell/Sidebar.hpp"
#include "support/ModelTestAccess.hpp"

#include "ShellFixture.hpp"

#include "ui/theme/Labels.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/Theme.hpp"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace qv;

namespace {

QString describe(const QWidget* w)
{
    return QString::fromLatin1(w->metaObject()->className()) + " '" + w->objectName() + "'";
}

// Consecutive visible widgets of every box layout below root keep apart.
void expectNoOverlap(QWidget* root)
{
    for (QBoxLayout* box : root->findChildren<QBoxLayout*>()) {
        QWidget* previous = nullptr;
        for (int i = 0; i < box->count(); ++i) {
            QWidget* w = box->itemAt(i)->widget();
            if (!w || w->isHidden()) {
                continue;
            }
            if (previous) {
                const bool vertical = box->direction() == QBoxLayout::TopToBottom;
                const int end = vertical ? previous->geometry().bottom() : previous->geometry().right();
                const int start = vertical ? w->geometry().top() : w->geometry().left();
                EXPECT_GT(start, end) << describe(w).toStdString() << " overlaps " << describe(previous).toStdString();
            }
            previous = w;
        }
    }
}

TEST(SidebarFitTest, EveryPartStaysInsideThePaneAtEachAllowedWidth)
{
    qvtest::ShellModel model;
    AppState& state = *model.state;
    const QString longName = QStringLiteral("a-project-folder-whose-name-is-far-too-long-for-any-sidebar");
    state.recents().record("/data/" + longName, longName);
    VolumeInfo v;
    v.id = QStringLiteral("disk");
    v.name = QStringLiteral("A Volume Name Much Longer Than The Sidebar Is Wide");
    v.path = QStringLiteral("/");
    v.capacity = 8'000'000'000'000;
    v.free = 1'234'567'890'123;
    v.availableForImportantUsage = 1'234'567'890'123;
    v.measurementAvailable = true;
    v.isInternal = true;
    ASSERT_TRUE(qvtest::readVolumes(state, [v] { return std::vector<VolumeInfo>{v}; }));
    state.apply(qvtest::resultFor("/data/" + longName + "/" + longName + "/" + longName), false);

    QWidget pane;
    auto* layout = new QHBoxLayout(&pane);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* sidebar = new Sidebar(state, &pane);
    sidebar->reviewCandidates = [] {
        QuickWin win;
        win.id = QUuid::createUuid();
        win.title = QStringLiteral("Package manager caches of every language installed here");
        win.size = 987'654'321'000;
        win.itemCount = 123456;
        win.systemImage = QStringLiteral("shippingbox");
        return std::vector<QuickWin>{win};
    };
    layout->addWidget(sidebar);
    pane.resize(220, 640);
    pane.show();

    for (int width : {200, 220, 280}) {
        SCOPED_TRACE(width);
        pane.resize(width, 640);
        sidebar->rebuild();
        QApplication::processEvents();
        QScrollArea* area = sidebar->findChild<QScrollArea*>();
        ASSERT_NE(area, nullptr);
        // The column is long enough to scroll, and still never sideways.
        EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
        const int room = area->viewport()->width();
        QWidget* content = sidebar->content();
        EXPECT_LE(content->mapTo(area->viewport(), QPoint(content->width(), 0)).x(), room);
        for (QWidget* child : content->findChildren<QWidget*>()) {
            if (!child->isVisibleTo(content) || child->isWindow()) {
                continue;
            }
            const QPoint right = child->mapTo(area->viewport(), QPoint(child->width(), 0));
            EXPECT_LE(right.x(), room) << describe(child).toStdString();
            // Wrapping texts get every line they need.
            if (child->hasHeightForWidth()) {
                EXPECT_GE(child->height(), child->heightForWidth(child->width())) << describe(child).toStdString();
            }
        }
        expectNoOverlap(content);

        // Texts that do not fit are cut where the sidebar cuts them.
        bool scanButtonFound = false;
        for (auto* button : content->findChildren<QVButton*>()) {
            scanButtonFound |= button->text() == "Scan Full Computer";
            EXPECT_LE(button->minimumSizeHint().width(), button->width()) << button->text().toStdString();
            // Tall enough for every line of its label.
            EXPECT_GE(button->height(), button->heightForWidth(button->width())) << button->text().toStdString();
        }
        EXPECT_TRUE(scanButtonFound);
        auto* path = content->findChild<ElidingLabel*>("currentViewPath");
        ASSERT_NE(path, nullptr);
        EXPECT_TRUE(path->shownText().startsWith("/data/"));
        EXPECT_TRUE(path->shownText().endsWith(longName.right(6)));
        EXPECT_TRUE(path->shownText().contains(QChar(0x2026)));
        auto* volumeName = content->findChild<ElidingLabel*>("storageVolumeName");
        ASSERT_NE(volumeName, nullptr);
        EXPECT_TRUE(volumeName->shownText().endsWith(QChar(0x2026)));
    }
}

// At each pane width the rows keep their whole title: a row asks for the room
// its icon, title and trailing count need, and gets it, also while selected
// (set in the heavier weight) and with a wide count.
TEST(SidebarFitTest, EveryRowShowsItsWholeTitleAtEachAllowedWidth)
{
    qvtest::ShellModel model;
    AppState& state = *model.state;
    QWidget pane;
    auto* layout = new QHBoxLayout(&pane);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* sidebar = new Sidebar(state, &pane);
    layout->addWidget(sidebar);
    pane.resize(220, 640);
    pane.show();
    for (AppTab selected : {AppTab::home, AppTab::apps}) {
        state.setTab(selected);
        for (int width : {200, 220, 280}) {
            SCOPED_TRACE(width);
            pane.resize(width, 640);
            sidebar->rebuild();
            QApplication::processEvents();
            QWidget* content = sidebar->content();
            int rows = 0;
            for (auto* row : content->findChildren<QAbstractButton*>()) {
                if (!row->objectName().startsWith("nav.") && row->objectName() != "reviewQueueRow") {
                    continue;
                }
                ++rows;
                const QFont bold = Fonts::system(13, QFont::DemiBold);
                EXPECT_GE(row->minimumSizeHint().width(), QFontMetrics(bold).horizontalAdvance(row->text()))
                    << row->text().toStdString();
                EXPECT_GE(row->width(), row->minimumSizeHint().width()) << row->text().toStdString();
            }
            EXPECT_GT(rows, 4);
        }
    }
}

} // namespace
