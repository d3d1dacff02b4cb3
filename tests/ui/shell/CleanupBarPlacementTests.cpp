#include "ShellFixture.hpp"

#include "core/cleanup/CleanupQueue.hpp"
#include "ui/cleanup/CleanupBar.hpp"
#include "ui/cleanup/CleanupReview.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/theme/QVButton.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::waitUntil;

TEST(CleanupBarPlacementTest, StagingShowsTheTrayAndItsReviewButtonOpensTheReviewSheet)
{
    qvtest::ShellModel model;
    QuitGuard guard;
    auto window = std::make_unique<MainWindow>(*model.state, guard);
    window->show();

    auto* bar = window->findChild<CleanupBar*>();
    ASSERT_NE(bar, nullptr) << "the main window places the Review Queue tray";
    EXPECT_FALSE(bar->isVisibleTo(window.get())) << "nothing staged: no tray";

    QTemporaryDir dir(QDir::homePath() + "/stage-XXXXXX");
    const QString path = dir.filePath("old.log");
    ASSERT_TRUE(qvtest::writeFile(path, QByteArray(4096, 'x')));
    auto node = DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = "old.log", .logicalSize = 4096,
                                  .allocatedSize = 4096, .fileCount = 1});
    model.state->cleanup().stage(*node, "Staged from a test");
    ASSERT_EQ(model.state->cleanup().items().size(), 1u) << model.state->cleanup().lastError().value_or("").toStdString();

    ASSERT_TRUE(waitUntil([&] { return bar->isVisibleTo(window.get()); }, 5000));
    bar->reviewButton()->click();
    EXPECT_TRUE(waitUntil([&] { return window->findChild<CleanupReview*>() != nullptr; }, 5000))
        << "Review opens the review sheet over the main window";

    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.reset();
}
